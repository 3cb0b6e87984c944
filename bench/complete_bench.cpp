// Tab completion in a directory of 100,000 files, tuk against bash, each
// an interactive shell on a pseudo-terminal of its own, in rounds that
// interleave the two.  Timed from the Tab to the first sign of the answer
// on the terminal: the question before a listing of every name ("Display
// all 100000 possibilities?"), the rest of the one name that matches, and
// the question before the command names that start with "s" (the programs
// of a PATH of /usr/bin and /bin: a walk over PATH's directories).  A
// second tuk, when given, runs in the same rounds (a build before a
// change, say).
//
//   complete_bench TUK [ROUNDS [OTHER_TUK]]
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rounds.h"

namespace
{

constexpr int file_count = 100000;
constexpr double wait_limit = 60; // seconds for any one answer

struct session
{
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  // Reads until TEXT shows after FROM; false after the limit.
  bool
  wait_for (const std::string &text, size_t from)
  {
    auto t0 = bench::clock_type::now ();
    while (seen.find (text, from) == std::string::npos)
      {
        if (bench::seconds_since (t0) > wait_limit)
          return false;
        struct pollfd p = { master, POLLIN, 0 };
        if (poll (&p, 1, 100) > 0)
          {
            char block[65536];
            ssize_t n = read (master, block, sizeof block);
            if (n <= 0)
              return false;
            seen.append (block, (size_t)n);
          }
      }
    return true;
  }

  void
  type (const std::string &keys)
  {
    if (write (master, keys.data (), keys.size ()) != (ssize_t)keys.size ())
      perror ("complete_bench: write");
  }
};

const char prompt[] = "P> ";

session
start (const std::vector<std::string> &argv, const std::string &dir)
{
  session s;
  struct winsize ws = { 40, 160, 0, 0 };
  s.pid = forkpty (&s.master, nullptr, nullptr, &ws);
  if (s.pid == 0)
    {
      if (chdir (dir.c_str ()) != 0)
        _exit (97);
      clearenv ();
      setenv ("TERM", "xterm", 1);
      setenv ("HOME", dir.c_str (), 1);
      setenv ("PATH", "/usr/bin:/bin", 1);
      setenv ("PS1", prompt, 1);
      setenv ("INPUTRC", "/dev/null", 1);
      setenv ("HISTFILE", "", 1);
      std::vector<char *> args;
      for (const std::string &a : argv)
        args.push_back (const_cast<char *> (a.c_str ()));
      args.push_back (nullptr);
      execv (args[0], args.data ());
      _exit (96);
    }
  s.wait_for (prompt, 0);
  return s;
}

void
stop (session &s)
{
  s.type ("\x15" "exit\n");
  int status;
  for (int i = 0; i < 50 && waitpid (s.pid, &status, WNOHANG) == 0; i++)
    usleep (20000);
  kill (s.pid, SIGKILL);
  waitpid (s.pid, &status, 0);
  close (s.master);
}

// Seconds from TABS after KEYS to SIGN on the terminal; then CLEANUP is
// typed and the prompt awaited.
double
time_tab (session &s, const std::string &keys, const std::string &tabs,
          const std::string &sign, const std::string &cleanup)
{
  s.type (keys);
  usleep (50000);
  size_t from = s.seen.size ();
  auto t0 = bench::clock_type::now ();
  s.type (tabs);
  bool ok = s.wait_for (sign, from);
  double t = bench::seconds_since (t0);
  size_t mark = s.seen.size ();
  s.type (cleanup);
  s.wait_for (prompt, mark);
  return ok ? t : -1;
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 2)
    {
      fprintf (stderr, "usage: complete_bench TUK [ROUNDS [OTHER_TUK]]\n");
      return 2;
    }
  int rounds = argc > 2 ? atoi (argv[2]) : 7;
  std::string tuk, other;
  for (int i : { 1, 3 })
    if (i < argc)
      {
        char *resolved = realpath (argv[i], nullptr);
        if (resolved == nullptr)
          {
            perror (argv[i]);
            return 2;
          }
        (i == 1 ? tuk : other) = resolved;
        free (resolved);
      }
  char tmpl[] = "/tmp/tuk-complete-bench-XXXXXX";
  if (mkdtemp (tmpl) == nullptr)
    return 1;
  std::string dir = tmpl;
  for (int i = 0; i < file_count; i++)
    {
      char name[64];
      snprintf (name, sizeof name, "%s/f%06d.txt", dir.c_str (), i);
      int fd = open (name, O_WRONLY | O_CREAT, 0644);
      if (fd >= 0)
        close (fd);
    }
  struct shell
  {
    const char *name;
    std::vector<std::string> argv;
    // "f0" is what all the names share: bash rings at the first Tab and
    // lists at the second, tuk lists at the first.
    const char *list_tabs;
    std::vector<double> many, one, commands;
  };
  std::vector<shell> shells = {
    { "tuk", { tuk }, "\t", {}, {}, {} },
    { "bash", { "/bin/bash", "--norc", "--noprofile", "-i" }, "\t\t", {}, {}, {} },
  };
  if (!other.empty ())
    shells.push_back ({ "other", { other }, "\t", {}, {}, {} });
  for (int r = 0; r < rounds; r++)
    for (shell &sh : shells)
      {
        session s = start (sh.argv, dir);
        sh.many.push_back (time_tab (s, "echo f0", sh.list_tabs, "Display all",
                                     "n\x15\n"));
        sh.one.push_back (time_tab (s, "echo f012345", "\t", ".txt ", "\x15\n"));
        sh.commands.push_back (time_tab (s, "s", sh.list_tabs, "Display all",
                                         "n\x15\n"));
        stop (s);
      }
  printf ("Tab in a directory of %d files, %d rounds, median (min-max) in ms\n",
          file_count, rounds);
  for (shell &sh : shells)
    {
      bench::spread m = bench::summarise (sh.many), o = bench::summarise (sh.one),
                    c = bench::summarise (sh.commands);
      printf ("  %-5s all names, up to the question: %7.1f (%.1f-%.1f)   "
              "the one name: %6.2f (%.2f-%.2f)   "
              "commands s*: %6.2f (%.2f-%.2f)\n",
              sh.name, m.median * 1e3, m.min * 1e3, m.max * 1e3, o.median * 1e3,
              o.min * 1e3, o.max * 1e3, c.median * 1e3, c.min * 1e3, c.max * 1e3);
    }
  std::string rm = "rm -rf '" + dir + "'";
  return system (rm.c_str ()) == 0 ? 0 : 1;
}
