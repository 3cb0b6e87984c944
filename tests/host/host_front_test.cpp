// The interactive front of the built tuk on real pseudo-terminals: the
// start-up files (~/.tukrc, $ENV, a login shell's profiles, --norc, a shell
// whose ids differ), the prompts PS1 and PS2 with their escapes and
// expansions, and history expansion as it is typed, shown and remembered.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_support.h"

namespace hosttest
{

namespace
{

// What a session's start differs in.
struct start
{
  std::vector<std::string> args;     // after tuk
  std::vector<std::string> env;      // NAME=value
  const char *term = "dumb";          // the plain reader: lines as typed
  const char *preload = nullptr;      // LD_PRELOAD for tuk
  bool login_name = false;           // started as "-tuk", as login(1) does
};

tuk::terminal_options
front_terminal (const fixture_dir &dir, const start &s)
{
  tuk::terminal_options options = tuk_terminal (dir);
  options.unset = { "TERM", "ENV", "PS1", "PS2", "PS4", "HIST*", "CDPATH" };
  options.env.push_back (std::string ("TERM=") + s.term);
  options.env.push_back ("HISTFILE=" + dir.file ("history"));
  for (const std::string &e : s.env)
    options.env.push_back (e);
  if (s.preload != nullptr)
    {
      options.env.push_back (std::string ("LD_PRELOAD=") + s.preload);
      options.env.push_back ("ASAN_OPTIONS=verify_asan_link_order=0");
    }
  if (s.login_name)
    {
      // bash's exec -a gives the name; tuk (or valgrind and tuk) after it.
      std::vector<std::string> inner = options.command;
      options.command = { "bash", "-c", "exec -a -tuk \"$@\"", "bash" };
      options.command.insert (options.command.end (), inner.begin (), inner.end ());
    }
  options.command.insert (options.command.end (), s.args.begin (), s.args.end ());
  options.rows = 24;
  options.columns = 200;
  return options;
}

struct session : tuk::terminal_session
{
  session (const fixture_dir &dir, const start &s, const std::string &first_prompt = prompt)
      : tuk::terminal_session (front_terminal (dir, s))
  {
    shown_at_start = wait_for (first_prompt);
  }

  // Types LINE and Enter; what showed up to the next prompt, \r taken out.
  std::string
  run (const std::string &line, const std::string &next_prompt = prompt)
  {
    type (line + "\n");
    std::string shown = wait_for (next_prompt);
    std::string out;
    for (char c : shown)
      if (c != '\r')
        out += c;
    return out;
  }

  void
  leave ()
  {
    type ("exit 0\n");
    EXPECT_TRUE (exited (wait_exit (), 0)) << seen;
  }

  std::string shown_at_start; // up to the first prompt
};

// ---- Start-up files ----------------------------------------------------------

// Which file an interactive shell runs as it starts, as sh and bash choose.
TEST (HostStartup, TheRcFileOrWhatEnvNames)
{
  struct
  {
    const char *what;
    start how;
    const char *ran; // what $ran holds at the first prompt
  } const cases[] = {
    { "~/.tukrc by default", {}, "rc" },
    { "ENV, parameter-expanded", { {}, { "ENV=$HOME/envrc" } }, "env" },
    { "ENV empty: none", { {}, { "ENV=" } }, "" },
    { "ENV naming no file: none", { {}, { "ENV=/nonexistent/rc" } }, "" },
    { "--norc: none", { { "--norc" }, {} }, "" },
    { "--norc with ENV: none", { { "--norc" }, { "ENV=$HOME/envrc" } }, "" },
    { "-i with -s: the rc file too", { { "-i", "-s" }, {} }, "rc" },
  };
  for (const auto &c : cases)
    {
      fixture_dir dir;
      write_file (dir.home + "/.tukrc", "ran=rc\n");
      write_file (dir.home + "/envrc", "ran=env\n");
      session t (dir, c.how);
      EXPECT_EQ (t.run ("echo \"[$ran]\""), "echo \"[$ran]\"\n[" + std::string (c.ran) + "]\n" + prompt)
          << c.what;
      t.leave ();
    }
}

// An error in the rc file names the file and the line (inside a compound
// command, the line of the command that failed); a syntax error ends the
// file; the shell goes on.
TEST (HostStartup, ErrorsNameTheFileAndLine)
{
  fixture_dir dir;
  std::string rc = dir.home + "/.tukrc";
  write_file (rc, "first=1\n"
                  "cd /nonexistent\n"
                  "nosuchcommand\n"
                  ". /nonexistent/file\n"
                  "if true; then\n"
                  "  cd /nonexistent/2\n"
                  "fi\n"
                  "echo a \\\n"
                  "  b; echo 'c\n"
                  "d' | ;\n"
                  "after=1\n");
  session t (dir, {});
  // The plug-in's line comes first, as the terminal shows it.
  std::string shown = t.shown_at_start;
  std::string banner_line = banner;
  banner_line.insert (banner_line.size () - 1, "\r");
  if (shown.compare (0, banner_line.size (), banner_line) == 0)
    shown.erase (0, banner_line.size ());
  EXPECT_EQ (shown,
             "tuk: " + rc + ": line 2: cd: /nonexistent: No such file or directory\r\n"
             "tuk: " + rc + ": line 3: nosuchcommand: command not found\r\n"
             "tuk: " + rc + ": line 4: /nonexistent/file: No such file or directory\r\n"
             "tuk: " + rc + ": line 6: cd: /nonexistent/2: No such file or directory\r\n"
             "tuk: " + rc + ": line 10: syntax error near unexpected token `;'\r\n"
             "tuk: " + rc + ": line 10: `d' | ;'\r\n"
             + prompt)
      << t.shown_at_start;
  EXPECT_EQ (t.run ("echo $first.$after.$?"), "echo $first.$after.$?\n1..2\n" + prompt);
  t.leave ();
}

// A login shell runs /etc/profile and then ~/.profile before the rc file;
// started as "-tuk" it is one too, and $0 says so.
TEST (HostStartup, ALoginShellReadsItsProfileFirst)
{
  struct
  {
    const char *what;
    start how;
    const char *order, *zero;
  } const cases[] = {
    { "-l", { { "-l" }, {} }, ":profile:rc", "tuk" },
    { "--login", { { "--login" }, {} }, ":profile:rc", "tuk" },
    { "--login --norc", { { "--login", "--norc" }, {} }, ":profile", "tuk" },
    { "argv[0] -tuk", { {}, {}, "dumb", nullptr, true }, ":profile:rc", "-tuk" },
    { "not a login shell", {}, ":rc", "tuk" },
  };
  for (const auto &c : cases)
    {
      fixture_dir dir;
      // /etc/profile may set a prompt of its own (Debian's gives sh's "$ "
      // to a shell that has a PS1): ~/.profile, read after it, has the
      // last word.
      write_file (dir.home + "/.profile", "order=$order:profile\nPS1='" + prompt + "'\n");
      write_file (dir.home + "/.tukrc", "order=$order:rc\n");
      session t (dir, c.how);
      EXPECT_EQ (t.run ("echo \"$order $0\""),
                 "echo \"$order $0\"\n" + std::string (c.order) + " " + c.zero + "\n" + prompt)
          << c.what;
      t.leave ();
    }
}

// A set-group-ID tuk (its effective group not the real one) must not run
// the commands of a file the caller chose, with the group's rights: no
// start-up file at all, as in bash.
TEST (HostStartup, NoRcFileWhenTheIdsDiffer)
{
  for (const char *login : { "-i", "-l" })
    {
      fixture_dir dir;
      write_file (dir.home + "/.tukrc", "ran=rc\n");
      write_file (dir.home + "/.profile", "ran=profile\n");
      session t (dir, { { login }, { "ENV=$HOME/.tukrc" }, "dumb", TUK_OTHER_GROUP_PATH });
      EXPECT_EQ (t.run ("echo \"[$ran]\""), "echo \"[$ran]\"\n[]\n" + prompt) << login;
      t.leave ();
    }
}

// `exit` in the rc file ends the shell before its first prompt.
TEST (HostStartup, ExitInTheRcFileEndsTheShell)
{
  fixture_dir dir;
  write_file (dir.home + "/.tukrc", "echo bye; exit 3\necho never\n");
  tuk::terminal_session t (front_terminal (dir, {}));
  EXPECT_TRUE (exited (t.wait_exit (), 3)) << t.seen;
  EXPECT_NE (t.seen.find ("bye"), std::string::npos) << t.seen;
  EXPECT_EQ (t.seen.find ("never"), std::string::npos) << t.seen;
}

// ---- Prompts -------------------------------------------------------------------

std::string
user_name ()
{
  struct passwd *pw = getpwuid (getuid ());
  return pw != nullptr ? pw->pw_name : "";
}

std::string
host_name ()
{
  char host[256] = "";
  gethostname (host, sizeof host - 1);
  return host;
}

TEST (HostPrompt, EscapesAndParametersEachTimeItShows)
{
  fixture_dir dir;
  write_file (dir.home + "/.tukrc",
              "PS1='[\\u@\\h \\W $n \\j] \\$ '\nn=0\n");
  std::string base = dir.path.substr (dir.path.rfind ('/') + 1);
  std::string sign = getuid () == 0 ? "#" : "$";
  std::string host = host_name ().substr (0, host_name ().find ('.'));
  auto ps1 = [&] (const std::string &where, const char *n, const char *jobs) {
    return "[" + user_name () + "@" + host + " " + where + " " + n + " " + jobs + "] " + sign + " ";
  };
  session t (dir, {}, ps1 (base, "0", "0"));
  // The prompt is made afresh: a variable, the directory, the jobs.
  EXPECT_EQ (t.run ("n=5", ps1 (base, "5", "0")), "n=5\n" + ps1 (base, "5", "0"));
  EXPECT_EQ (t.run ("cd sub", ps1 ("sub", "5", "0")), "cd sub\n" + ps1 ("sub", "5", "0"));
  EXPECT_EQ (t.run ("cd", ps1 ("~", "5", "0")), "cd\n" + ps1 ("~", "5", "0"));
  t.run ("sleep 30 &", ps1 ("~", "5", "1"));
  // Waited for, the job is gone, whenever its death was noticed.
  t.run ("kill %1; wait", ps1 ("~", "5", "0"));
  t.leave ();
}

// What the prompt runs leaves $? as the command before left it.
TEST (HostPrompt, CommandsInThePromptKeepTheStatus)
{
  fixture_dir dir;
  session t (dir, { {}, { "PS1=$(echo sub)|$?|$(false)|$?> " } }, "sub|0||1> ");
  t.run ("sh -c 'exit 7'", "sub|0||1> ");
  EXPECT_EQ (t.run ("echo $?", "sub|0||1> "), "echo $?\n7\nsub|0||1> ");
  t.leave ();
}

TEST (HostPrompt, ContinuationLinesShowPs2)
{
  fixture_dir dir;
  session t (dir, { {}, { "PS1=p1$ ", "PS2=more\\$ " } }, "p1$ ");
  std::string sign = getuid () == 0 ? "#" : "$";
  t.type ("echo 'a\n");
  t.wait_for ("more" + sign + " ");
  t.type ("b' |\n");
  t.wait_for ("more" + sign + " ");
  t.type ("cat\n");
  EXPECT_TRUE (ends_with (t.wait_for ("p1$ "), "a\r\nb\r\np1$ "));
  t.leave ();
}

// \[ and \] keep bytes that take no column out of libedit's count: the
// terminal gets them as they are, without the markers, and the line's own
// echo starts right after the visible prompt.
TEST (HostPrompt, InvisibleBytesReachTheTerminalWithoutMarkers)
{
#if !TUK_HOST_LIBEDIT
  GTEST_SKIP () << "tuk was built without libedit (no terminal editor)";
#endif
  for (const char *term : { "xterm", "dumb" })
    {
      fixture_dir dir;
      session t (dir, { {}, { "PS1=\\[\\e[1m\\]bold\\[\\e[0m\\]> " }, term },
                 "\033[1mbold\033[0m> ");
      EXPECT_EQ (t.seen.find ('\001'), std::string::npos) << term << ": " << t.seen;
      EXPECT_TRUE (ends_with (t.run ("echo hi", "\033[1mbold\033[0m> "), "hi\n\033[1mbold\033[0m> "))
          << term;
      t.leave ();
    }
}

// ---- History expansion ------------------------------------------------------------

TEST (HostHistoryExpansion, ExpandedShownRunAndRemembered)
{
  fixture_dir dir;
  session t (dir, {});
  struct
  {
    const char *typed;
    const char *shown; // after the echo of what was typed
  } const steps[] = {
    { "echo one two three", "one two three\n" },
    { "echo !$ !^", "echo three one\nthree one\n" },
    { "!!:s/three/3/", "echo 3 one\n3 one\n" },
    { "^one^1", "echo 3 1\n3 1\n" },
    { "echo '!!' \\!! x!", "!! !! x!\n" },
    { "!xyz", "tuk: !xyz: event not found\n" },
    { "echo !?two?:2*", "echo two three\ntwo three\n" },
    { "!1:p", "echo one two three\n" },
    { "!-1", "echo one two three\none two three\n" },
    // What history keeps is the expanded line (and :p's), not the typed.
    // The repeat of the line before is left out (HISTCONTROL unset).
    { "history 4", "    5  echo '!!' \\!! x!\n    6  echo two three\n"
                   "    7  echo one two three\n    8  history 4\n" },
  };
  for (const auto &s : steps)
    EXPECT_EQ (t.run (s.typed), std::string (s.typed) + "\n" + s.shown + prompt)
        << s.typed;
  // A single quote the line before left open holds on the next.
  t.type ("echo 'a\n");
  t.wait_for ("> ");
  EXPECT_EQ (t.run ("!!'"), "!!'\na\n!!\n" + prompt);
  t.leave ();
}

// A line whose expansion fails runs nothing and changes no status.
TEST (HostHistoryExpansion, AFailedExpansionRunsNothing)
{
  fixture_dir dir;
  session t (dir, {});
  t.run ("false");
  EXPECT_EQ (t.run ("touch made; !nosuch"), "touch made; !nosuch\ntuk: !nosuch: event not found\n" + prompt);
  EXPECT_FALSE (file_exists (dir.file ("made")));
  EXPECT_EQ (t.run ("echo $?"), "echo $?\n1\n" + prompt);
  t.leave ();
}

// set +H turns it off, set -H on again; tuk +H starts without it.
TEST (HostHistoryExpansion, SetHTurnsItOffAndOn)
{
  fixture_dir dir;
  session t (dir, {});
  t.run ("echo a");
  // A line is expanded as it is read, before its commands run, as in bash.
  EXPECT_EQ (t.run ("set +H; echo !!"), "set +H; echo !!\nset +H; echo echo a\necho a\n" + prompt);
  EXPECT_EQ (t.run ("echo !!"), "echo !!\n!!\n" + prompt);
  EXPECT_EQ (t.run ("set -H"), "set -H\n" + prompt);
  EXPECT_EQ (t.run ("echo !!"), "echo !!\necho set -H\nset -H\n" + prompt);
  t.leave ();
  session off (dir, { { "+H" }, {} });
  EXPECT_EQ (off.run ("echo !!"), "echo !!\n!!\n" + prompt);
  off.leave ();
}

// Scripts and -c see no history expansion: a ! is only itself there.
TEST (HostHistoryExpansion, NotInScriptsOrCommandText)
{
  fixture_dir dir;
  tuk::child_result r = run_line (dir, "echo a; echo !!; echo !$");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "a\n!!\n!$\n");
}

// tuk -i reading a file: interactive all the same, as bash -i: the rc file,
// prompts on standard error, history expansion, no end at an error.
TEST (HostInteractiveFlag, PromptsAndExpandsReadingAFile)
{
  fixture_dir dir;
  write_file (dir.home + "/.tukrc", "PS1='rc> '\n");
  std::string input = "echo hi\necho !!\nnosuch\necho $?\n";
  tuk::child_result r = run_tuk (dir, { "-i" }, &input, [] { setenv ("TERM", "xterm", 1); });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "hi\necho hi\n127\n");
  EXPECT_EQ (without_banner (r.err),
             "rc> rc> echo echo hi\nrc> tuk: nosuch: command not found\nrc> rc> \n")
      << r.err;
}

} // namespace

} // namespace hosttest
