/*
 * Looks programs up in a colon-separated list of directories and keeps a table in the shell of
 * where they were found. The three searches hand a visitor to each_path_directory, and the
 * visitor's return value says whether the walk stops. find_program and hash_program store what
 * search_path gives in the shell's table. That table holds for one state of PATH only, so the
 * functions that use it call forget_if_path_changed first.
 */
#include "exec/path_search.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell.h"

namespace tuk
{

const char default_search_path[] = "/usr/local/bin:/usr/bin:/bin";

namespace
{

// Programs found with the old PATH may not be the ones the new PATH gives.
void
forget_if_path_changed (shell *sh)
{
  // Comparing generation numbers spares a comparison of the whole PATH on each lookup.
  if (sh->hashed_path_generation != sh->vars.path_generation ())
    {
      sh->hashed.clear ();
      sh->hashed_path_generation = sh->vars.path_generation ();
    }
}

} // namespace

std::string
shell_search_path (const shell *sh)
{
  // A PATH set to the empty string is not unset: it is returned as it is, and the walk then visits
  // "." alone.
  const std::string *path = sh != nullptr ? sh->vars.get ("PATH") : nullptr;
  return path != nullptr ? *path : default_search_path;
}

bool
runnable_file (const std::string &file)
{
  // stat follows symbolic links, so a link to a program counts as the program.
  struct stat st;
  return stat (file.c_str (), &st) == 0 && S_ISREG (st.st_mode)
         && access (file.c_str (), X_OK) == 0;
}

std::vector<std::string>
programs_starting_with (const std::string &path, const std::string &prefix)
{
  std::vector<std::string> names;
  each_path_directory (path, [&] (const std::string &dir) {
    DIR *d = opendir (dir.c_str ());
    // False means "go on": a directory that cannot be opened is passed over and the walk
    // continues.
    if (d == nullptr)
      return false;
    while (struct dirent *e = readdir (d))
      {
        const char *name = e->d_name;
        if (strcmp (name, ".") == 0 || strcmp (name, "..") == 0
            || strncmp (name, prefix.c_str (), prefix.size ()) != 0)
          continue;
        // Only the names that match cost a stat: PATH's directories hold
        // thousands of programs, and a Tab after a few letters wants few.
        if (runnable_file (dir + "/" + name))
          names.push_back (name);
      }
    closedir (d);
    return false;
  });
  return names;
}

std::string
search_path (const std::string &path, const char *name)
{
  // Not checked here at all: a wrong path shows itself when the caller uses it.
  if (strchr (name, '/') != nullptr)
    return name;
  if (*name == '\0')
    return std::string ();
  // With PATH /a:/b, where /a/x may not be run and /b/x may, the result is /b/x. Without /b/x it
  // is /a/x, kept as the fallback.
  std::string found, fallback;
  each_path_directory (path, [&] (const std::string &dir) {
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat (candidate.c_str (), &st) != 0 || S_ISDIR (st.st_mode))
      return false;
    if (S_ISREG (st.st_mode) && access (candidate.c_str (), X_OK) == 0)
      {
        found = candidate;
        return true;
      }
    if (fallback.empty ())
      fallback = candidate;
    return false;
  });
  return found.empty () ? fallback : found;
}

std::vector<std::string>
search_path_all (const std::string &path, const char *name)
{
  std::vector<std::string> out;
  if (strchr (name, '/') != nullptr)
    {
      if (runnable_file (name))
        out.push_back (name);
      return out;
    }
  if (*name == '\0')
    return out;
  each_path_directory (path, [&] (const std::string &dir) {
    std::string candidate = dir + "/" + name;
    if (runnable_file (candidate))
      out.push_back (candidate);
    return false;
  });
  return out;
}

// The pointer leads into the table itself, so it must not be kept across a lookup that may clear
// the table.
hashed_program *
hashed_path (shell *sh, const char *name)
{
  forget_if_path_changed (sh);
  auto it = sh->hashed.find (name);
  return it != sh->hashed.end () ? &it->second : nullptr;
}

std::string
find_program (shell *sh, const char *name, const std::string *path_override,
              bool count)
{
  // Neither reads nor fills the table, since what one command's own PATH finds may be wrong for
  // the next.
  if (path_override != nullptr)
    return search_path (*path_override, name);
  // search_path returns before it walks any directory in both cases, so an empty PATH will do.
  if (strchr (name, '/') != nullptr || *name == '\0')
    return search_path (std::string (), name);
  forget_if_path_changed (sh);
  auto it = sh->hashed.find (name);
  if (it != sh->hashed.end ())
    {
      // COUNT adds 1 or 0.
      it->second.hits += count;
      return it->second.path;
    }
  std::string found = search_path (shell_search_path (sh), name);
  // Only a program that can run is remembered: a file without the right
  // to run it is looked for again next time.
  if (sh->opts.hashall && !found.empty () && access (found.c_str (), X_OK) == 0)
    {
      hashed_program &h = sh->hashed[name];
      h.path = found;
      h.hits = count ? 1 : 0;
    }
  return found;
}

bool
hash_program (shell *sh, const char *name)
{
  forget_if_path_changed (sh);
  // Searches afresh even when NAME is remembered, and does not ask for hashall. A failed search
  // leaves an older entry as it was.
  std::string found = search_path (shell_search_path (sh), name);
  if (found.empty () || access (found.c_str (), X_OK) != 0)
    return false;
  hashed_program &h = sh->hashed[name];
  h.path = found;
  h.hits = 0;
  return true;
}

} // namespace tuk
