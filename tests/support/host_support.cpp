/*
 * Sets up a small directory of known files and runs the tuk binary in it, either as a child whose
 * result comes back or through options for a terminal session. Both ways take their words from
 * tuk_command and pin HOME to the fixture's home, so the valgrind switch reaches both. In run_tuk
 * the parent prepares the input file and the command, and the child sets directory, environment
 * and input before it becomes tuk.
 */
#include "host_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace hosttest
{

const char banner[] = "Plugin 'glob_expansion' initialized...\n";
const std::string prompt = "tuk> ";

// A nonzero return stops the walk, so the first entry that cannot be removed leaves the rest in
// place.
static int
remove_entry (const char *path, const struct stat *, int, struct FTW *)
{
  return remove (path);
}

fixture_dir::fixture_dir ()
{
  char tmpl[] = "/tmp/tuk-host-XXXXXX";
  if (mkdtemp (tmpl) == nullptr)
    abort ();
  path = tmpl;
  home = path + "/home";
  mkdir (home.c_str (), 0755);
  mkdir ((home + "/docs").c_str (), 0755);
  write_file (home + "/docs/n1", "");
  write_file (home + "/docs/n2", "");
  write_file (file ("a.c"), "int a;\n");
  write_file (file ("b.c"), "int b;\n");
  write_file (file ("notes.txt"), "notes\n");
  write_file (file ("sp ace.txt"), "");
  write_file (file ("in"), "pear\napple\nfig\n");
  // A file without an execute bit, which even root cannot run.
  write_file (file ("notexec"), "#!/bin/sh\necho ran\n", 0644);
  mkdir (file ("sub").c_str (), 0755);
  write_file (file ("sub/x.c"), "");
}

fixture_dir::~fixture_dir ()
{
  nftw (path.c_str (), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string
fixture_dir::file (const std::string &name) const
{
  return path + "/" + name;
}

std::string
without_banner (std::string text)
{
  // Only the first banner goes. sizeof counts the array's closing null, hence the - 1.
  size_t at = text.find (banner);
  if (at != std::string::npos)
    text.erase (at, sizeof banner - 1);
  return text;
}

std::string
password_home ()
{
  // A user without an entry gives an empty string, for which run_shell skips its replacement.
  struct passwd *pw = getpwuid (getuid ());
  return pw != nullptr ? pw->pw_dir : "";
}

std::string
read_file (const std::string &path)
{
  // A file that cannot be opened reads as empty text, the same as an empty file.
  std::ifstream in (path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf ();
  return s.str ();
}

void
write_file (const std::string &path, const std::string &text, int mode)
{
  int fd = open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0 || write (fd, text.data (), text.size ()) != (ssize_t)text.size ())
    abort ();
  // open applies the umask and ignores the mode for a file that exists; fchmod sets it exactly in
  // both cases.
  fchmod (fd, (mode_t)mode);
  close (fd);
}

bool
file_exists (const std::string &path)
{
  // lstat looks at a link itself, so a dangling one counts as existing.
  struct stat st;
  return lstat (path.c_str (), &st) == 0;
}

static bool
under_tuk_valgrind ()
{
  return getenv ("TUK_HOST_VALGRIND") != nullptr;
}

std::vector<std::string>
tuk_command ()
{
  std::vector<std::string> command;
  if (under_tuk_valgrind ())
    command = { "valgrind", "-q", "--leak-check=full",
                "--show-leak-kinds=definite,indirect",
                "--errors-for-leak-kinds=definite,indirect",
                "--error-exitcode=99", "--child-silent-after-fork=yes" };
  command.push_back (TUK_HOST_PATH);
  return command;
}

tuk::child_result
run_tuk (const fixture_dir &dir, const std::vector<std::string> &args,
         const std::string *stdin_text, const std::function<void ()> &prepare)
{
  std::string input_file;
  if (stdin_text != nullptr)
    {
      input_file = dir.path + "/.stdin";
      write_file (input_file, *stdin_text);
    }
  std::vector<std::string> command = tuk_command ();
  command.insert (command.end (), args.begin (), args.end ());

  tuk::child_result r = tuk::run_in_child (
      [&] () {
        // Status 98 means the directory could not be entered and 97 that exec failed; valgrind
        // reports with 99.
        if (chdir (dir.path.c_str ()) != 0)
          _exit (98);
        setenv ("HOME", dir.home.c_str (), 1);
        if (!input_file.empty ())
          {
            int fd = open (input_file.c_str (), O_RDONLY);
            dup2 (fd, 0);
            close (fd);
          }
        // Comes last before exec, so that PREPARE can still change the directory, HOME or input
        // set above.
        if (prepare)
          prepare ();
        // The pointers lead into command's strings, which must stay unchanged until exec; execvp
        // finds the bare name valgrind through PATH.
        std::vector<char *> argv;
        for (std::string &word : command)
          argv.push_back (&word[0]);
        argv.push_back (nullptr);
        execvp (argv[0], argv.data ());
        _exit (97);
      },
      // Only a hang is meant to reach this bound: a sanitizer build on a
      // busy machine runs a megabyte script for well over 20 s.
      under_tuk_valgrind () ? 120 : 60);
  if (!input_file.empty ())
    unlink (input_file.c_str ());
  return r;
}

tuk::child_result
run_line (const fixture_dir &dir, const std::string &line)
{
  return run_tuk (dir, { "-c", line });
}

tuk::terminal_options
tuk_terminal (const fixture_dir &dir)
{
  tuk::terminal_options options;
  options.command = tuk_command ();
  options.dir = dir.path;
  options.env = { "HOME=" + dir.home };
  // tuk runs some ten times slower under valgrind.
  if (under_tuk_valgrind ())
    options.slowness = 15;
  return options;
}

::testing::AssertionResult
ends_with (const std::string &text, const std::string &tail)
{
  // The length test comes first: with a longer tail the unsigned subtraction would wrap round and
  // compare would throw.
  if (text.size () >= tail.size ()
      && text.compare (text.size () - tail.size (), tail.size (), tail) == 0)
    return ::testing::AssertionSuccess ();
  return ::testing::AssertionFailure ()
         << "[" << text << "] does not end with [" << tail << "]";
}

} // namespace hosttest
