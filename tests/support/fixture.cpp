/*
 * Makes a scratch directory, fills it from a list of entry strings and takes it down again. The
 * constructor handles the entries in order, and a step that fails there ends the program through
 * cannot. enter remembers where the process stood, and the destructor goes back there before it
 * calls remove_tree. The removal walk's callback gets no argument of the caller's, so it reports
 * failures through the static removed_all, which allows one removal at a time.
 */
#include "fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuk
{

[[noreturn]] static void
cannot (const char *what, const std::string &path)
{
  fprintf (stderr, "fixture: cannot %s %s: %s\n", what, path.c_str (),
           strerror (errno));
  abort ();
}

// Makes every directory on the way to the entry NAME under ROOT.
static void
make_parents (const std::string &root, const std::string &name)
{
  // The search starts before a trailing slash: for "a/b/" it begins at index 2 and finds the slash
  // at 1, so the parent is "a".
  size_t last = name.rfind ('/', name.size () > 1 ? name.size () - 2 : 0);
  struct stat st;
  if (last == std::string::npos
      || stat ((root + "/" + name.substr (0, last)).c_str (), &st) == 0)
    return; // the usual case: the entries come parents first
  // For "a/b/" this makes "a" and then "a/b" itself, so the constructor has to accept EEXIST for a
  // directory entry.
  for (size_t slash = name.find ('/'); slash != std::string::npos;
       slash = name.find ('/', slash + 1))
    {
      std::string dir = root + "/" + name.substr (0, slash);
      if (mkdir (dir.c_str (), 0755) != 0 && errno != EEXIST)
        cannot ("make", dir);
    }
}

fixture_dir::fixture_dir (const std::vector<std::string> &entries,
                          const std::string &prefix)
{
  const char *tmp = getenv ("TMPDIR");
  std::string tmpl = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")
                     + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf (tmpl.begin (), tmpl.end ());
  buf.push_back ('\0');
  if (mkdtemp (buf.data ()) == nullptr)
    cannot ("make", tmpl);
  path_ = buf.data ();
  // Readable by the unprivileged users that some cases switch to.
  chmod (path_.c_str (), 0755);
  for (const std::string &e : entries)
    {
      size_t arrow = e.find (" -> ");
      std::string name = arrow == std::string::npos ? e : e.substr (0, arrow);
      make_parents (path_, name);
      std::string full = file (name);
      if (arrow != std::string::npos)
        {
          if (symlink (e.substr (arrow + 4).c_str (), full.c_str ()) != 0)
            cannot ("link", full);
        }
      else if (!name.empty () && name.back () == '/')
        {
          if (mkdir (full.c_str (), 0755) != 0 && errno != EEXIST)
            cannot ("make", full);
        }
      else
        {
          // O_EXCL makes a file listed twice end the program.
          int fd = open (full.c_str (), O_CREAT | O_WRONLY | O_EXCL, 0644);
          if (fd < 0)
            cannot ("create", full);
          close (fd);
        }
    }
}

fixture_dir::~fixture_dir ()
{
  if (!left_.empty () && chdir (left_.c_str ()) != 0)
    fprintf (stderr, "fixture: cannot go back to %s\n", left_.c_str ());
  if (!remove_tree (path_))
    fprintf (stderr, "fixture: could not remove all of %s\n", path_.c_str ());
}

void
fixture_dir::enter ()
{
  // A second call keeps the directory first left; the current one may be the fixture by then.
  if (left_.empty ())
    {
      char cwd[4096];
      if (getcwd (cwd, sizeof cwd) == nullptr)
        cannot ("find", "the current directory");
      left_ = cwd;
    }
  if (chdir (path_.c_str ()) != 0)
    cannot ("enter", path_);
}

static bool removed_all;

static int
remove_entry (const char *path, const struct stat *, int type, struct FTW *)
{
  // A directory without read or search rights cannot be walked: give them
  // back and walk it on its own.
  if (type == FTW_DNR)
    {
      if (chmod (path, 0700) != 0)
        removed_all = false;
      else
        nftw (path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
      return 0;
    }
  // Contents come before their directory (FTW_DEPTH), so remove can find it empty. A failure is
  // only noted, since a nonzero return would stop the walk.
  if (remove (path) != 0)
    removed_all = false;
  return 0;
}

bool
remove_tree (const std::string &path)
{
  removed_all = true;
  if (nftw (path.c_str (), remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0)
    return false;
  return removed_all;
}

} // namespace tuk
