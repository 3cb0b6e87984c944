// ${#N} and ${N:offset:length} on values and on the positional
// parameters, alone, each row beside bash's result for the same slice.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "expand/substring.h"

namespace
{

// Slices of a string and of a parameter list are checked twice from one table: once through
// substring and sublist in this process, once through a real bash. Both sides are brought to one
// text form, with list elements in brackets and failures as "error: " plus the message, so that a
// single expected string serves both. The value "@" picks the list, and slice_text writes the
// expansion that bash runs and that failures show. The last test counts characters, which depends
// on the locale just as the offsets do.
struct row
{
  bool utf8;
  const char *value; // a value; "@" for the parameters zero a b c d
  int64_t offset;
  bool has_length;
  // Means nothing unless has_length is set. A negative one is an end counted back from the end of
  // the value: abcdef at 1 with -2 ends before index 4 and gives bcd.
  int64_t length;
  const char *expected; // "[x][y]" for the parameters; or "error: ..."
};

// An end equal to the start is empty, an end before it is an error: with length -3 the end of
// abcdef is 3, so offset 3 gives nothing and offset 4 fails. A negative offset reaching before the
// first item gives nothing: -5 finds zero among the five parameters, -6 is empty.
const row rows[] = {
  { false, "abcdef", 2, false, 0, "cdef" },
  { false, "abcdef", 2, true, 2, "cd" },
  { false, "abcdef", -2, false, 0, "ef" },
  { false, "abcdef", -6, false, 0, "abcdef" },
  { false, "abcdef", -7, false, 0, "" },
  { false, "abcdef", 6, false, 0, "" },
  { false, "abcdef", 10, true, 1, "" },
  { false, "abcdef", 1, true, -2, "bcd" },
  { false, "abcdef", -3, true, -1, "de" },
  { false, "abcdef", 0, true, 0, "" },
  { false, "abcdef", 2, true, 100, "cdef" },
  { false, "abcdef", 3, true, -3, "" },
  { false, "abcdef", 4, true, -3, "error: -3: substring expression < 0" },
  { false, "abcdef", 0, true, -7, "error: -7: substring expression < 0" },
  { false, "", 0, true, 1, "" },
  { true, "h\xc3\xa9llo", 1, true, 2, "\xc3\xa9l" },
  { true, "h\xc3\xa9llo", -4, true, 1, "\xc3\xa9" },
  { false, "h\xc3\xa9llo", 1, true, 2, "\xc3\xa9" },
  { false, "@", 2, false, 0, "[b][c][d]" },
  { false, "@", 0, true, 2, "[zero][a]" },
  { false, "@", -2, false, 0, "[c][d]" },
  { false, "@", -4, false, 0, "[a][b][c][d]" },
  { false, "@", -5, false, 0, "[zero][a][b][c][d]" },
  { false, "@", -6, false, 0, "[]" },
  { false, "@", 4, false, 0, "[d]" },
  { false, "@", 5, false, 0, "[]" },
  { false, "@", 2, true, 0, "[]" },
  { false, "@", 2, true, -1, "error: -1: substring expression < 0" },
};

std::string
ours (const row &r)
{
  std::string error;
  if (std::string (r.value) == "@")
    {
      std::vector<std::string> got;
      if (!tuk::sublist ({ "zero", "a", "b", "c", "d" }, r.offset,
                         r.has_length, r.length, &got, &error))
        return "error: " + error;
      std::string text;
      for (const std::string &g : got)
        text += "[" + g + "]";
      // printf '[%s]' with no arguments prints one [].
      return got.empty () ? "[]" : text;
    }
  std::string got;
  if (!tuk::substring (r.value, r.offset, r.has_length, r.length, &got,
                       &error))
    return "error: " + error;
  return got;
}

std::string
slice_text (const row &r)
{
  std::string name = std::string (r.value) == "@" ? "@" : "x";
  // Without the parentheses a negative offset would read as the ${x:-word} operator.
  std::string text = "${" + name + ":(" + std::to_string (r.offset) + ")";
  if (r.has_length)
    text += ":" + std::to_string (r.length);
  return text + "}";
}

TEST (Substring, EveryRow)
{
  for (const row &r : rows)
    {
      ASSERT_NE (setlocale (LC_ALL, r.utf8 ? "C.UTF-8" : "C"), nullptr);
      EXPECT_EQ (ours (r), r.expected) << r.value << " " << slice_text (r);
    }
  setlocale (LC_ALL, "C");
}

TEST (Substring, BesideBash)
{
  if (access ("/bin/bash", X_OK) != 0)
    GTEST_SKIP () << "no bash";
  for (const row &r : rows)
    {
      bool list = std::string (r.value) == "@";
      std::string script
          = list ? "set -- a b c d; printf '[%s]' \"" + slice_text (r) + "\""
                 : "x=$V; r=" + slice_text (r) + "; printf %s \"$r\"";
      tuk::child_result out = tuk::run_in_child ([&] () {
        setenv ("V", r.value, 1);
        setenv ("LC_ALL", r.utf8 ? "C.UTF-8" : "C", 1);
        // The word after the script becomes $0, which a list slice from offset 0 includes; set --
        // leaves it alone.
        const char *argv[]
            = { "bash", "-c", script.c_str (), "zero", nullptr };
        execv ("/bin/bash", const_cast<char **> (argv));
        _exit (97);
      });
      std::string got = out.out;
      if (!out.err.empty ())
        got = "error: " + out.err.substr (out.err.find (": ", 6) + 2);
      // A diagnostic ends in a newline that the expected text leaves out.
      if (!got.empty () && got.back () == '\n')
        got.pop_back ();
      EXPECT_EQ (got, r.expected) << script;
    }
}

TEST (Substring, CharacterCount)
{
  ASSERT_NE (setlocale (LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ (tuk::character_count ("h\xc3\xa9llo"), 5u);
  // Bytes that form no character count as one each: two of them and the a make 3.
  EXPECT_EQ (tuk::character_count ("\xff\xfe" "a"), 3u); // no characters
  EXPECT_EQ (tuk::character_count (""), 0u);
  setlocale (LC_ALL, "C");
  // In the C locale the two bytes of the accented letter count separately, hence 6 rather than 5.
  EXPECT_EQ (tuk::character_count ("h\xc3\xa9llo"), 6u);
}

} // namespace
