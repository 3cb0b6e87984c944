// $'...' decoded alone: every escape, in the C locale and under UTF-8,
// each row beside what bash prints for the same $'...'.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "child.h"
#include "expand/dollar_quote.h"

namespace
{

// One table feeds both tests. EveryEscape decodes each row's body in this process after switching
// to the row's locale, and BesideBash has a real bash print the same body between $' and ' with
// LC_ALL naming that locale. An expected text must therefore hold for the decoder and for bash
// alike, so a row changed to suit one of them fails in the other.
struct row
{
  bool utf8; // under C.UTF-8, else the C locale
  // Both are C strings, so an escape that yields NUL can only be shown by the text ending there:
  // a\x00b gives a.
  const char *body, *text;
};

// Octal takes at most three digits, so \0101 is byte 010 and then a plain 1. A value past one byte
// keeps its low eight bits: \777 is 511, which leaves 255, and \400 is 256, which leaves 0 and
// ends the text.
const row rows[] = {
    { false, "\\a\\b\\e\\E\\f\\n\\r\\t\\v", "\007\010\033\033\014\n\015\011\013" },
    { false, "\\\\\\'\\\"\\?", "\\'\"?" },
    { false, "\\101\\0101\\18\\1x\\777", "A\010""1\001""8\001x\377" },
    { false, "a\\400b", "a" },
    { false, "\\x41\\x4g\\x\\x1234", "A\004g\\x\022""34" },
    { false, "a\\x00b", "a" },
    { true, "\\u03bc\\u\\U0001F600\\u00e9x", "\316\274\\u\360\237\230\200\303\251x" },
    { true, "\\U110000", "\364\220\200\200" },
    { true, "\\uD800\\uFFFF\\U7FFFFFFF", "\355\240\200\357\277\277\375\277\277\277\277\277" },
    { true, "\\UFFFFFFFF.", "." },
    { true, "\\U1F600\\U0000004", "\360\237\230\200\004" },
    { false, "\\u03bc\\u00e9\\u41", "\\u03BC\\u00E9A" },
    { false, "\\U0001F600\\u00ff\\u007f\\u0080", "\\U0001F600\\u00FF\177\\u0080" },
    { false, "\\ca\\cA\\c?\\c[\\cz\\c1\\c~\\c{", "\001\001\177\033\032\021\036\033" },
    { false, "\\c@x", "" },
    { false, "\\c", "\\c" },
    { false, "\\c\\\\x", "\034x" },
    { false, "\\q\\%\\ ", "\\q\\%\\ " },
    { false, "a\\\nb", "a\\\nb" },
    { false, "\\u{41}", "\\u{41}" },
    { false, "plain text", "plain text" },
    { false, "\\0", "" },
    { false, "x\\c ", "x" },
    { false, "\\u0000z", "" },
};

TEST (DollarQuote, EveryEscape)
{
  for (const row &r : rows)
    {
      ASSERT_NE (setlocale (LC_ALL, r.utf8 ? "C.UTF-8" : "C"), nullptr);
      EXPECT_EQ (tuk::dollar_quote_decode (r.body), r.text)
          << "$'" << r.body << "'";
    }
  // The locale belongs to the whole process, so later tests would otherwise run under the last
  // row's.
  setlocale (LC_ALL, "C");
}

TEST (DollarQuote, BesideBash)
{
  if (access ("/bin/bash", X_OK) != 0)
    GTEST_SKIP () << "no bash";
  for (const row &r : rows)
    {
      // The %s keeps printf from reading percent signs or backslashes in the decoded text as its
      // own.
      std::string script = std::string ("printf %s $'") + r.body + "'";
      tuk::child_result out = tuk::run_in_child ([&] () {
        setenv ("LC_ALL", r.utf8 ? "C.UTF-8" : "C", 1);
        const char *argv[] = { "bash", "-c", script.c_str (), nullptr };
        execv ("/bin/bash", const_cast<char **> (argv));
        // Reached only when execv fails.
        _exit (97);
      });
      EXPECT_EQ (out.out, r.text) << script;
    }
}

} // namespace
