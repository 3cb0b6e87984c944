// Backslash escapes side by side with bash: each text read by the four
// readers that share one decoder ($'...', printf's format, printf %b and
// echo -e), in the C locale and under UTF-8.  The readers differ from one
// another exactly as bash's do (octal, \c, the quote escapes, a NUL, a
// missing digit); every output, message and status must be bash's.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtin_io.h"
#include "diff_sh.h"

namespace
{

struct escape_row
{
  const char *text; // no single quote: it goes between '...' as it is
  bool utf8;        // under C.UTF-8, else the C locale
};

const escape_row rows[] = {
  // The control characters and the backslash, which all four read.
  { "\\a\\b\\e\\E\\f\\n\\r\\t\\v\\\\|", false },
  // The quote escapes: the character itself in $'...' and the format only.
  { "\\\"\\?|", false },
  // Octal: three digits with or without a leading 0, echo only after \0,
  // echo and %b taking a 0 and three more.
  { "\\101\\0101\\18\\1x\\777|", false },
  { "\\01010|\\08|\\0400|\\400|", false },
  // A NUL: the end of $'...', a byte elsewhere.
  { "a\\0b|", false },
  { "a\\x00b|", false },
  { "a\\u0000b|", false },
  // Hex: up to two digits; none is an error for printf, not for echo.
  { "\\x41\\x4g\\x414|", false },
  { "\\x|", false },
  { "\\u|\\U|", false },
  // Code points: outside the locale the escape stays, in upper case;
  // under UTF-8 surrogates and codes past U+10FFFF are still encoded, and
  // one past 0x7FFFFFFF gives nothing.
  { "\\u03bc\\U0001F600\\u00e9\\u41|", false },
  { "\\u03bc\\U0001F600\\u00e9\\u41|", true },
  { "\\uD800\\uDFFF\\U110000\\U7FFFFFFF|", true },
  { "\\U80000000|\\UFFFFFFFF|", true },
  { "\\U80000000|", false },
  { "\\U1F600\\U0000004|", true },
  // \c: control-X in $'...', the end of all output in echo and %b, no
  // escape in the format.
  { "\\ca\\cA\\c?\\c[\\cz|", false },
  { "x\\c@y|", false },
  { "x\\c", false },
  // No escape: the backslash stays with what follows it.
  { "\\q\\ z\\9|", false },
  { "plain", false },
};

// The four readers of R's text, run by SHELL started again under R's locale
// (as tuk takes it from its environment at start-up).
std::string
readers_of (const escape_row &r, const std::string &shell)
{
  std::string t = r.text;
  std::string lines = "printf '[%s]' $'" + t + "'; echo\n";
  lines += "printf '[" + t + "]'; echo \" $?\"\n";
  lines += "printf '[%b]' '" + t + "'; echo \" $?\"\n";
  lines += "echo -e '[" + t + "]'; echo \" $?\"\n";
  return std::string ("LC_ALL=") + (r.utf8 ? "C.UTF-8" : "C") + " exec " + shell
         + " -c " + tuk::single_quoted (lines);
}

TEST (DiffEscapes, FourReadersSameAsBash)
{
  for (const escape_row &r : rows)
    {
      SCOPED_TRACE (readers_of (r, "bash"));
      hosttest::shell_run tuk
          = hosttest::run_shell (TUK_HOST_PATH, readers_of (r, TUK_HOST_PATH));
      hosttest::shell_run bash
          = hosttest::run_shell ("/bin/bash", readers_of (r, "bash"));
      EXPECT_EQ (tuk.out, bash.out);
      EXPECT_EQ (tuk.err, bash.err);
      EXPECT_EQ (tuk.status, bash.status);
    }
}

} // namespace
