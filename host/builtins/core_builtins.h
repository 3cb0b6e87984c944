// What the shell and its built-ins share: the working directory as the
// shell starts, and a plain write of a whole text.  The shell's messages
// are report.h's (included here for the callers that reach them this way).
#ifndef TUK_HOST_CORE_BUILTINS_H
#define TUK_HOST_CORE_BUILTINS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "report.h"

namespace tuk
{

struct shell;

// PWD as the shell starts: the inherited one when it names the current
// directory, otherwise the physical path.  Exported.
void init_working_directory (shell *sh);

// Writes all of TEXT to FD, again after an interrupted or short write;
// false when a write fails (errno says why) or writes nothing.
bool write_all (int fd, const char *text, size_t size);

} // namespace tuk

#endif
