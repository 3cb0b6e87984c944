// Tab completion in the built tuk on a real pseudo-terminal, with names
// that hold the shell's own syntax: a newline, control bytes, escape
// sequences, bytes that are no character.  What completion inserts must
// read back as the one name, and what a listing shows must be text.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

tuk::terminal_options
complete_terminal (const fixture_dir &dir)
{
  tuk::terminal_options options = tuk_terminal (dir);
  options.unset = { "TERM", "LANG", "LC_*" };
  options.env.push_back ("TERM=xterm");
  options.env.push_back ("PATH=/usr/bin:/bin");
  options.rows = 24;
  options.columns = 80;
  return options;
}

class HostComplete : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
#if !TUK_HOST_LIBEDIT
    GTEST_SKIP () << "tuk was built without libedit (no completion)";
#endif
  }

  fixture_dir dir;
};

struct hostile_name
{
  const char *what;
  std::string name;     // made in a directory of its own, "t/"
  // What the terminal shows of Tab's work after "t/" was typed: a word
  // quoted as a whole is drawn anew, an escaped one only from the cursor.
  std::string inserted;
};

const hostile_name hostile_names[] = {
  // Unescaped, the newline would end the line and run "id".
  { "a newline", "zz\nid", "$'t/zz\\nid' " },
  { "a tab", "a\tb", "$'t/a\\tb' " },
  { "an escape sequence", "x\x1b[2J" "y", "$'t/x\\x1b[2Jy' " },
  { "a quote and a backslash beside a control byte", "q'\\\x01", "$'t/q\\'\\\\\\x01' " },
  { "a byte that is no character", "bad\xff", "$'t/bad\\xff' " },
  { "a character cut short", "cut\xc3", "$'t/cut\\xc3' " },
  { "a hex digit after an escape", "\x01" "a", "$'t/\\x01a' " },
  { "a valid character stays as it is", "caf\xc3\xa9", "caf\xc3\xa9 " },
  { "blanks and pattern characters are escaped", "a b*", "a\\ b\\* " },
};

void
PrintTo (const hostile_name &n, std::ostream *os)
{
  *os << n.what;
}

class HostCompleteHostile
    : public HostComplete,
      public ::testing::WithParamInterface<hostile_name>
{
};

// The one match goes on the line quoted, and the line runs with it as one
// word; nothing after a newline in the name runs.
TEST_P (HostCompleteHostile, InsertedQuoted)
{
  const hostile_name &n = GetParam ();
  mkdir (dir.file ("t").c_str (), 0755);
  write_file (dir.file ("t/" + n.name), "");
  tuk::terminal_session t (complete_terminal (dir));
  t.wait_for (prompt);
  t.type ("printf '[%s]\\n' t/\t");
  t.wait_for (n.inserted);
  t.type ("\n");
  std::string shown = t.wait_for (prompt);
  EXPECT_EQ (shown.find ("uid="), std::string::npos) << shown;
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

INSTANTIATE_TEST_SUITE_P (Names, HostCompleteHostile,
                          ::testing::ValuesIn (hostile_names),
                          [] (const auto &p) {
                            return tuk::case_name (p.param.what);
                          });

// Several matches are listed as completion would write them: a name can
// neither set the window's title, nor clear the screen, nor break a line.
TEST_F (HostComplete, ListingsShowControlBytesEscaped)
{
  mkdir (dir.file ("t").c_str (), 0755);
  write_file (dir.file ("t/title\x1b]0;owned\x07"), "");
  write_file (dir.file ("t/clear\x1b[2J"), "");
  write_file (dir.file ("t/two\nlines"), "");
  tuk::terminal_session t (complete_terminal (dir));
  t.wait_for (prompt);
  t.type ("echo t/\t");
  std::string listing = t.wait_for (prompt);
  EXPECT_NE (listing.find ("$'clear\\x1b[2J'"), std::string::npos) << listing;
  EXPECT_NE (listing.find ("$'title\\x1b]0;owned\\x07'"), std::string::npos)
      << listing;
  EXPECT_NE (listing.find ("$'two\\nlines'"), std::string::npos) << listing;
  EXPECT_EQ (listing.find ("\x1b]0;"), std::string::npos);
  EXPECT_EQ (listing.find ("\x1b[2J"), std::string::npos);
  t.type ("\x15" "exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// What several names share is inserted quoted too, and a second Tab reads
// the quoted word back: the $'...' the first one wrote is taken apart.
TEST_F (HostComplete, ASharedPrefixQuotedCompletesFurther)
{
  mkdir (dir.file ("t").c_str (), 0755);
  write_file (dir.file ("t/new\nline-one"), "");
  write_file (dir.file ("t/new\nline-two"), "");
  tuk::terminal_session t (complete_terminal (dir));
  t.wait_for (prompt);
  t.type ("echo t/\t");
  t.wait_for ("$'t/new\\nline-'");
  // Typed after the closing quote, the "o" joins the word; the word is
  // drawn anew from where the two differ.
  t.type ("o\t");
  t.wait_for ("one' ");
  t.type ("\x15" "exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}


// What else a word completes to: a parameter's name after $ (and ${), a
// user's name after ~, only directories after cd, and in command position
// the shell's aliases and functions beside built-ins and programs, those
// of the PATH assigned at the prompt.
TEST_F (HostComplete, NamesOfTheShellAndTheSystem)
{
  // After cd only the directory matches; elsewhere the file would too.
  mkdir (dir.file ("cdonly").c_str (), 0755);
  write_file (dir.file ("cdonly-file"), "");
  mkdir (dir.file ("later").c_str (), 0755);
  write_file (dir.file ("later/tuklater_x"), "#!/bin/sh\necho from later\n", 0755);
  struct passwd *root = getpwuid (0);
  ASSERT_NE (root, nullptr);
  std::string root_name = root->pw_name;
  struct
  {
    std::string keys;
    std::string output;
  } const cases[] = {
    { "echo $TUKVAR_O\t\n", "one" },
    { "echo ${TUKVAR_O\t\n", "one" },
    { "echo a$TUKVAR_O\t\n", "aone" },
    { "echo '$TUKVAR_O\t'\n", "$TUKVAR_O" },
    { "echo ~" + root_name.substr (0, root_name.size () - 1) + "\t\n",
      std::string (root->pw_dir) + "/" },
    { "cd cdon\t\n", "" },
    { "pwd\n", dir.path + "/cdonly" },
    { "cd ..\n", "" },
    { "tukalias_\t\n", "aliased" },
    { "tukfunc_\t\n", "from a function" },
    // A command word wherever one starts: after ; && | ( and a reserved
    // word, and inside $( and backquotes.
    { "true; tukalias_\t\n", "aliased" },
    { "true && tukfunc_\t\n", "from a function" },
    { "if true; then tukalias_\t; fi\n", "aliased" },
    { "echo $(tukfunc_\t)\n", "from a function" },
    { "echo `tukfunc_\t`\n", "from a function" },
    { "tuklater_\t\n", "from later" },
  };
  tuk::terminal_session t (complete_terminal (dir));
  t.wait_for (prompt);
  for (const char *setup :
       { "TUKVAR_ONE=one TUKVAR_TWO=two\n", "alias tukalias_x='echo aliased'\n",
         "tukfunc_y () { echo from a function; }\n",
         "PATH=$PWD/later:$PATH\n" })
    {
      t.type (setup);
      t.wait_for (prompt);
    }
  for (const auto &c : cases)
    {
      t.type (c.keys);
      std::string shown = t.wait_for (prompt);
      EXPECT_TRUE (ends_with (shown, "\r\n" + c.output + (c.output.empty () ? "" : "\r\n") + prompt))
          << "keys [" << c.keys << "] showed [" << shown << "]";
    }
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

} // namespace
} // namespace hosttest
