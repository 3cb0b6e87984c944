// Built-ins that only read their words and write to standard output and
// standard error (descriptors 1 and 2, wherever the executor pointed them):
// echo, printf, test and [.  They write with write(2), not stdio, so that
// nothing of theirs stays buffered when the executor restores descriptors
// or a child exits; a write error is reported and gives status 1.
#ifndef TUK_HOST_BUILTINS_H
#define TUK_HOST_BUILTINS_H

#include <vector>

namespace tuk
{

// argv[0] is the name the built-in was called by; returns the status.
using text_builtin = int (*) (char **argv);

// The built-in of that name, or null.
text_builtin find_text_builtin (const char *name);

// The names find_text_builtin knows.
std::vector<const char *> text_builtin_names ();

} // namespace tuk

#endif
