// Descriptors the shell keeps for itself.
#ifndef TUK_HOST_EXEC_DESCRIPTORS_H
#define TUK_HOST_EXEC_DESCRIPTORS_H

namespace tuk
{

// The lowest descriptor a script's redirections cannot name: 0 to 9 are the
// user's (`exec 3>&-`, `4<file`), so the shell's own go at or above it.
constexpr int first_shell_descriptor = 10;

// FD moved to first_shell_descriptor or above, close-on-exec, and closed
// where it was; returns the new descriptor.  Under a limit that leaves no
// room there (ulimit -n 10 or less) FD stays where it is and is returned:
// the shell goes on with what it has.
// Requires: FD open.
int move_to_shell_range (int fd);

} // namespace tuk

#endif
