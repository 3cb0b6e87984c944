// The plug-in's expansion of a word against bash's pathname expansion of the
// same word (bash 5 with its default globbing options, LC_ALL=C), in a
// fixture tree of hard names.  Every difference fails, except those listed
// case by case below, which are checked to be exactly what they say.
//
// A word reaches bash as a user would type it so that bash's pattern is
// the plug-in's: a backslash escape stays a backslash escape, and every
// character that the shell itself would act on (blanks, quotes, braces,
// `$`, a leading `#`, ...) is escaped, which in a pattern means the
// character itself.  A raw newline goes in as $'\n'.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "object.h"
#include "records.h"
#include <tuk/tuk-plugin.h>

namespace diffbash
{

using tuk::words;

std::string fixture;

// ---- The plug-in's side -----------------------------------------------------

// The words that the hook makes of the command `x WORD`.
words
plugin_words (const std::string &word)
{
  return tuk::expand_word (word);
}

// ---- bash's side ------------------------------------------------------------

std::string
bash_source (const std::string &word)
{
  std::string out;
  for (size_t i = 0; i < word.size (); i++)
    {
      char ch = word[i];
      if (ch == '\\' && i + 1 < word.size ())
        {
          // An escaped newline would be a line continuation to bash.
          if (word[++i] == '\n')
            out += "$'\\n'";
          else
            out += std::string ("\\") + word[i];
        }
      else if (ch == '\n')
        out += "$'\\n'";
      else if (strchr (" \t;&|<>()$`\"'{}#", ch) != nullptr)
        out += std::string ("\\") + ch;
      else
        out += ch;
    }
  return out;
}

// What bash makes of WORD, run in the fixture with the environment pinned.
words
bash_words (const std::string &word)
{
  std::string script = "printf '%s\\0' " + bash_source (word);
  tuk::child_result r = tuk::run_in_child ([&script] {
    if (chdir (fixture.c_str ()) != 0)
      _exit (126);
    const char *argv[] = { "bash", "--norc", "--noprofile", "-c", script.c_str (), nullptr };
    std::string home = "HOME=" + fixture + "/home";
    const char *envp[] = { "LC_ALL=C", "PATH=/usr/bin:/bin", home.c_str (), nullptr };
    execve ("/bin/bash", const_cast<char **> (argv), const_cast<char **> (envp));
    _exit (127);
  });
  words w;
  if (!r.exited (0) || !r.err.empty ())
    {
      ADD_FAILURE () << "bash on " << script << ": " << r.describe ();
      return w;
    }
  size_t start = 0;
  for (size_t nul; (nul = r.out.find ('\0', start)) != std::string::npos; start = nul + 1)
    w.push_back (r.out.substr (start, nul - start));
  return w;
}

// ---- The documented differences ---------------------------------------------

// What the plug-in gives, derived from what bash gives, where the two differ
// on purpose or by the nature of glob(3).
enum class differs
{
  no,
  // "~t*": no user is called "t*".  bash then takes the word literally and
  // matches "~tilde"; glob, given GLOB_TILDE, treats the whole word as a
  // user's directory that it cannot find, matches nothing and hands the
  // word back.
  unknown_user_matches_nothing,
  // "~\\": glob, given GLOB_TILDE, takes the tilde alone as the home
  // directory and keeps the backslash behind it; for bash a quoted
  // character in the tilde prefix means no tilde expansion at all.
  tilde_then_backslash,
};

struct diff_case
{
  const char *what;
  std::string word;
  differs how = differs::no;
};

const diff_case cases[] = {
  // Plain stars and question marks.
  { "star", "*" },
  { "double star is one star", "**" },
  { "suffix", "*.c" },
  { "one character", "?.c" },
  { "several stars", "*a*c*" },
  { "no match", "*.none" },
  // Bracket expressions and classes.
  { "bracket", "[ab].c" },
  { "bracket negated with bang", "[!a].c" },
  { "bracket negated with caret", "[^a].c" },
  { "range", "[a-c].c" },
  { "reversed range matches nothing", "[z-a]*" },
  { "class upper", "[[:upper:]].c" },
  { "class alpha", "[[:alpha:]]*" },
  { "class space", "[[:space:]]*" },
  { "class digit inside", "*[[:digit:]]*" },
  { "class punct", "[[:punct:]]*" },
  { "class and range", "[[:digit:]a-b]*" },
  { "closing bracket first", "[]ab]*" },
  { "bracket holding an open bracket", "[[]*" },
  { "bracket holding a star", "[*]" },
  { "bracket holding a question mark", "[?]*" },
  { "suffix set", "*.[ch]" },
  { "unterminated bracket", "*[" },
  { "lone open bracket", "[" },
  { "bracket cannot match a leading dot", "[.]*" },
  // Escapes.
  { "escaped star", "\\*" },
  { "escaped question mark", "\\?" },
  { "escaped brackets", "\\[ab\\]" },
  { "escaped blank", "a\\ b" },
  { "escaped backslash inside", "*\\\\*" },
  { "escaped letter", "\\a.c" },
  { "escaped star with no match", "\\*.none" },
  { "escaped star with no match in a directory", "dir/\\*.none" },
  { "escaped star naming a file", "star\\*x" },
  { "escaped star naming nothing", "star\\*none" },
  { "escaped question mark naming a file", "\\q\\?x" },
  { "escaped backslash naming a file", "back\\\\slash" },
  { "escaped backslash naming nothing", "a\\\\b" },
  { "every character escaped, naming nothing", "\\n\\o\\n\\e" },
  { "a lone backslash at the end", "none\\" },
  // Hard names.
  { "blank inside", "a?b" },
  { "leading blank", " *" },
  { "newline", "new?line" },
  { "raw newline", "new\nline" },
  { "newline by star", "*line" },
  { "bytes that are not UTF-8", "*\xff*" },
  { "a two-byte letter is two characters", "caf?" },
  { "two question marks take it", "caf??" },
  { "a name that is a star", "star*" },
  { "a name with a question mark", "q?x" },
  { "braces are literal", "{a,b}" },
  { "braces in a pattern", "{*" },
  { "a name like an option", "-*" },
  // Leading dots.
  // "." and ".." are never what a pattern yields (bash 5.2's globskipdots);
  // written out they stay.
  { "hidden files", ".*" },
  { "hidden by prefix", ".h*" },
  { "hidden in a directory", "dir/.*" },
  { "hidden directories only", ".*/" },
  { "hidden in every directory", "*/.*" },
  { "only dot and dot-dot match, so nothing does", ".?" },
  { "dot-dot by a bracket", ".[.]" },
  { "a literal dot-dot on the way", "dir/../*.c" },
  { "a literal dot-dot at the end", "*/.." },
  { "a literal dot at the end", "d*/." },
  { "star skips hidden in a directory", "dir/*" },
  // Across directories.
  { "directories only", "*/" },
  { "into every directory", "*/*.c" },
  { "two levels", "d*/s*/*" },
  { "three stars in a row of levels", "*/*/*" },
  { "dot slash", "./*.c" },
  { "double slash", "dir//*.c" },
  { "no such directory", "nodir/*" },
  { "two leading slashes, nothing named", "//no-such-tuk" },
  { "two leading slashes and a star, nothing named", "//*.none" },
  // Symbolic links.
  { "a loop", "loop" },
  { "into a loop", "loop/*" },
  { "names through links", "l*" },
  { "into a link to a directory", "linkdir/*" },
  { "a dangling link", "dangl*" },
  // Directories that an unprivileged user cannot read or enter.
  { "into a locked directory", "locked/*" },
  { "a name in a locked directory", "locked/inside" },
  { "into a directory without read", "noread/*" },
  { "a name in a directory without read", "noread/seen" },
  { "a pattern through a directory without read", "noread/s*" },
  { "into a directory listed but not searched", "listonly/*" },
  { "a pattern in a directory listed but not searched", "listonly/h?" },
  { "a name in a directory listed but not searched", "listonly/h1" },
  // Tilde.
  { "tilde", "~" },
  { "tilde slash star", "~/*" },
  { "tilde hidden", "~/.p*", },
  { "tilde with no match", "~/*.none" },
  { "tilde and a file", "~/notes" },
  { "tilde and no such file", "~/new" },
  { "tilde and no such directory", "~/new/" },
  { "tilde and a directory", "~/" },
  { "tilde user and no such file", "~root/no-such-file-tuk" },
  { "tilde no such user and a name", "~no-such-user-tuk/x" },
  { "escaped tilde naming nothing", "\\~/x" },
  { "escaped tilde naming a file", "\\~tilde" },
  { "tilde user", "~root" },
  { "tilde no such user", "~no-such-user-tuk/*" },
  { "tilde then pattern, no user", "~t*", differs::unknown_user_matches_nothing },
  { "tilde then a backslash", "~\\", differs::tilde_then_backslash },
  { "tilde not leading", "\\~*" },
  { "tilde in the middle", "a~*" },
};

void
PrintTo (const diff_case &c, std::ostream *os)
{
  *os << c.what;
}

std::string
show (const words &w)
{
  std::string s = "{";
  for (const std::string &x : w)
    {
      s += " [";
      for (unsigned char ch : x)
        if (ch == '\n')
          s += "\\n";
        else if (ch < 0x20 || ch >= 0x7f)
          {
            char buf[8];
            snprintf (buf, sizeof buf, "\\x%02x", ch);
            s += buf;
          }
        else
          s += (char)ch;
      s += "]";
    }
  return s + " }";
}

// The plug-in's words as they must be, given bash's.
words
expected_from (const diff_case &c, const words &bash)
{
  switch (c.how)
    {
    case differs::no:
      return bash;
    case differs::unknown_user_matches_nothing:
      EXPECT_NE (bash, words{ c.word }) << "bash no longer matches it";
      return { c.word };
    case differs::tilde_then_backslash:
      EXPECT_EQ (bash, words{ c.word }) << "bash now expands the tilde";
      return { getenv ("HOME") + c.word.substr (1) };
    }
  return bash;
}

// Compares every case; returns the failures as text.
std::string
compare_all ()
{
  std::string failures;
  for (const diff_case &c : cases)
    {
      if (chdir (fixture.c_str ()) != 0)
        return "cannot enter the fixture";
      words ours = plugin_words (c.word);
      words theirs = bash_words (c.word);
      words want = expected_from (c, theirs);
      if (getenv ("TUK_DIFF_SHOW") != nullptr)
        fprintf (stderr, "%-45s %s\n", c.what, show (ours).c_str ());
      if (ours != want)
        failures += std::string (c.what) + ": plug-in " + show (ours) + ", bash "
                    + show (theirs) + ", wanted " + show (want) + "\n";
    }
  return failures;
}

// ---- The fixture ------------------------------------------------------------

class DiffBash : public ::testing::Test
{
protected:
  static tuk::fixture_dir *tree;
  static std::string old_home;

  static void SetUpTestSuite ()
  {
    if (const char *h = getenv ("HOME"))
      old_home = h;
    tree = new tuk::fixture_dir (
        { "dir/sub/", "other/", "home/", "locked/", "noread/", "listonly/", "a.c", "b.c",
          "c.h", "A.c", "B.h", "a b", "a\tb", " lead", "new\nline", ".hidden",
          ".h.c", "[ab]", "[", "]x", "*", "?", "star*x", "q?x", "back\\slash",
          "\xff\xfe.bin", "caf\xc3\xa9", "~tilde", "a~b", "-n", "{a,b}", "file1",
          "dir/x.c", "dir/y.c", "dir/.z", "dir/sub/deep.c", "other/x.c",
          "home/notes", "home/.profile", "locked/inside", "noread/seen", "listonly/h1",
          "loop -> loop", "dangling -> nowhere", "linkdir -> dir" },
        "tuk-diff");
    tree->enter ();
    fixture = tree->path ();
    chmod ("locked", 0);
    chmod ("noread", 0311);
    chmod ("listonly", 0644);
    setenv ("HOME", (fixture + "/home").c_str (), 1);
  }

  static void TearDownTestSuite ()
  {
    setenv ("HOME", old_home.c_str (), 1);
    delete tree;
    tree = nullptr;
  }
};

tuk::fixture_dir *DiffBash::tree;
std::string DiffBash::old_home;

TEST_F (DiffBash, TheTableHasNoRepeatedWord)
{
  std::vector<std::string> seen;
  for (const diff_case &c : cases)
    seen.push_back (c.word);
  std::sort (seen.begin (), seen.end ());
  EXPECT_EQ (std::adjacent_find (seen.begin (), seen.end ()), seen.end ());
}

// As the user running the suite.  For root, locked and noread are
// readable, so their cases compare real matches.
TEST_F (DiffBash, SameWordsAsBash)
{
  EXPECT_EQ (compare_all (), "");
  if (geteuid () == 0)
    {
      EXPECT_EQ (plugin_words ("locked/*"), words{ "locked/inside" });
      EXPECT_EQ (plugin_words ("noread/*"), words{ "noread/seen" });
    }
}

// As a user without rights to the two directories: root reads every
// directory, so a child gives itself up to an unused uid first.
TEST_F (DiffBash, SameWordsAsBashForAnUnprivilegedUser)
{
  if (geteuid () != 0)
    GTEST_SKIP () << "the suite's user already lacks those rights, see SameWordsAsBash";
  uid_t uid = tuk::uid_without_entry ();
  tuk::child_result r = tuk::run_in_child (
      [uid] {
        if (setgid (uid) != 0 || setuid (uid) != 0)
          _exit (3);
        // The rights really are gone: nothing shows through either directory.
        if (plugin_words ("locked/*") != words{ "locked/*" }
            || plugin_words ("noread/*") != words{ "noread/*" }
            || plugin_words ("noread/seen") != words{ "noread/seen" })
          _exit (4);
        // On a stack of known size: under valgrind the main thread of a
        // process that gave up root is told its stack ends a few KiB
        // below, and the plug-in would refuse every word that makes glob
        // recurse.
        std::string failures;
        tuk::run_on_stack (size_t (8) << 20, [&failures] { failures = compare_all (); });
        fputs (failures.c_str (), stdout);
        fflush (stdout);
        _exit (failures.empty () && !::testing::Test::HasFailure () ? 0 : 5);
      },
      120);
  EXPECT_TRUE (r.exited (0)) << r.describe ();
}

// A word that matches nothing comes back as bash keeps it.  glob with
// GLOB_NOCHECK does not hand back such a word when it ends in '/' (it drops
// the trailing slashes), and it matches a file for such a word; passed on,
// `cp f nodir/` would become `cp f nodir` and make a file where the user
// asked for a directory.
TEST_F (DiffBash, NoMatchKeepsItsTrailingSlash)
{
  for (const char *word : { "a.c/", "nodir/", "*.none/", "nodir//", "\\*.none/",
                            "dir/nothing/", "~/new/" })
    {
      words bash = bash_words (word);
      EXPECT_EQ (bash.size (), 1u) << word;
      EXPECT_EQ (bash.at (0).back (), '/') << word;
      EXPECT_EQ (plugin_words (word), bash) << word;
    }
}

} // namespace diffbash
