// Patterns against values, alone: removal of prefixes and suffixes,
// replacement, in the C locale and under UTF-8, each row beside what bash
// makes of the same expansion.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "expand/pattern.h"

namespace
{

struct row
{
  bool utf8; // under C.UTF-8, else the C locale
  const char *value, *op, *pattern, *replacement;
  const char *expected;
  const char *bash_differs = nullptr; // bash's result when it is not ours
};

const row rows[] = {
    { false, "abcabc", "#", "*b", "", "cabc" },
    { false, "abcabc", "##", "*b", "", "c" },
    { false, "abcabc", "%", "b*", "", "abca" },
    { false, "abcabc", "%%", "b*", "", "a" },
    { false, "abcabc", "#", "", "", "abcabc" },
    { false, "abcabc", "#", "x*", "", "abcabc" },
    { false, "abcabc", "##", "*", "", "" },
    { false, "abcabc", "%", "*", "", "abcabc" },
    { false, "abcabc", "%%", "*", "", "" },
    { false, "abcabc", "#", "?", "", "bcabc" },
    { false, "abcabc", "%%", "?", "", "abcab" },
    { false, "abcabc", "#", "[ab]", "", "bcabc" },
    { false, "abcabc", "#", "[!a]", "", "abcabc" },
    { false, "abcabc", "%%", "[!a]", "", "abcab" },
    { false, "a*b*c", "#", "*\\*", "", "b*c" },
    { false, "a*b*c", "##", "*\\*", "", "c" },
    { false, "a*b*c", "//", "\\*", "-", "a-b-c" },
    { false, "a*b*c", "//", "[*]", "+", "a+b+c" },
    { false, "b-", "//", "[a\\-c]", "X", "bX" },
    { false, "b-", "//", "[a-c]", "X", "X-" },
    { false, "a]b!", "//", "[]a]", "X", "XXb!" },
    { false, "a]b!", "//", "[!]]", "X", "X]XX",
      // bash alone: its own matcher takes [!]] in ${N//p/r} to match
      // nothing, though case and [[ ]] match a with it.
      "a]b!" },
    { false, "a]b!", "//", "[\\!]", "X", "a]bX" },
    { false, "a1b22", "//", "[[:digit:]]", "X", "aXbXX" },
    { false, "a1b22", "//", "[[:digit:]]*", "X", "aX" },
    { false, "abcabc", "//", "b", "<&>", "a<b>ca<b>c" },
    { false, "abcabc", "//", "b", "<\\&>", "a<&>ca<&>c" },
    { false, "abcabc", "/", "b", "\\\\&", "a\\bcabc" },
    { false, "abcabc", "/#", "a", "X", "Xbcabc" },
    { false, "abcabc", "/#", "b", "X", "abcabc" },
    { false, "abcabc", "/%", "c", "X", "abcabX" },
    { false, "abcabc", "/%", "", "X", "abcabcX" },
    { false, "abcabc", "/#", "", "X", "Xabcabc" },
    { false, "abcabc", "/", "", "X", "abcabc" },
    { false, "abcabc", "//", "", "X", "abcabc" },
    { false, "", "//", "*", "X", "X" },
    { false, "", "//", "?", "X", "" },
    { false, "", "/#", "*", "X", "X" },
    { false, "", "/%", "", "X", "X" },
    { false, "abcabc", "/", "b*c", "X", "aX" },
    { false, "abcabc", "//", "b?", "X", "aXaX" },
    { false, "xaxa", "//", "a*", "X", "xX" },
    { false, "abcabc", "/%", "b*", "X", "aX" },
    { false, "abcabc", "/#", "*b", "X", "Xc" },
    { false, "aaaa", "//", "a", "b", "bbbb" },
    { false, "aaaa", "//", "aa", "b", "bb" },
    { false, "aaaa", "//", "*a", "b", "b" },
    { false, "/usr/lib/x.tar.gz", "##", "*/", "", "x.tar.gz" },
    { false, "/usr/lib/x.tar.gz", "#", "*/", "", "usr/lib/x.tar.gz" },
    { false, "/usr/lib/x.tar.gz", "%", ".*", "", "/usr/lib/x.tar" },
    { false, "/usr/lib/x.tar.gz", "%%", ".*", "", "/usr/lib/x" },
    { false, "/usr/lib/x.tar.gz", "#", "/*/", "", "lib/x.tar.gz" },
    { false, "/usr/lib/x.tar.gz", "%", "/*", "", "/usr/lib" },
    { false, ".hidden", "#", "?", "", "hidden" },
    { false, ".hidden", "##", "*", "", "" },
    { false, "a.b", "//", ".", "\\.", "a.b" },
    { false, "a\\b", "//", "\\\\", "/", "a/b" },
    { false, "a\\b", "#", "a\\\\", "", "b" },
    { true, "h\303\251llo", "#", "h?", "", "llo" },
    { true, "h\303\251llo", "%", "?lo", "", "h\303\251" },
    { true, "h\303\251llo", "//", "?", ".", "....." },
    { true, "h\303\251llo", "#", "h[\303\251]", "", "llo" },
    { true, "h\303\251llo", "/", "\303\251", "E", "hEllo" },
    { true, "h\303\251llo", "//", "[[:alpha:]]", "_", "_____" },
    { true, "\346\227\245\346\234\254\350\252\236", "%", "?", "", "\346\227\245\346\234\254" },
    { true, "\346\227\245\346\234\254\350\252\236", "##", "*\346\234\254", "", "\350\252\236" },
    { true, "\346\227\245\346\234\254\350\252\236", "//", "?", "<&>", "<\346\227\245><\346\234\254><\350\252\236>" },
    { true, "\346\227\245\346\234\254\350\252\236", "/%", "?", "!", "\346\227\245\346\234\254!" },
    { false, "h\303\251llo", "#", "h?", "", "\251llo" },
    { false, "h\303\251llo", "//", "?", ".", "......" },
};

// Sets the locale a row wants for as long as it lives.
struct scoped_locale
{
  explicit scoped_locale (bool utf8)
  {
    if (setlocale (LC_ALL, utf8 ? "C.UTF-8" : "C") == nullptr)
      ok = false;
  }
  ~scoped_locale () { setlocale (LC_ALL, "C"); }
  bool ok = true;
};

std::string
apply (const row &r)
{
  std::string op = r.op, v = r.value, p = r.pattern;
  if (op == "#" || op == "##")
    return tuk::pattern_remove (v, p, tuk::pattern_side::prefix, op == "##");
  if (op == "%" || op == "%%")
    return tuk::pattern_remove (v, p, tuk::pattern_side::suffix, op == "%%");
  tuk::pattern_where where = op == "/"    ? tuk::pattern_where::first
                             : op == "//" ? tuk::pattern_where::all
                             : op == "/#" ? tuk::pattern_where::prefix
                                          : tuk::pattern_where::suffix;
  return tuk::pattern_replace (v, p, r.replacement, where);
}

std::string
expansion_text (const row &r)
{
  std::string text = std::string ("${v") + r.op + r.pattern;
  if (r.op[0] == '/')
    text += std::string ("/") + r.replacement;
  return text + "}";
}

TEST (Pattern, EveryRow)
{
  for (const row &r : rows)
    {
      scoped_locale locale (r.utf8);
      ASSERT_TRUE (locale.ok) << "no C.UTF-8 locale";
      SCOPED_TRACE (std::string (r.value) + ": " + expansion_text (r));
      EXPECT_EQ (apply (r), r.expected);
    }
}

// The rows' expansions written as bash source (the pattern's escapes are
// bash's quoting too) and run by bash in the row's locale.
TEST (Pattern, BesideBash)
{
  if (access ("/bin/bash", X_OK) != 0)
    GTEST_SKIP () << "no bash";
  for (const row &r : rows)
    {
      SCOPED_TRACE (std::string (r.value) + ": " + expansion_text (r));
      std::string script
          = "v=$V; r=" + expansion_text (r) + "; printf %s \"$r\"";
      tuk::child_result out = tuk::run_in_child ([&] () {
        setenv ("V", r.value, 1);
        setenv ("LC_ALL", r.utf8 ? "C.UTF-8" : "C", 1);
        const char *argv[] = { "bash", "-c", script.c_str (), nullptr };
        execv ("/bin/bash", const_cast<char **> (argv));
        _exit (97);
      });
      EXPECT_EQ (out.out, r.bash_differs ? r.bash_differs : r.expected);
    }
}

TEST (Pattern, WholeValues)
{
  struct
  {
    const char *pattern, *value;
    bool matches;
  } cases[] = {
    { "*.c", "a.c", true },     { "*.c", "a.h", false },
    { "\\*.c", "*.c", true },   { "\\*.c", "a.c", false },
    { "[a\\-c]", "-", true },   { "[a\\-c]", "b", false },
    { "*", ".hidden", true },   { "a*b", "a/x/b", true },
    { "?", "", false },         { "", "", true },
    { "[[:space:]]", " ", true },
  };
  for (const auto &c : cases)
    EXPECT_EQ (tuk::pattern_matches (c.pattern, c.value), c.matches)
        << c.pattern << " against " << c.value;
}


// Every pattern of up to five items from *, ?, a backslash, a letter and a
// dot against every text of up to four such characters and a slash: the
// answer is fnmatch's in the C locale and under UTF-8 (matching answers
// some patterns without it).  With a byte past ASCII or a bracket in the
// mix fnmatch itself decides, which the rows above cover.
TEST (Pattern, AgreesWithFnmatchOnEveryShortPattern)
{
  const char pattern_chars[] = { '*', '?', '\\', 'a', '.' };
  const char text_chars[] = { 'a', '.', '/', '\\' };
  auto all = [] (const char *alphabet, size_t kinds, size_t longest) {
    std::vector<std::string> out{ "" };
    for (size_t from = 0; from < out.size (); from++)
      if (out[from].size () < longest)
        for (size_t k = 0; k < kinds; k++)
          out.push_back (out[from] + alphabet[k]);
    return out;
  };
  std::vector<std::string> patterns = all (pattern_chars, 5, 5);
  std::vector<std::string> texts = all (text_chars, 4, 4);
  for (bool utf8 : { false, true })
    {
      scoped_locale locale (utf8);
      ASSERT_TRUE (locale.ok);
      for (const std::string &p : patterns)
        for (const std::string &t : texts)
          ASSERT_EQ (tuk::pattern_matches (p, t),
                     fnmatch (p.c_str (), t.c_str (), 0) == 0)
              << "'" << p << "' against '" << t << "'"
              << (utf8 ? " under UTF-8" : "");
    }
}

} // namespace
