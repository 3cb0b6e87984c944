// The lifetimes of the parser's trees, whose vectors live in an arena of
// their command: a part that the tree hands out (a function's body, a
// substitution's commands, a here-document) must outlive its line, the
// lines parsed after it into the same list, and the parser; a copy must
// stand on its own.  A part read after its memory went shows here as a
// wrong print and, in the sanitizer and valgrind runs, as a use after free.
#include <ctype.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "read/parse.h"

namespace
{

// The lines of a script, one at a time.
class lines_reader : public tuk::line_reader
{
public:
  explicit lines_reader (std::vector<std::string> lines)
      : lines_ (std::move (lines))
  {
  }
  bool next_line (std::string *text, bool) override
  {
    if (next_ >= lines_.size ())
      return false;
    *text += lines_[next_++] + "\n";
    return true;
  }

private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// COMMAND alone as a list, for format_list.
std::string
printed_command (const tuk::command &c)
{
  tuk::command_list list (1);
  list[0].connectors.push_back (tuk::connector::none);
  list[0].pipelines.emplace_back ();
  list[0].pipelines[0].commands.push_back (c);
  return tuk::format_list (list);
}

struct kept_case
{
  const char *name;
  const char *definition; // the first line: a function
};

// Each body holds parts of every kind that the tree hands out by
// shared_ptr, nested in each other.
const kept_case kept_cases[] = {
  { "substitutions", "f() { echo \"$(echo in $((1 + 2)))\" `echo bq`; }" },
  { "loops and case",
    "f() { for i in a b; do case $i in a) while false; do :; done;; "
    "*) if true; then echo $i; fi;; esac; done; }" },
  { "a nested function and a subshell",
    "f() { g() ( echo ${x:-$(echo d)} ); g; }" },
  { "a here-document", "f() { cat <<E; }\nbody $x $(echo in)\nE" },
};

class ParseArena : public ::testing::TestWithParam<kept_case>
{
};

TEST_P (ParseArena, AFunctionsBodyOutlivesItsLineAndTheParser)
{
  const kept_case &c = GetParam ();
  std::vector<std::string> lines;
  std::string definition = c.definition;
  for (size_t at = 0, nl; at <= definition.size (); at = nl + 1)
    {
      nl = definition.find ('\n', at);
      if (nl == std::string::npos)
        nl = definition.size ();
      lines.push_back (definition.substr (at, nl - at));
    }
  // Enough lines after it to fill and reuse the memory of its line.
  for (int i = 0; i < 64; i++)
    lines.push_back ("echo line " + std::to_string (i) + " $(echo \"$((i))\")");
  std::shared_ptr<const tuk::command> body;
  std::string expected; // the body printed while its line was the last
  {
    lines_reader reader (lines);
    tuk::command_parser parser (&reader);
    tuk::command_list list;
    std::string error;
    ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok)
        << error;
    ASSERT_EQ (list.size (), 1u);
    const tuk::command &f = list[0].pipelines[0].commands[0];
    ASSERT_EQ (f.kind, tuk::command::function_definition);
    body = f.body->function_body;
    expected = printed_command (*body);
    while (!parser.at_end ())
      ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok)
          << error;
  }
  EXPECT_EQ (printed_command (*body), expected);
}

TEST_P (ParseArena, ACopyStandsOnItsOwn)
{
  const kept_case &c = GetParam ();
  tuk::command_list copy;
  std::string expected;
  {
    tuk::command_list list;
    std::string error;
    ASSERT_EQ (tuk::parse_text (std::string (c.definition) + "\nf\n", true,
                                &list, &error),
               tuk::parse_status::ok)
        << error;
    expected = tuk::format_list (list);
    copy = list;
  }
  EXPECT_EQ (tuk::format_list (copy), expected);
}

INSTANTIATE_TEST_SUITE_P (All, ParseArena, ::testing::ValuesIn (kept_cases),
                          [] (const ::testing::TestParamInfo<kept_case> &p) {
                            std::string name = p.param.name;
                            for (char &ch : name)
                              if (!isalnum ((unsigned char)ch))
                                ch = '_';
                            return name;
                          });

// Lines parsed one after the other into lists that are all kept: no line's
// memory is taken again for the next while its tree lives.
TEST (ParseArenaLines, ListsKeptTogetherStayWhole)
{
  std::vector<std::string> lines;
  for (int i = 0; i < 32; i++)
    lines.push_back ("x" + std::to_string (i) + "=$(echo " + std::string (i + 1, 'a')
                     + ") | cat <<E\n$x" + std::to_string (i) + "\nE");
  lines_reader reader (lines);
  tuk::command_parser parser (&reader);
  std::vector<tuk::command_list> kept;
  std::string error;
  for (;;)
    {
      tuk::command_list list;
      ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok)
          << error;
      if (parser.at_end () && list.empty ())
        break;
      kept.push_back (std::move (list));
    }
  ASSERT_EQ (kept.size (), lines.size ());
  for (size_t i = 0; i < kept.size (); i++)
    {
      tuk::command_list alone;
      ASSERT_EQ (tuk::parse_text (lines[i] + "\n", true, &alone, &error),
                 tuk::parse_status::ok)
          << error;
      EXPECT_EQ (tuk::format_list (kept[i]), tuk::format_list (alone)) << i;
    }
}

} // namespace
