// Brace expansion alone, on words as the shell reads them: lists,
// sequences, what stays literal, and the limits; each row's words are
// also handed to bash beside bash's own expansion of the row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "expand/brace.h"

namespace
{

struct row
{
  const char *source;
  std::vector<std::string> words;
};

const row rows[] = {
  { "a{b,c}d", { "abd", "acd" } },
  { "a{1,2}b{3,4}c", { "a1b3c", "a1b4c", "a2b3c", "a2b4c" } },
  { "{a,b}{1..2}", { "a1", "a2", "b1", "b2" } },
  { "{a,{b,c}d}e", { "ae", "bde", "cde" } },
  { "{{a,b},{c,d}}", { "a", "b", "c", "d" } },
  { "{a,b{1..3}}", { "a", "b1", "b2", "b3" } },
  { "{,a}", { "", "a" } },
  { "{a,}", { "a", "" } },
  { "a{,}b", { "ab", "ab" } },
  // No list and no sequence: the brace is itself, the rest still expands.
  { "{a}{b,c}", { "{a}b", "{a}c" } },
  { "x{a}y{1,2}z", { "x{a}y1z", "x{a}y2z" } },
  { "{a{b,c}}", { "{ab}", "{ac}" } },
  { "{a{1..2}}", { "{a1}", "{a2}" } },
  { "{a,b}{}", { "a{}", "b{}" } },
  { "{}{a,b}", { "{}a", "{}b" } },
  { "{{a,b}", { "{a", "{b" } },
  { "{a,b}}", { "a}", "b}" } },
  { "a{b{c,d}e", { "a{bce", "a{bde" } },
  { "{}", { "{}" } },
  { "{a}", { "{a}" } },
  // Quoted or escaped braces and commas are no syntax.
  { "{\"\"}", { "{\"\"}" } },
  { "{a,\"b,c\"}", { "a", "\"b,c\"" } },
  { "\"{a,b}\"", { "\"{a,b}\"" } },
  { "'{a,b}'", { "'{a,b}'" } },
  { "$'{a,b}'", { "$'{a,b}'" } },
  { "{a\\,b}", { "{a\\,b}" } },
  { "\\{a,b}", { "\\{a,b}" } },
  { "{a,b\\}", { "{a,b\\}" } },
  { "{a,b\\},c}", { "a", "b\\}", "c" } },
  { "{a\"b,c\"}", { "{a\"b,c\"}" } },
  { "{x,\"y z\"}w", { "xw", "\"y z\"w" } },
  { "{a,b}\\ x", { "a\\ x", "b\\ x" } },
  // Substitutions pass through whole.
  { "{a,b}$x{c,d}", { "a$xc", "a$xd", "b$xc", "b$xd" } },
  { "${x:-{a,b}}", { "${x:-{a,b}}" } },
  { "{a,$(echo b,c)}", { "a", "$(echo b,c)" } },
  { "{a,`echo b,c`}", { "a", "`echo b,c`" } },
  { "{a,${x-b,c}}", { "a", "${x-b,c}" } },
  { "{a,$((1,2))}", { "a", "$((1,2))" } },
  { "{a,\"$(echo \")\")\"}", { "a", "\"$(echo \")\")\"" } },
  // Quoting inside them hides their closing characters.
  { "{a,$(echo ')'),b}", { "a", "$(echo ')')", "b" } },
  { "{a,$(echo \\)),b}", { "a", "$(echo \\))", "b" } },
  { "{a,${x-'}'},b}", { "a", "${x-'}'}", "b" } },
  { "{a,${x-\"}\"},b}", { "a", "${x-\"}\"}", "b" } },
  // Sequences.
  { "{1..3}", { "1", "2", "3" } },
  { "{3..1}", { "3", "2", "1" } },
  { "{-3..2}", { "-3", "-2", "-1", "0", "1", "2" } },
  { "{1..10..3}", { "1", "4", "7", "10" } },
  { "{10..1..3}", { "10", "7", "4", "1" } },
  { "{1..10..-3}", { "1", "4", "7", "10" } },
  { "{1..3..0}", { "1", "2", "3" } },
  { "{1..5..9223372036854775807}", { "1" } },
  { "{08..11}", { "08", "09", "10", "11" } },
  { "{-01..2}", { "-01", "000", "001", "002" } },
  { "{1..010..4}", { "001", "005", "009" } },
  { "{-1..-010..4}", { "-001", "-005", "-009" } },
  { "{0..2}", { "0", "1", "2" } },
  { "{-0..1}", { "0", "1" } },
  { "{+01..2}", { "1", "2" } },
  { "{a..e..2}", { "a", "c", "e" } },
  { "{c..a}", { "c", "b", "a" } },
  { "{Y..b..4}", { "Y", "]", "a" } },
  { "{9223372036854775806..9223372036854775807}",
    { "9223372036854775806", "9223372036854775807" } },
  { "{-9223372036854775808..-9223372036854775807}",
    { "-9223372036854775808", "-9223372036854775807" } },
  // Not sequences: left as written.
  { "{1..a}", { "{1..a}" } },
  { "{aa..c}", { "{aa..c}" } },
  { "{1..3..a}", { "{1..3..a}" } },
  { "{1...3}", { "{1...3}" } },
  { "{1..3..}", { "{1..3..}" } },
  { "{..3}", { "{..3}" } },
  { "{%..*}", { "{%..*}" } },
  { "{1..99999999999999999999}", { "{1..99999999999999999999}" } },
  { "{\"1\"..3}", { "{\"1\"..3}" } },
};

std::vector<std::string>
expand (const std::string &source)
{
  std::vector<std::string> words;
  std::string error;
  EXPECT_TRUE (tuk::brace_expand_source (source, &words, &error)) << error;
  return words;
}

TEST (Brace, EveryRow)
{
  for (const row &r : rows)
    EXPECT_EQ (expand (r.source), r.words) << r.source;
}

// bash prints each row's own expansion, then the row's words given to it
// with brace expansion off: the two must be the same arguments.
TEST (Brace, BesideBash)
{
  if (access ("/bin/bash", X_OK) != 0)
    GTEST_SKIP () << "no bash";
  for (const row &r : rows)
    {
      std::string script = "x=; printf '[%s]' ";
      script += r.source;
      script += "; echo; set +B; printf '[%s]'";
      // An empty word unquoted is no argument.
      for (const std::string &w : r.words)
        script += " " + w;
      script += "; echo";
      tuk::child_result out = tuk::run_in_child ([&] () {
        const char *argv[] = { "bash", "-c", script.c_str (), nullptr };
        execv ("/bin/bash", const_cast<char **> (argv));
        _exit (97);
      });
      size_t nl = out.out.find ('\n');
      ASSERT_NE (nl, std::string::npos) << script << out.err;
      EXPECT_EQ (out.out.substr (0, nl + 1), out.out.substr (nl + 1))
          << script;
    }
}

// Too many words, or nesting too deep for the stack: a clear error,
// decided before the words are made.
TEST (Brace, Limits)
{
  struct
  {
    std::string source, error;
  } cases[] = {
    { "{1..1000001}", "brace expansion: more than 1000000 words" },
    { "{1..1001}{1..1000}", "brace expansion: more than 1000000 words" },
    { "{1..100000}{1..100000}{1..100000}",
      "brace expansion: more than 1000000 words" },
    { "x{-9223372036854775808..9223372036854775807}",
      "brace expansion: more than 1000000 words" },
    { std::string (100000, '{') + "a,b" + std::string (100000, '}'),
      "brace expansion: nested too deeply (more than 1024 levels)" },
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> words;
      std::string error;
      EXPECT_FALSE (tuk::brace_expand_source (c.source, &words, &error))
          << c.source.substr (0, 60);
      EXPECT_EQ (error, c.error);
    }
  std::vector<std::string> words = expand ("{1..1000}{a,b}");
  ASSERT_EQ (words.size (), 2000u);
  EXPECT_EQ (words.back (), "1000b");
}

} // namespace
