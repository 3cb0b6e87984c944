// The interactive front's pure parts, linked from the host library: the
// prompt's backslash escapes, history expansion over a given history, and
// the command line read into options.  What they do in a running shell on
// a terminal is host_front_test's.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "front/history_expand.h"
#include "front/prompt.h"
#include "options.h"
#include "shell.h"

namespace
{

// ---- Prompt escapes ---------------------------------------------------------

tuk::prompt_facts
sample_facts ()
{
  // Fixed facts let the tests compare against literal text. The directory lies below the home so
  // that \w has something to shorten, and the three counts differ so that a mix-up between \j, \!
  // and \# shows.
  tuk::prompt_facts f;
  f.user = "ann";
  f.host = "box.example.org";
  f.pwd = "/home/ann/src/tuk";
  f.home = "/home/ann";
  f.shell_name = "tuk";
  f.version = "1.22.3";
  f.terminal = "3";
  f.jobs = 2;
  f.history = 41;
  f.command = 7;
  f.now = 1766304245; // Sun Dec 21 08:04:05 2025 UTC
  return f;
}

// Pins the time zone to UTC around each test, because the time escapes show local time and the
// expected 08:04:05 is the sample instant in UTC only. The zone found before is put back
// afterwards, so tests that run later in the same process see the environment they started with.
class PromptEscapes : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    const char *tz = getenv ("TZ");
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    saved_tz_ = tz != nullptr ? tz : "";
    // An unset TZ and an empty one mean different zones, so the empty string alone could not tell
    // TearDown which to restore.
    had_tz_ = tz != nullptr;
    setenv ("TZ", "UTC", 1);
    // Makes the C library take up the new TZ now; not every time function rereads the variable by
    // itself.
    tzset ();
  }
  void
  TearDown () override
  {
    if (had_tz_)
      setenv ("TZ", saved_tz_.c_str (), 1);
    else
      unsetenv ("TZ");
    tzset ();
  }

private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F (PromptEscapes, EachEscapeAsBashDecodesIt)
{
  // The last argument of decode_prompt is false here, so the decoded text comes back bare, without
  // the backslashes that would shield it from a later expansion. The \D rows show that its braces
  // are required: with a format inside them it goes through strftime, without them it stays as
  // typed.
  struct
  {
    const char *text, *decoded;
  } const cases[] = {
    { "\\u@\\h:\\w\\$ ", "ann@box:~/src/tuk$ " },
    { "\\H \\W", "box.example.org tuk" },
    { "[\\j|\\!|\\#]", "[2|41|7]" },
    { "\\t \\T \\A \\@", "08:04:05 08:04:05 08:04 08:04 AM" },
    { "\\d", "Sun Dec 21" },
    { "\\D{%Y-%m-%d}|\\D{%H}", "2025-12-21|08" },
    { "\\s> ", "tuk> " },
    { "\\v \\V \\l", "1.22 1.22.3 3" },
    { "a\\nb\\\\c", "a\nb\\c" },
    { "\\a\\e\\r", "\a\033\r" },
    // \[ and \] around what takes no column become the editor's marker.
    { "\\[\\e[1m\\]x\\[\\e[0m\\]", "\001\033[1m\001x\001\033[0m\001" },
    // Octal: exactly three digits, or the digits up to the end; readline's
    // \001 and \002 markers are the editor's one marker.
    { "\\101\\060", "A0" },
    { "\\001x\\002", "\001x\001" },
    { "a\\01x", "a\\01x" },
    { "end\\7", "end\a" },
    // Not an escape: the backslash stays for the expansion after.
    { "\\q \\\" \\D", "\\q \\\" \\D" },
    { "trailing\\", "trailing\\" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (tuk::decode_prompt (c.text, sample_facts (), false), c.decoded)
        << c.text;
}

TEST_F (PromptEscapes, DirectoriesWithAndWithoutHome)
{
  struct
  {
    // The working directory and home that go in, then what \w and \W must give. \W is the last
    // component alone, except that the home itself shows as ~ and the root as /.
    const char *pwd, *home, *w, *W;
  } const cases[] = {
    { "/home/ann", "/home/ann", "~", "~" },
    { "/home/ann/x", "/home/ann", "~/x", "x" },
    { "/home/anna", "/home/ann", "/home/anna", "anna" }, // no ~ mid-name
    { "/", "/home/ann", "/", "/" },
    { "/usr/bin", "/", "/usr/bin", "bin" }, // HOME=/ gives no ~
    { "/usr/bin", "", "/usr/bin", "bin" },
  };
  for (const auto &c : cases)
    {
      tuk::prompt_facts f = sample_facts ();
      f.pwd = c.pwd;
      f.home = c.home;
      EXPECT_EQ (tuk::decode_prompt ("\\w", f, false), c.w) << c.pwd;
      EXPECT_EQ (tuk::decode_prompt ("\\W", f, false), c.W) << c.pwd;
    }
}

TEST_F (PromptEscapes, RootAndQuotingForTheExpansion)
{
  tuk::prompt_facts f = sample_facts ();
  f.root = true;
  EXPECT_EQ (tuk::decode_prompt ("\\$ ", f, false), "# ");
  // What an escape gives is never expanded after: a directory named $HOME
  // or `x` shows as it is.
  f.root = false;
  // Holds the four characters that are special inside double quotes: dollar, backquote, double
  // quote and backslash.
  f.pwd = "/tmp/$HOME/`x`\"\\";
  EXPECT_EQ (tuk::decode_prompt ("\\w\\$\\\\", f, true),
             "/tmp/\\$HOME/\\`x\\`\\\"\\\\\\$\\\\");
}

TEST_F (PromptEscapes, ExpandedWithTheShellsVariables)
{
  // Here the whole path runs: prompt_text takes PS1 from the shell's variables, decodes the
  // escapes and then expands the result, so $v and $? are seen with the values set below. The
  // quotes in the second row stay, since a prompt is expanded as if inside double quotes.
  tuk::shell sh;
  sh.vars.set ("HOME", "/home/ann");
  sh.vars.set ("PWD", "/home/ann/x");
  sh.vars.set ("v", "value");
  sh.run.status = 3;
  struct
  {
    const char *ps1, *shown;
  } const cases[] = {
    { "[$v] ", "[value] " },
    { "${v}|$?|\\W|'q'|\"d\"", "value|3|x|'q'|\"d\"" },
    { "\\w ${v", "~/x ${v" }, // does not parse: shown as decoded
    { "\\$HOME", "$HOME" },
  };
  for (const auto &c : cases)
    {
      sh.vars.set ("PS1", c.ps1);
      std::string shown = tuk::prompt_text (&sh, tuk::prompt_kind::primary);
      // \$ gives # for root, so this one row depends on who runs the test. For others it gives a
      // dollar that is shielded from the expansion, which is why $HOME appears literally instead
      // of the directory.
      if (std::string (c.ps1) == "\\$HOME" && tuk::current_prompt_facts (&sh).root)
        EXPECT_EQ (shown, "#HOME");
      else
        EXPECT_EQ (shown, c.shown) << c.ps1;
    }
  // Unset and empty differ: an unset variable falls back to the built-in prompt, while the empty
  // PS2 set further down is honoured and shows nothing.
  sh.vars.unset ("PS1");
  EXPECT_EQ (tuk::prompt_text (&sh, tuk::prompt_kind::primary), "tuk> ");
  EXPECT_EQ (tuk::prompt_text (&sh, tuk::prompt_kind::continuation), "> ");
  EXPECT_EQ (tuk::prompt_text (&sh, tuk::prompt_kind::trace), "+ ");
  sh.vars.set ("PS2", "");
  EXPECT_EQ (tuk::prompt_text (&sh, tuk::prompt_kind::continuation), "");
}

// ---- History expansion -------------------------------------------------------

const std::vector<std::string> history = {
  "ls -l /etc/passwd",             // 1
  "echo one two three",            // 2
  "grep -c x a.c | sort > out.txt", // 3
  "cp src/main.c /tmp/bk/main.c",   // 4
  "echo 'a b' \"c d\" e",            // 5
};

// One line to expand against the five-entry history above. The flags default to false, so only
// rows for errors or for :p name them.
struct expansion_case
{
  const char *line;
  const char *expanded; // for an error: the message
  bool error = false;
  // Set by the :p modifier: the line is still expanded, but is meant to be shown and not run.
  bool print_only = false;
};

TEST (HistoryExpansion, EventsDesignatorsAndModifiers)
{
  // Relative events count back from the line being typed, which would be number 6, so !-2 is entry
  // 4. A prefix finds the latest match: !echo takes entry 5, not 2. Among the ranges, 1- stops
  // before the last word while 2* includes it. Words keep their quotes, so in !5:1:q the quotes of
  // 'a b' are themselves quoted, each becoming '\''. In \!! the backslash shields the first mark,
  // and the second stays because a space follows it.
  const expansion_case cases[] = {
    // Events.
    { "!!", "echo 'a b' \"c d\" e" },
    { "!1", "ls -l /etc/passwd" },
    { "!-2", "cp src/main.c /tmp/bk/main.c" },
    { "!gr", "grep -c x a.c | sort > out.txt" },
    { "!echo", "echo 'a b' \"c d\" e" },
    { "!?two?", "echo one two three" },
    { "!?passwd", "ls -l /etc/passwd" },
    { "x !! y", "x echo 'a b' \"c d\" e y" },
    // Word designators, with and without the ':'.
    { "echo !$", "echo e" },
    { "echo !^", "echo 'a b'" },
    { "echo !*", "echo 'a b' \"c d\" e" },
    { "echo !:2", "echo \"c d\"" },
    { "!2:0-1", "echo one" },
    { "!2:1-", "one two" },
    { "!2:-2", "echo one two" },
    { "!2:2*", "two three" },
    { "!3:$", "out.txt" },
    { "!3:3-4", "a.c |" },
    { "!ls:$", "/etc/passwd" },
    { "!ls$", "/etc/passwd" },
    { "echo !?two?%", "echo two" },
    // Modifiers.
    { "!4:2:h", "/tmp/bk" },
    { "!4:$:t", "main.c" },
    { "!4:$:r", "/tmp/bk/main" },
    { "!4:$:e", ".c" },
    { "!4:s/main/lib/", "cp src/lib.c /tmp/bk/main.c" },
    { "!4:gs/main/lib/", "cp src/lib.c /tmp/bk/lib.c" },
    { "!4:s/main/&2/", "cp src/main2.c /tmp/bk/main.c" },
    { "!!:p", "echo 'a b' \"c d\" e", false, true },
    { "!2:q", "'echo one two three'" },
    { "!2:x", "'echo' 'one' 'two' 'three'" },
    { "!5:1:q", "''\\''a b'\\'''" },
    // Quick substitution, the trailing ^ optional.
    { "^b^B^", "echo 'a B' \"c d\" e" },
    { "^e^E", "Echo 'a b' \"c d\" e" },
    { "^'a b'^z^ more", "echo z \"c d\" e more" },
    // What stays as it is.
    { "echo '!!' \\!! x", "echo '!!' \\!! x" },
    { "echo a! ! != !( !", "echo a! ! != !( !" },
    { "echo $! ${!v}", "echo $! ${!v}" },
    { "echo \"hi!\" \"!!\"", "echo \"hi!\" \"echo 'a b' \"c d\" e\"" },
    // Errors: the whole line stays, with bash's words.
    { "echo !xyz", "!xyz: event not found", true },
    { "!xyz:1", "!xyz: event not found", true },
    { "!?nothing?", "!?nothing?: event not found", true },
    { "!99", "!99: event not found", true },
    { "!-9", "!-9: event not found", true },
    { "!1:5", ":5: bad word specifier", true },
    { "!1:3-1", ":3-1: bad word specifier", true },
    { "!!:s/zz/y/", ":s/zz/y/: substitution failed", true },
    { "^zz^y", ":s^zz^y: substitution failed", true },
    { "^zz^y^", ":s^zz^y^: substitution failed", true },
    { "!!:&", ":&: no previous substitution", true },
  };
  for (const auto &c : cases)
    {
      // The 1 is the number of the oldest entry in the vector.
      tuk::history_expansion h = tuk::expand_history (c.line, history, 1);
      if (c.error)
        {
          EXPECT_EQ (h.error, c.expanded) << c.line;
          // A failed expansion hands back the line as typed, with nothing half replaced, even when
          // the error comes from a late modifier.
          EXPECT_EQ (h.line, c.line) << c.line;
          EXPECT_FALSE (h.changed) << c.line;
          continue;
        }
      EXPECT_EQ (h.error, "") << c.line;
      EXPECT_EQ (h.line, c.expanded) << c.line;
      // The expected flag is worked out from the texts, which works as long as no row expands to
      // exactly what was typed.
      EXPECT_EQ (h.changed, std::string (c.line) != c.expanded) << c.line;
      EXPECT_EQ (h.print_only, c.print_only) << c.line;
    }
}

TEST (HistoryExpansion, NumbersCountFromTheFirstEntryKept)
{
  // The oldest entries gone (HISTSIZE): !N still means entry number N.
  std::vector<std::string> kept = { "echo 10", "echo 11" };
  // With the first entry numbered 10, !11 is index 1. Number 9 falls before the first entry and
  // must be an error, not an index below zero.
  EXPECT_EQ (tuk::expand_history ("!11", kept, 10).line, "echo 11");
  EXPECT_EQ (tuk::expand_history ("!10", kept, 10).line, "echo 10");
  EXPECT_EQ (tuk::expand_history ("!9", kept, 10).error, "!9: event not found");
  // With no history at all, every form that refers to the previous command has to fail, and the
  // quick substitution names just its ^ in the message.
  EXPECT_EQ (tuk::expand_history ("!!", {}, 1).error, "!!: event not found");
  EXPECT_EQ (tuk::expand_history ("!$", {}, 1).error, "!$: event not found");
  EXPECT_EQ (tuk::expand_history ("^a^b", {}, 1).error, "^: event not found");
  // Far past any history, the number does not wrap around to an entry.
  EXPECT_EQ (tuk::expand_history ("!99999999999999999999999", kept, 10).error,
             "!99999999999999999999999: event not found");
}

// A command over several lines: a quote one line leaves open holds on the
// next, as bash reads it.
TEST (HistoryExpansion, QuotesLeftOpenByTheLineBefore)
{
  struct
  {
    // Matched by index: expanded[i] is what lines[i] must become, given the lines before it. In
    // the third case the single quote is an ordinary character inside the open double quotes, so
    // !! still expands on the next line. In the fourth, a leading ^ inside open single quotes
    // starts no substitution.
    std::vector<const char *> lines, expanded;
  } const cases[] = {
    { { "echo 'a", "!!'", "!!" }, { "echo 'a", "!!'", "echo 10" } },
    { { "echo \"b", "!!\"" }, { "echo \"b", "echo 10\"" } },
    { { "echo \"'", "!! '\" !!" }, { "echo \"'", "echo 10 '\" echo 10" } },
    { { "echo 'x", "^a^b'" }, { "echo 'x", "^a^b'" } },
  };
  const std::vector<std::string> events = { "echo 10" };
  for (const auto &c : cases)
    {
      // One state for each command, handed to every call in turn. It carries the open quote from
      // line to line, so the lines must go in order, and a new case must start with a fresh one.
      tuk::history_quotes quotes;
      for (size_t i = 0; i < c.lines.size (); i++)
        EXPECT_EQ (tuk::expand_history (c.lines[i], events, 1, &quotes).line,
                   c.expanded[i])
            << c.lines[0] << " line " << i;
    }
}

TEST (HistoryExpansion, WordsAsTheDesignatorsCountThem)
{
  // Operators split words even without blanks around them, and the longer one wins, so >> is one
  // word. Quotes and backslashes stay in the word as typed, because a designator puts the text
  // back into a command line. A quote never closed runs to the end of the line.
  struct
  {
    const char *line;
    std::vector<std::string> words;
  } const cases[] = {
    { "  a  b\tc ", { "a", "b", "c" } },
    { "echo 'a b' \"c \\\" d\" e\\ f", { "echo", "'a b'", "\"c \\\" d\"", "e\\ f" } },
    { "a|b&&c;d>e>>f", { "a", "|", "b", "&&", "c", ";", "d", ">", "e", ">>", "f" } },
    { "(a)", { "(", "a", ")" } },
    { "", {} },
    { "'open quote", { "'open quote" } },
  };
  for (const auto &c : cases)
    EXPECT_EQ (tuk::history_words (c.line), c.words) << c.line;
}

// ---- The command line ---------------------------------------------------------

struct command_line_case
{
  std::vector<const char *> argv;
  int done; // -1: the shell goes on
  // A null pointer means that the command line gave none.
  const char *command_text, *command_name, *file;
  std::vector<std::string> arguments;
  std::string flags; // the options of set turned on or off, as +x -e ...
  bool read_stdin, interactive, login, norc;
};

TEST (CommandLine, OperandsAndOptionsAsSh)
{
  // Options end at the first operand, at - or at --, so in "script -e x" the -e belongs to the
  // script and in "- -e" it is the file name. The text for -c is not the word right after it but
  // the first operand: "-c -x echo n" turns on xtrace, runs echo and names it n. In -fo the o
  // takes its name from the next argument, and a plus sign turns off each letter of its cluster. A
  // dash at the front of argv[0] asks for a login shell.
  const command_line_case cases[] = {
    { { "tuk", "-c", "echo", "name", "a", "b" }, -1, "echo", "name", nullptr, { "a", "b" }, "", false, false, false, false },
    { { "tuk", "-ec", "echo" }, -1, "echo", nullptr, nullptr, {}, "-errexit", false, false, false, false },
    { { "tuk", "-c", "-x", "echo", "n" }, -1, "echo", "n", nullptr, {}, "-xtrace", false, false, false, false },
    { { "tuk", "-s", "a", "-x" }, -1, nullptr, nullptr, nullptr, { "a", "-x" }, "", true, false, false, false },
    { { "tuk", "script", "-e", "x" }, -1, nullptr, nullptr, "script", { "-e", "x" }, "", false, false, false, false },
    { { "tuk", "-", "-e" }, -1, nullptr, nullptr, "-e", {}, "", false, false, false, false },
    { { "tuk", "--", "-c" }, -1, nullptr, nullptr, "-c", {}, "", false, false, false, false },
    { { "tuk", "-" }, -1, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "-o", "pipefail", "+o", "braceexpand", "+eu", "-fo", "noclobber" }, -1,
      nullptr, nullptr, nullptr, {}, "-pipefail +braceexpand +errexit +nounset -noglob -noclobber",
      false, false, false, false },
    { { "tuk", "-il", "--norc" }, -1, nullptr, nullptr, nullptr, {}, "", false, true, true, true },
    { { "-tuk" }, -1, nullptr, nullptr, nullptr, {}, "", false, false, true, false },
    { { "tuk", "--login", "--norc" }, -1, nullptr, nullptr, nullptr, {}, "", false, false, true, true },
    // Usage errors.
    { { "tuk", "-c" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "-o" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "-o", "nosuch" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "-Z" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "+c", "x" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
    { { "tuk", "--rcfile" }, 2, nullptr, nullptr, nullptr, {}, "", false, false, false, false },
  };
  for (const auto &c : cases)
    {
      std::vector<char *> argv;
      std::string shown;
      for (const char *a : c.argv)
        {
          argv.push_back (const_cast<char *> (a));
          shown += std::string (a) + " ";
        }
      // Ends the array as main's argv ends; the count passed below leaves it out.
      argv.push_back (nullptr);
      tuk::options o;
      // Usage errors go to standard error: not this test's business.
      testing::internal::CaptureStderr ();
      int done = tuk::parse_options ((int)c.argv.size (), argv.data (), &o);
      testing::internal::GetCapturedStderr ();
      EXPECT_EQ (done, c.done) << shown;
      // After a usage error only the return value is compared, not the options filled in so far.
      if (c.done >= 0)
        continue;
      // Compares by content, and gives a null pointer a printable form, since a std::string cannot
      // be built from one.
      auto text = [] (const char *s) { return s != nullptr ? std::string (s) : "<none>"; };
      EXPECT_EQ (text (o.command_text), text (c.command_text)) << shown;
      EXPECT_EQ (text (o.command_name), text (c.command_name)) << shown;
      EXPECT_EQ (text (o.file), text (c.file)) << shown;
      EXPECT_EQ (o.arguments, c.arguments) << shown;
      // Writes the recorded settings in the order they are stored, so the comparison also catches
      // a wrong order. As with set, the minus sign means on: +eu becomes "+errexit +nounset".
      std::string flags;
      for (const auto &s : o.set)
        flags += std::string (flags.empty () ? "" : " ") + (s.second ? "-" : "+")
                 + s.first->name;
      EXPECT_EQ (flags, c.flags) << shown;
      EXPECT_EQ (o.read_stdin, c.read_stdin) << shown;
      EXPECT_EQ (o.interactive, c.interactive) << shown;
      EXPECT_EQ (o.login, c.login) << shown;
      EXPECT_EQ (o.norc, c.norc) << shown;
    }
}

} // namespace
