// Finding programs on PATH, and remembering where they were found, so that
// a loop that runs one program a thousand times walks PATH once.
#ifndef TUK_HOST_PATH_SEARCH_H
#define TUK_HOST_PATH_SEARCH_H

#include <string>
#include <vector>

namespace tuk
{

struct shell;

// PATH when the variable is unset.
extern const char default_search_path[];

// NAME looked up in PATH as sh does: NAME itself when it has a '/'; else
// the first executable regular file; else the first file of that name,
// which then fails with its reason; else "".
std::string search_path (const std::string &path, const char *name);

// Every executable regular file named NAME in PATH's directories, in
// order, as `type -a` lists them; NAME itself when it has a '/' and can
// run.
std::vector<std::string> search_path_all (const std::string &path,
                                          const char *name);

// NAME as a command runs it: through the programs remembered (and
// remembering it, with hashall on), or in PATH_OVERRIDE without them when
// the command assigns PATH for itself.  Counts a use when COUNT.
std::string find_program (shell *sh, const char *name,
                          const std::string *path_override, bool count);

// What is remembered of NAME, or null; forgets them all first when PATH
// changed since they were found.
struct hashed_program *hashed_path (shell *sh, const char *name);

// Remembers NAME's path as the `hash` built-in does, with no use counted;
// false when it is not found.
bool hash_program (shell *sh, const char *name);

} // namespace tuk

#endif
