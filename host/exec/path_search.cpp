#include "exec/path_search.h"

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
  if (sh->hashed_path_generation != sh->vars.path_generation ())
    {
      sh->hashed.clear ();
      sh->hashed_path_generation = sh->vars.path_generation ();
    }
}

std::string
current_path (const shell *sh)
{
  const std::string *path = sh->vars.get ("PATH");
  return path != nullptr ? *path : default_search_path;
}

} // namespace

std::string
search_path (const std::string &path, const char *name)
{
  if (strchr (name, '/') != nullptr)
    return name;
  if (*name == '\0')
    return std::string ();
  std::string fallback;
  size_t i = 0;
  for (;;)
    {
      size_t colon = path.find (':', i);
      std::string dir = path.substr (i, colon == std::string::npos
                                            ? std::string::npos
                                            : colon - i);
      std::string candidate = (dir.empty () ? "." : dir) + "/" + name;
      struct stat st;
      if (stat (candidate.c_str (), &st) == 0 && !S_ISDIR (st.st_mode))
        {
          if (S_ISREG (st.st_mode) && access (candidate.c_str (), X_OK) == 0)
            return candidate;
          if (fallback.empty ())
            fallback = candidate;
        }
      if (colon == std::string::npos)
        break;
      i = colon + 1;
    }
  return fallback;
}

std::vector<std::string>
search_path_all (const std::string &path, const char *name)
{
  std::vector<std::string> out;
  auto runnable = [] (const std::string &file) {
    struct stat st;
    return stat (file.c_str (), &st) == 0 && S_ISREG (st.st_mode)
           && access (file.c_str (), X_OK) == 0;
  };
  if (strchr (name, '/') != nullptr)
    {
      if (runnable (name))
        out.push_back (name);
      return out;
    }
  if (*name == '\0')
    return out;
  size_t i = 0;
  for (;;)
    {
      size_t colon = path.find (':', i);
      std::string dir = path.substr (i, colon == std::string::npos
                                            ? std::string::npos
                                            : colon - i);
      std::string candidate = (dir.empty () ? "." : dir) + "/" + name;
      if (runnable (candidate))
        out.push_back (candidate);
      if (colon == std::string::npos)
        break;
      i = colon + 1;
    }
  return out;
}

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
  if (path_override != nullptr)
    return search_path (*path_override, name);
  if (strchr (name, '/') != nullptr || *name == '\0')
    return search_path (std::string (), name);
  forget_if_path_changed (sh);
  auto it = sh->hashed.find (name);
  if (it != sh->hashed.end ())
    {
      it->second.hits += count;
      return it->second.path;
    }
  std::string found = search_path (current_path (sh), name);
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
  std::string found = search_path (current_path (sh), name);
  if (found.empty () || access (found.c_str (), X_OK) != 0)
    return false;
  hashed_program &h = sh->hashed[name];
  h.path = found;
  h.hits = 0;
  return true;
}

} // namespace tuk
