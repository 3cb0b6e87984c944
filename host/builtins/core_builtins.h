// The built-ins that belong to the shell itself, because they change it
// (cd, exit, export, unset) or because a process for them would cost more
// than they do (true, false, :, pwd), and the job-control ones.
#ifndef TUK_HOST_CORE_BUILTINS_H
#define TUK_HOST_CORE_BUILTINS_H

#include <stddef.h>

#include <vector>

namespace tuk
{

struct shell;

// argv[0] is the name; returns the status.  Output goes to descriptors 1
// and 2 with write(2), wherever the executor pointed them.
using shell_builtin = int (*) (shell *sh, char **argv);

// The built-in of that name, or null.
shell_builtin find_shell_builtin (const char *name);

// The name of every built-in: the shell's own and the text ones.
std::vector<const char *> builtin_names ();

// PWD as the shell starts: the inherited one when it names the current
// directory, otherwise the physical path.  Exported.
void init_working_directory (shell *sh);

// Writes all of TEXT to FD; false, with errno set, when that fails.
bool write_all (int fd, const char *text, size_t size);

// "tuk: " WHAT and the reason for errno, on standard error.
void report_error (const char *what);

} // namespace tuk

#endif
