// What the shell and its built-ins share: the working directory as the
// shell starts, and plain writes and error reports on a descriptor.
#ifndef TUK_HOST_CORE_BUILTINS_H
#define TUK_HOST_CORE_BUILTINS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace tuk
{

struct shell;

// PWD as the shell starts: the inherited one when it names the current
// directory, otherwise the physical path.  Exported.
void init_working_directory (shell *sh);

// Writes all of TEXT to FD; false, with errno set, when that fails.
bool write_all (int fd, const char *text, size_t size);

// "tuk: " WHAT and the reason for errno, on standard error.
void report_error (const char *what);

// What the shell's messages start with: "tuk: ", or while a start-up file
// runs "tuk: FILE: line N: ", as bash says where an error is.  The text
// stays valid until the location changes (a child between vfork and exec
// may read it).
const char *error_prefix ();

// The file and line the commands being run come from; an empty FILE: none.
// DEPTH: the scripts of `.` open (run.source_depth) while FILE's own
// commands run.
void set_error_location (const std::string &file, unsigned line,
                         int depth = 0);

// Each pipeline as it starts: its line, when it is one of the located
// file's own (not of a script that file runs with `.`).
void note_error_line (const shell &sh);

// TEXT, a message that starts "tuk: ", on standard error with that start
// made error_prefix's.
void report_message (const std::string &text);

} // namespace tuk

#endif
