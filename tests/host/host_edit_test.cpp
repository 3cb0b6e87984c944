// Line editing in the built tuk on a real pseudo-terminal: editing keys,
// history in memory and across a restart, Tab completing file and command
// names, a line far longer than the terminal's own line buffer, Ctrl-C and
// Ctrl-D, and the plain reader where the terminal can do no editing.
//
// With TUK_HOST_VALGRIND set, tuk runs under valgrind's leak check, which
// turns a leak into status 99; in the sanitizer build tuk carries
// LeakSanitizer.  Every case checks the status tuk ends with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

// What a session's environment differs in.
struct session_env
{
  const char *term = "xterm"; // nullptr: TERM unset
  std::string path;           // PATH; empty: as the suite has it
  const char *preload = nullptr; // LD_PRELOAD for tuk
};

tuk::terminal_options
edit_terminal (const fixture_dir &dir, const session_env &env)
{
  tuk::terminal_options options = tuk_terminal (dir);
  // No locale: tuk's editor must cope with the C locale's.
  options.unset = { "TERM", "LANG", "LC_*" };
  if (env.term)
    options.env.push_back (std::string ("TERM=") + env.term);
  if (!env.path.empty ())
    options.env.push_back ("PATH=" + env.path);
  if (env.preload)
    {
      options.env.push_back (std::string ("LD_PRELOAD=") + env.preload);
      // A sanitized tuk insists on its runtime coming first; the
      // interposer is built without instrumentation.
      options.env.push_back ("ASAN_OPTIONS=verify_asan_link_order=0");
    }
  options.rows = 24;
  options.columns = 80;
  return options;
}

// tuk as the session leader on the slave side of a new pseudo-terminal of
// 24 lines of 80 columns.  Typing and reading interleave, so a long line
// can be typed while tuk echoes it.
struct edit_session : tuk::terminal_session
{
  explicit edit_session (const fixture_dir &dir, const session_env &env = {})
      : tuk::terminal_session (edit_terminal (dir, env))
  {
  }
};

// "exit" typed, and tuk gone with CODE.
void
leave (edit_session &t, int code)
{
  t.type ("exit\n");
  int status = t.wait_exit ();
  EXPECT_TRUE (exited (status, code))
      << "status " << status << ", terminal: " << t.seen;
}

// The suites that need the editor; tuk built without libedit has only the
// plain reader, which these cases would find wanting for the wrong reason.
class HostEdit : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
#if !TUK_HOST_LIBEDIT
    GTEST_SKIP () << "tuk was built without libedit (no line editing)";
#endif
  }

  fixture_dir dir;
};

// Keys as a user types them, and the line that then runs.
TEST_F (HostEdit, EmacsKeysEditTheLine)
{
  struct
  {
    const char *keys;
    const char *output; // what echo printed
  } const cases[] = {
    { "cho a\x01" "e\x05 b\n", "a b" },          // Ctrl-A start, Ctrl-E end
    { "echo ac\x02" "b\x06" "d\n", "abcd" },     // Ctrl-B back, Ctrl-F forward
    { "echo ac\x1b[Db\x1b[C!\n", "abc!" },       // left and right arrows
    { "echo ab\x02\x04\n", "a" },                // Ctrl-D deletes under the cursor
    { "echo abc\x7f\x7f" "z\n", "az" },          // Backspace
    { "echo one two\x17three\n", "one three" },  // Ctrl-W kills a word back
    { "echo x\x01\x0b" "echo y\n", "y" },        // Ctrl-K kills to the end
    { "echo p q\x01\x06\x06\x06\x06\x06\x06\x0b\x19\x19\n", "p q q" }, // Ctrl-Y yanks
    { "echo 1 2\x1b" "b\x1b" "b\x1b" "f!\n", "1! 2" }, // Alt-B, Alt-F words
    // UTF-8 passes through as typed; Backspace takes a character, not a
    // byte, though the environment names no character set.
    { "echo caf\xc3\xa9s\x7f\x7f" "e \xc3\xa9t\xc3\xa9\n", "cafe \xc3\xa9t\xc3\xa9" },
  };
  edit_session t (dir);
  t.wait_for (prompt);
  for (const auto &c : cases)
    {
      t.type (c.keys);
      std::string shown = t.wait_for (prompt);
      EXPECT_TRUE (ends_with (shown, std::string ("\r\n") + c.output + "\r\n" + prompt))
          << "keys [" << c.keys << "] showed [" << shown << "]";
    }
  leave (t, 0);
}

TEST_F (HostEdit, CtrlLClearsTheScreenAndKeepsTheLine)
{
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("echo kept");
  t.wait_for ("echo kept");
  t.type ("\x0c");
  // xterm's clear: home, erase the display; then the prompt and the line.
  t.wait_for ("\x1b[H\x1b[2J" + prompt + "echo kept");
  t.type ("\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\nkept\r\n" + prompt));
  leave (t, 0);
}

// Up arrow and Ctrl-P go back through the lines run so far, down arrow and
// Ctrl-N forward again.
TEST_F (HostEdit, HistoryRecallsEarlierLines)
{
  struct
  {
    const char *keys;
    const char *output;
  } const cases[] = {
    { "\x1b[A\n", "second" },
    { "\x1b[A\x1b[A\x1b[A\n", "first" },
    { "\x10\x10\x10\x0e\n", "second" },
    { "\x1bOA\n", "second" }, // the arrow in application keypad mode
  };
  for (const auto &c : cases)
    {
      fixture_dir fresh; // a history of its own
      edit_session t (fresh);
      t.wait_for (prompt);
      t.type ("echo first\n");
      t.wait_for (prompt);
      t.type ("echo second\n");
      t.wait_for (prompt);
      t.type (c.keys);
      std::string shown = t.wait_for (prompt);
      EXPECT_TRUE (ends_with (shown, std::string ("\r\n") + c.output + "\r\n" + prompt))
          << "keys [" << c.keys << "] showed [" << shown << "]";
      leave (t, 0);
    }
}

// The history is kept in ~/.tuk_history, one line an entry, without blank
// lines or a line repeating the one before; the next tuk starts with it.
TEST_F (HostEdit, HistorySurvivesARestart)
{
  {
    edit_session t (dir);
    t.wait_for (prompt);
    for (const char *line : { "echo one", "echo one", "   ", "", "echo two" })
      {
        t.type (std::string (line) + "\n");
        t.wait_for (prompt);
      }
    leave (t, 0);
  }
  std::string file = dir.home + "/.tuk_history";
  EXPECT_EQ (read_file (file), "echo one\necho two\nexit\n");
  struct stat st;
  ASSERT_EQ (stat (file.c_str (), &st), 0);
  EXPECT_EQ (st.st_mode & 0777, 0600u) << "history is private";

  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("\x1b[A\x1b[A\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\ntwo\r\n" + prompt)) << t.seen;
  leave (t, 0);
  EXPECT_EQ (read_file (file), "echo one\necho two\nexit\necho two\nexit\n");
}

// A file grown past the limit (every shell appends to it) is cut back to
// its newest 1,000 entries, and those are what the arrows reach.
TEST_F (HostEdit, HistoryFileIsCutToTheNewestThousand)
{
  std::string file = dir.home + "/.tuk_history";
  std::string text;
  for (int i = 1; i <= 1500; i++)
    text += "echo " + std::to_string (i) + "\n";
  write_file (file, text, 0600);
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("\x1b[A\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\n1500\r\n" + prompt));
  // 1,001 steps back from the newest stop at the oldest kept: 501.
  t.type (std::string (1100, '\x10') + "\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\n501\r\n" + prompt));
  leave (t, 0);
  std::string expected;
  for (int i = 501; i <= 1500; i++)
    expected += "echo " + std::to_string (i) + "\n";
  // "echo 1500" repeats the newest entry and is not added again.
  EXPECT_EQ (read_file (file), expected + "echo 501\nexit\n");
}

// Only the interactive shell keeps a history.
TEST (HostEditPlain, NoHistoryFromALineOrAScript)
{
  fixture_dir dir;
  write_file (dir.file ("script"), "echo from-script\n");
  EXPECT_TRUE (run_line (dir, "echo from-c").exited (0));
  EXPECT_TRUE (run_tuk (dir, { "script" }).exited (0));
  std::string lines = "echo from-stdin\n";
  EXPECT_TRUE (run_tuk (dir, {}, &lines).exited (0));
  EXPECT_FALSE (file_exists (dir.home + "/.tuk_history"));
}

// Tab after a word: file names through glob (the word and *), the ~ kept
// as typed, a name with blanks quoted, a directory ending in / and waiting
// for more; in command position the built-ins and programs on PATH.
TEST_F (HostEdit, TabCompletesAUniqueName)
{
  std::string bin = dir.home + "/bin";
  mkdir (bin.c_str (), 0755);
  write_file (bin + "/tukonly", "#!/bin/sh\necho ran tukonly \"$@\"\n", 0755);
  write_file (dir.file ("gl*"), "");
  write_file (dir.file ("glue"), "");
  write_file (dir.file ("do$l"), "");
  struct
  {
    const char *keys;
    std::string output;
  } const cases[] = {
    { "echo notes\t\n", "notes.txt" },
    { "printf '[%s]\\n' sp\t\n", "[sp ace.txt]" },
    { "echo su\tx\t\n", "sub/x.c" },
    { "echo ~/do\tn1\n", dir.home + "/docs/n1" },
    { "cat < notes\t\n", "notes" },
    { "tukon\t\n", "ran tukonly" },
    { "echo a | tukon\tz\n", "ran tukonly z" },
    { "< in tukon\t\n", "ran tukonly" },
    { "ech\tbuilt-in\n", "built-in" },
    // Characters the shell or the plug-in would read otherwise come back
    // escaped, and what was typed quoted is no pattern.
    { "printf '[%s]\\n' 'gl*\t\n", "[gl*]" },
    { "printf '[%s]\\n' do\t\n", "[do$l]" },
  };
  edit_session t (dir, { "xterm", bin + ":/usr/bin:/bin" });
  t.wait_for (prompt);
  for (const auto &c : cases)
    {
      t.type (c.keys);
      std::string shown = t.wait_for (prompt);
      EXPECT_TRUE (ends_with (shown, "\r\n" + c.output + "\r\n" + prompt))
          << "keys [" << c.keys << "] showed [" << shown << "]";
    }
  leave (t, 0);
}

// Several matches: what they share is filled in and they are listed under
// the line in columns, down first, directories with /; the prompt and the
// line come back below.  No match at all rings the bell.
TEST_F (HostEdit, TabListsSeveralNames)
{
  std::string bin = dir.home + "/bin";
  mkdir (bin.c_str (), 0755);
  write_file (bin + "/tukcmd-one", "#!/bin/sh\necho one\n", 0755);
  write_file (bin + "/tukcmd-two", "#!/bin/sh\necho two\n", 0755);
  write_file (bin + "/tukcmd-data", "not a program\n", 0644);
  mkdir ((bin + "/tukcmd-dir").c_str (), 0755);
  edit_session t (dir, { "xterm", bin + ":/usr/bin:/bin" });
  t.wait_for (prompt);

  t.type ("echo \t");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "\r\na.c         home/       notes.txt   sp ace.txt"
                          "\r\nb.c         in          notexec     sub/\r\n"
                              + prompt));
  t.type ("\x15");

  t.type ("echo ~/docs/\t");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\nn1  n2\r\n" + prompt));
  t.type ("2\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\n" + dir.home + "/docs/n2\r\n" + prompt));

  // Only programs: neither the file without an execute bit nor the
  // directory.  The shared "tukcmd-" is filled in.
  t.type ("tukc\t");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\ntukcmd-one  tukcmd-two\r\n" + prompt));
  t.type ("two\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\ntwo\r\n" + prompt));

  // Columns are counted in characters, not bytes, and what the names
  // share ends where a character does.
  mkdir (dir.file ("wide").c_str (), 0755);
  write_file (dir.file ("wide/\xc3\xa9"), "");
  write_file (dir.file ("wide/\xc3\xbc\xc3\xbc\xc3\xbc"), "");
  t.type ("echo wide/\t");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "\r\n\xc3\xa9    \xc3\xbc\xc3\xbc\xc3\xbc\r\n" + prompt));
  t.type ("\xc3\xbc\xc3\xbc\xc3\xbc\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "\r\nwide/\xc3\xbc\xc3\xbc\xc3\xbc\r\n" + prompt));

  t.type ("echo nomatch\t");
  t.wait_for ("\a");
  t.type ("\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\nnomatch\r\n" + prompt));
  leave (t, 0);
}

// A listing longer than the window waits for a yes: n, y, and Ctrl-C at
// the question.
TEST_F (HostEdit, MoreThanAScreenfulAsksFirst)
{
  std::string bin = dir.home + "/bin";
  mkdir (bin.c_str (), 0755);
  for (int i = 100; i < 250; i++)
    write_file (bin + "/tukmany-" + std::to_string (i), "#!/bin/sh\n", 0755);
  edit_session t (dir, { "xterm", bin + ":/usr/bin:/bin" });
  t.wait_for (prompt);
  const std::string question = "\r\nDisplay all 150 possibilities? (y or n)";
  t.type ("tukm\t");
  t.wait_for (question);
  t.type ("n");
  EXPECT_EQ (t.wait_for (prompt), "\r\n" + prompt);
  t.type ("\t");
  t.wait_for (question);
  t.type ("y");
  std::string listing = t.wait_for (prompt);
  // 150 names of 11 columns, 6 to a line: 25 lines, down first.
  EXPECT_EQ (listing.substr (0, 2 + 13 * 5 + 11 + 2),
             "\r\ntukmany-100  tukmany-125  tukmany-150  tukmany-175  "
             "tukmany-200  tukmany-225\r\n");
  EXPECT_TRUE (ends_with (listing, "tukmany-249\r\n" + prompt));
  t.type ("\t");
  t.wait_for (question);
  t.type ("\x03");
  EXPECT_EQ (t.wait_for (prompt), "^C\r\n" + prompt);
  t.type ("exit\n");
  int status = t.wait_exit ();
  EXPECT_TRUE (exited (status, 130)) << t.seen;
}

// The listing follows the window's width as it is now.
TEST_F (HostEdit, ListingFollowsAResizedWindow)
{
  edit_session t (dir);
  t.wait_for (prompt);
  t.resize (24, 30);
  t.type ("echo \t");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "\r\na.c         notes.txt"
                          "\r\nb.c         notexec"
                          "\r\nhome/       sp ace.txt"
                          "\r\nin          sub/\r\n"
                              + prompt));
  t.type ("\x15");
  leave (t, 0);
}

// Pasted at once, a line longer than the terminal's own line buffer
// (4,095 bytes) runs whole.
TEST_F (HostEdit, ATenThousandByteLineRunsWhole)
{
  std::string word (10000, 'w');
  for (size_t i = 0; i < word.size (); i += 100)
    word[i] = (char)('a' + (i / 100) % 26); // a cut or a repeat shows
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("echo " + word + " > long.txt\n");
  t.wait_for ("\r\n" + prompt);
  std::string got = read_file (dir.file ("long.txt"));
  EXPECT_TRUE (got == word + "\n")
      << got.size () << " bytes written; the terminal ended ["
      << t.seen.substr (t.seen.size () - std::min<size_t> (t.seen.size (), 300))
      << "]";
  leave (t, 0);
}

// Ctrl-C drops the line being edited, shown as the terminal shows the key,
// sets the status to 130 and puts nothing in the history.
TEST_F (HostEdit, CtrlCDropsTheLine)
{
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("echo dropped");
  t.wait_for ("dropped");
  t.type ("\x03");
  EXPECT_EQ (t.wait_for (prompt), "^C\r\n" + prompt);
  t.type ("\x1b[A");
  t.wait_for ("\a"); // nothing to go back to
  t.type ("echo kept\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "\r\nkept\r\n" + prompt));
  t.type ("echo again\x03");
  t.wait_for ("^C\r\n" + prompt);
  t.type ("exit\n");
  int status = t.wait_exit ();
  EXPECT_TRUE (exited (status, 130)) << t.seen;
  EXPECT_EQ (read_file (dir.home + "/.tuk_history"), "echo kept\nexit\n");
}

// Ctrl-D leaves only on an empty line, with the last status.
TEST_F (HostEdit, CtrlDOnAnEmptyLineLeaves)
{
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("sh -c 'exit 3'\n");
  t.wait_for (prompt);
  t.type ("echo x\x04\x04");
  t.wait_for ("\a");
  t.type ("\x15\x04");
  int status = t.wait_exit ();
  EXPECT_TRUE (exited (status, 3)) << t.seen;
}

// The editor has the terminal only while a line is typed: a program sees
// the terminal's own modes.
TEST_F (HostEdit, ProgramsRunWithTheTerminalsOwnModes)
{
  write_file (dir.file ("modes.sh"),
              "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig|opost)$'\n");
  edit_session t (dir);
  t.wait_for (prompt);
  t.type ("sh modes.sh\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "\r\nopost\r\nisig\r\nicanon\r\necho\r\n" + prompt))
      << t.seen;
  leave (t, 0);
}

// Where the terminal can do no editing (TERM unset, dumb, or a type the
// terminal database does not know), or libedit cannot be opened (not
// installed where tuk runs), tuk reads plain lines, saying nothing: an
// arrow key is part of the line.  The lines still go to the history.
TEST (HostEditPlain, DumbOrNoTerminalReadsPlainLines)
{
  struct
  {
    const char *term;
    const char *preload;
  } const cases[] = {
    { "dumb", nullptr },
    { nullptr, nullptr },
    { "no-such-terminal", nullptr },
    { "xterm", TUK_NO_LIBEDIT_PATH },
  };
  for (const auto &c : cases)
    {
      fixture_dir dir;
      edit_session t (dir, { c.term, "", c.preload });
      t.wait_for (prompt);
      t.type ("echo first\n");
      t.wait_for (prompt);
      t.type ("\x1b[A\n");
      EXPECT_TRUE (ends_with (t.wait_for (prompt),
                              "tuk: \x1b[A: command not found\r\n" + prompt))
          << (c.term ? c.term : "no TERM") << (c.preload ? ", no libedit" : "")
          << ": " << t.seen;
      EXPECT_EQ (t.seen.find ("terminal"), std::string::npos) << t.seen;
      leave (t, 127);
      // The history is the shell's, not the editor's: kept all the same.
      EXPECT_EQ (read_file (dir.home + "/.tuk_history"),
                 "echo first\n\x1b[A\nexit\n");
    }
}

} // namespace
} // namespace hosttest
