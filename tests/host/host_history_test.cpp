// The history file of the built tuk on real pseudo-terminals: a file that
// is a link or another user's, a temporary name planted beside it,
// sessions ending at once, a disk that fills up in the middle of an
// append; what HISTCONTROL leaves out, commands of several lines, and the
// history and fc built-ins.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host_support.h"

namespace hosttest
{

namespace
{

tuk::terminal_options
history_terminal (const fixture_dir &dir, const std::vector<std::string> &env)
{
  tuk::terminal_options options = tuk_terminal (dir);
  options.unset = { "TERM", "LANG", "LC_*", "HIST*" };
  options.env.push_back ("TERM=xterm");
  for (const std::string &e : env)
    options.env.push_back (e);
  options.rows = 24;
  options.columns = 200;
  return options;
}

struct session : tuk::terminal_session
{
  explicit session (const fixture_dir &dir,
                    const std::vector<std::string> &env = {})
      : tuk::terminal_session (history_terminal (dir, env))
  {
    wait_for (prompt);
  }

  // Types LINE and Enter, and returns what showed up to the next prompt.
  std::string
  run (const std::string &line)
  {
    type (line + "\n");
    return wait_for (prompt);
  }

  void
  leave ()
  {
    type ("exit 0\n");
    EXPECT_TRUE (exited (wait_exit (), 0)) << seen;
  }
};

class HostHistory : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
#if !TUK_HOST_LIBEDIT
    GTEST_SKIP () << "tuk was built without libedit (no terminal editor)";
#endif
  }

  std::string
  history_file () const
  {
    return dir.home + "/.tuk_history";
  }

  // The names in HOME other than those given: a temporary file left over.
  std::vector<std::string>
  strays (const std::vector<std::string> &expected) const
  {
    std::vector<std::string> found;
    DIR *d = opendir (dir.home.c_str ());
    while (struct dirent *e = d ? readdir (d) : nullptr)
      {
        std::string name = e->d_name;
        if (name != "." && name != ".."
            && std::find (expected.begin (), expected.end (), name)
                   == expected.end ())
          found.push_back (name);
      }
    if (d)
      closedir (d);
    return found;
  }

  fixture_dir dir;
};

const char five_entries[] = "echo 1\necho 2\necho 3\necho 4\necho 5\n";

// A history file that is a link is read (Up recalls its newest entry) and
// appended to, as bash does, but never cut and replaced: in a home that
// others may write, root's tuk would otherwise rewrite whatever the link
// names and leave the history a copy of it.
TEST_F (HostHistory, ALinkIsReadAndAppendedNeverRewritten)
{
  std::string victim = dir.file ("victim");
  write_file (victim, five_entries);
  ASSERT_EQ (symlink (victim.c_str (), history_file ().c_str ()), 0);
  session t (dir, { "HISTFILESIZE=2" });
  // Recalled, and a repeat of the newest entry: not added again.
  EXPECT_TRUE (ends_with (t.run ("\x10"), "\r\n5\r\n" + prompt));
  t.leave ();
  struct stat st;
  ASSERT_EQ (lstat (history_file ().c_str (), &st), 0);
  EXPECT_TRUE (S_ISLNK (st.st_mode));
  EXPECT_EQ (read_file (victim),
             std::string (five_entries) + "exit 0\n");
  EXPECT_EQ (strays ({ "docs", ".tuk_history" }), std::vector<std::string> ());
}

// The cut writes a file of a fresh name of its own beside the history:
// a link planted under the name that was once always used leads nowhere.
TEST_F (HostHistory, ACutFollowsNoPlantedName)
{
  std::string victim = dir.file ("victim");
  write_file (victim, "precious\n");
  write_file (history_file (), five_entries, 0600);
  for (const char *planted : { "/.tuk_history.new", "/.tuk_history.tmp" })
    ASSERT_EQ (symlink (victim.c_str (), (dir.home + planted).c_str ()), 0);
  session t (dir, { "HISTFILESIZE=2" });
  t.leave ();
  EXPECT_EQ (read_file (victim), "precious\n");
  EXPECT_EQ (read_file (history_file ()), "echo 4\necho 5\nexit 0\n");
  struct stat st;
  ASSERT_EQ (lstat (history_file ().c_str (), &st), 0);
  EXPECT_TRUE (S_ISREG (st.st_mode));
  EXPECT_EQ (st.st_mode & 0777, 0600u);
  EXPECT_EQ (strays ({ "docs", ".tuk_history", ".tuk_history.new",
                       ".tuk_history.tmp" }),
             std::vector<std::string> ());
}

// Another user's history file (a shared home) is read and appended to,
// never replaced by one of root's.
TEST_F (HostHistory, AnotherUsersFileIsNeverReplaced)
{
  if (geteuid () != 0)
    GTEST_SKIP () << "only root can give a file to another user";
  write_file (history_file (), five_entries, 0666);
  ASSERT_EQ (chown (history_file ().c_str (), tuk::uid_without_entry (),
                    (gid_t)-1),
             0);
  struct stat before;
  ASSERT_EQ (stat (history_file ().c_str (), &before), 0);
  session t (dir, { "HISTFILESIZE=2" });
  t.leave ();
  struct stat after;
  ASSERT_EQ (stat (history_file ().c_str (), &after), 0);
  EXPECT_EQ (after.st_ino, before.st_ino);
  EXPECT_EQ (after.st_uid, before.st_uid);
  EXPECT_EQ (read_file (history_file ()),
             std::string (five_entries) + "exit 0\n");
}

// Sessions that append and cut at the same time keep every entry the
// cuts do not mean to drop: four sessions, a command each in turn, the
// file cut back to ten entries whenever it passes twenty.
TEST_F (HostHistory, ParallelSessionsLoseNothing)
{
  const int sessions = 4, rounds = 30;
  const size_t keep = 10;
  std::vector<std::unique_ptr<session> > s;
  for (int i = 0; i < sessions; i++)
    s.push_back (std::make_unique<session> (
        dir, std::vector<std::string>{ "HISTFILESIZE=10" }));
  std::vector<std::string> typed;
  for (int r = 0; r < rounds; r++)
    {
      for (int i = 0; i < sessions; i++)
        {
          std::string line = "true " + std::to_string (i) + "-" + std::to_string (r);
          s[i]->type (line + "\n");
          typed.push_back (line);
        }
      for (int i = 0; i < sessions; i++)
        s[i]->wait_for (prompt);
    }
  for (int i = 0; i < sessions; i++)
    s[i]->type ("exit 0\n");
  for (int i = 0; i < sessions; i++)
    {
      EXPECT_TRUE (exited (s[i]->wait_exit (), 0)) << s[i]->seen;
      EXPECT_EQ (s[i]->seen.find ("tuk: "), std::string::npos) << s[i]->seen;
    }
  std::string text = read_file (history_file ());
  std::vector<std::string> entries;
  for (size_t at = 0, nl; (nl = text.find ('\n', at)) != std::string::npos;
       at = nl + 1)
    entries.push_back (text.substr (at, nl - at));
  ASSERT_GE (entries.size (), keep);
  ASSERT_LE (entries.size (), 2 * keep);
  // The exits and, before them, the last round, in the file's last
  // entries; everything whole and each line once.
  std::vector<std::string> last_round (typed.end () - sessions, typed.end ());
  for (const std::string &line : last_round)
    EXPECT_NE (std::find (entries.begin (), entries.end (), line), entries.end ())
        << line << " lost: " << text;
  EXPECT_EQ (std::count (entries.end () - sessions, entries.end (), "exit 0"),
             sessions)
      << text;
  for (const std::string &e : entries)
    EXPECT_TRUE (e == "exit 0"
                 || std::count (typed.begin (), typed.end (), e) == 1)
        << "[" << e << "] in " << text;
  std::sort (entries.begin (), entries.end ());
  EXPECT_EQ (std::adjacent_find (entries.begin (), entries.end (),
                                 [] (const std::string &a, const std::string &b) {
                                   return a == b && a != "exit 0";
                                 }),
             entries.end ());
}

// A disk that fills up in the middle of an append: the half written is
// taken back, so the next entry is not glued to it, and the message gives
// the reason of the write that failed, once.
TEST_F (HostHistory, AShortAppendIsUndoneAndItsErrorReported)
{
  write_file (history_file (), "echo old\n", 0600);
  session t (dir, { std::string ("LD_PRELOAD=") + TUK_HISTORY_FULL_DISK,
                    "ASAN_OPTIONS=verify_asan_link_order=0" });
  std::string shown = t.run ("echo new-entry");
  EXPECT_NE (shown.find ("tuk: " + history_file ()
                         + ": No space left on device\r\n"),
             std::string::npos)
      << shown;
  t.run ("echo another");
  t.leave ();
  EXPECT_EQ (read_file (history_file ()), "echo old\n");
  size_t first = t.seen.find ("No space left");
  EXPECT_EQ (t.seen.find ("No space left", first + 1), std::string::npos)
      << t.seen;
}

struct control_case
{
  const char *control; // HISTCONTROL; null: unset
  std::vector<std::string> lines;
  const char *listing; // what `history` then prints, lines joined by \r\n
};

const control_case control_cases[] = {
  { nullptr, { "echo a", "echo a", "echo b" },
    "    1  echo a\r\n    2  echo b\r\n    3  history\r\n" },
  { "", { "echo a", "echo a" },
    "    1  echo a\r\n    2  echo a\r\n    3  history\r\n" },
  { "ignorespace", { " echo secret", "echo a", "echo a" },
    "    1  echo a\r\n    2  echo a\r\n    3  history\r\n" },
  { "ignoredups", { " echo b", "echo a", "echo a", "echo b", "echo a" },
    "    1   echo b\r\n    2  echo a\r\n    3  echo b\r\n    4  echo a\r\n"
    "    5  history\r\n" },
  { "ignoreboth", { " echo secret", "echo a", "echo a" },
    "    1  echo a\r\n    2  history\r\n" },
  { "erasedups", { "echo a", "echo b", "echo a", "echo c", "echo b" },
    "    1  echo a\r\n    2  echo c\r\n    3  echo b\r\n    4  history\r\n" },
  { "ignorespace:erasedups", { "echo a", " echo a", "echo b", "echo a" },
    "    1  echo b\r\n    2  echo a\r\n    3  history\r\n" },
};

class HostHistoryControl : public HostHistory,
                           public ::testing::WithParamInterface<control_case>
{
};

void
PrintTo (const control_case &c, std::ostream *os)
{
  *os << (c.control ? c.control : "unset");
}

// What HISTCONTROL leaves out is kept out of memory and of the file: a
// command typed after a blank never reaches the disk with ignorespace.
TEST_P (HostHistoryControl, LeavesOut)
{
  const control_case &c = GetParam ();
  std::vector<std::string> env;
  if (c.control)
    env.push_back (std::string ("HISTCONTROL=") + c.control);
  session t (dir, env);
  for (const std::string &line : c.lines)
    t.run (line);
  EXPECT_TRUE (ends_with (t.run ("history"), std::string ("\r\n") + c.listing + prompt))
      << t.seen;
  t.leave ();
  std::string file = read_file (history_file ());
  // Left out of memory, left out of the file.
  bool listed = std::string (c.listing).find ("secret") != std::string::npos;
  EXPECT_EQ (file.find ("secret") != std::string::npos, listed) << file;
}

INSTANTIATE_TEST_SUITE_P (Values, HostHistoryControl,
                          ::testing::ValuesIn (control_cases),
                          [] (const auto &p) {
                            return std::to_string (p.index) + "_"
                                   + tuk::case_name (p.param.control
                                                         ? p.param.control
                                                         : "unset");
                          });

// A command typed over several lines is one entry, in memory and in the
// file, and comes back whole in the next session.
TEST_F (HostHistory, AMultiLineCommandIsOneEntry)
{
  {
    session t (dir);
    t.type ("echo 'a\n");
    t.wait_for ("> ");
    t.type ("b'\n");
    t.wait_for (prompt);
    EXPECT_TRUE (ends_with (t.run ("history"),
                            "    1  echo 'a\r\nb'\r\n    2  history\r\n" + prompt));
    t.leave ();
  }
  EXPECT_EQ (read_file (history_file ()), "#+2\necho 'a\nb'\nhistory\nexit 0\n");
  session t (dir);
  EXPECT_TRUE (ends_with (t.run ("fc -l 1 1"), "1\t echo 'a\r\nb'\r\n" + prompt))
      << t.seen;
  t.leave ();
}

// history N, history -c, fc -l as bash has them.
TEST_F (HostHistory, TheBuiltinsListAndForget)
{
  session t (dir);
  t.run ("echo a");
  t.run ("echo b");
  struct
  {
    const char *line;
    const char *shows;
  } const steps[] = {
    { "fc -l", "1\t echo a\r\n2\t echo b\r\n" },
    { "history 2", "    3  fc -l\r\n    4  history 2\r\n" },
    { "fc -l -2", "3\t fc -l\r\n4\t history 2\r\n" },
    { "fc -ln 1 2", "\t echo a\r\n\t echo b\r\n" },
    { "fc -lr ech", "6\t fc -ln 1 2\r\n5\t fc -l -2\r\n4\t history 2\r\n3\t fc -l\r\n2\t echo b\r\n" },
    { "history x", "tuk: history: x: numeric argument required\r\n" },
    { "history 99999999999999999999", "tuk: history: 99999999999999999999: numeric argument required\r\n" },
    { "fc -l nosuch", "tuk: fc: no command found\r\n" },
    { "history -c", "" },
    { "history", "    1  history\r\n" },
  };
  for (const auto &s : steps)
    EXPECT_TRUE (ends_with (t.run (s.line), std::string ("\r\n") + s.shows + prompt))
        << s.line << ": " << t.seen;
  t.leave ();
}

} // namespace
} // namespace hosttest
