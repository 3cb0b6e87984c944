// Finding programs on PATH, and remembering where they were found, so that
// a loop that runs one program a thousand times walks PATH once.  One walk
// over PATH's directories serves running a program, `type -a` and the
// completion of command names alike, so that all of them read PATH the
// same way.
#ifndef TUK_HOST_PATH_SEARCH_H
#define TUK_HOST_PATH_SEARCH_H

#include <string>
#include <vector>

namespace tuk
{

struct shell;

// PATH when the variable is unset.
extern const char default_search_path[];

// The PATH a shell's commands are looked up in: its variable, or
// default_search_path when that is unset (or SH is null).
std::string shell_search_path (const shell *sh);

// Calls VISIT (const std::string &dir) with each directory of PATH in
// order, an empty entry as "." (the current directory, as sh reads it),
// until VISIT returns true; true when it did.
template <typename Visit>
bool
each_path_directory (const std::string &path, Visit visit)
{
  for (size_t from = 0;;)
    {
      size_t colon = path.find (':', from);
      size_t end = colon == std::string::npos ? path.size () : colon;
      if (visit (end == from ? std::string (".")
                             : path.substr (from, end - from)))
        return true;
      if (colon == std::string::npos)
        return false;
      from = colon + 1;
    }
}

// Whether FILE is a regular file this process may run.
bool runnable_file (const std::string &file);

// The names of the programs (runnable regular files) in PATH's
// directories that begin with PREFIX, in the order the directories list
// them, a name found in two directories twice.
std::vector<std::string> programs_starting_with (const std::string &path,
                                                 const std::string &prefix);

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
