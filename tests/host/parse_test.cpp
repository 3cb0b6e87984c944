// The shell's parser as a unit, linked from the host library: the tree it
// builds (shown as format_list prints it), the errors it gives, the lines
// it asks its reader for, and input that nests deeper than any stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/parse.h"

namespace
{

// Every line of TEXT, counted, with whether the parser said a command
// was open when it asked.
class counting_reader : public tuk::line_reader
{
public:
  explicit counting_reader (std::vector<std::string> lines) : lines_ (std::move (lines)) {}
  bool next_line (std::string *text, bool continued) override
  {
    if (next_ >= lines_.size ())
      return false;
    asked.push_back (continued);
    *text += lines_[next_++] + "\n";
    return true;
  }
  std::vector<bool> asked;

private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

std::string
printed (const std::string &text)
{
  tuk::command_list list;
  std::string error;
  EXPECT_EQ (tuk::parse_text (text, true, &list, &error), tuk::parse_status::ok)
      << text << ": " << error;
  return tuk::format_list (list);
}

struct tree_case
{
  const char *text;
  const char *tree; // format_list of what it parses to
};

const tree_case tree_cases[] = {
  { "echo a b", "echo a b\n" },
  { "a | b |& c && ! d || e &", "a | b |& c && ! d || e &\n" },
  { "{ a; b; } > f", "{\na\nb\n} 1> f\n" },
  { "(a) 2>&1", "(\na\n) 2>&1\n" },
  { "if a; then b; elif c; then d; else e; fi",
    "if\na\nthen\nb\nelif\nc\nthen\nd\nelse\ne\nfi\n" },
  { "while a; do b; done; until c; do d; done",
    "while\na\ndo\nb\ndone\nuntil\nc\ndo\nd\ndone\n" },
  { "for x in *.c 'a b'; do echo $x; done", "for x in *.c 'a b'\ndo\necho ${x}\ndone\n" },
  { "for x\ndo :; done", "for x\ndo\n:\ndone\n" },
  { "case $1 in a|b) x;; (c) y;& *) ;;& esac",
    "case ${1} in\n(a | b)\nx\n;;\n(c)\ny\n;&\n(*)\n;;&\nesac\n" },
  { "f() { echo; } 2> e", "f () {\necho\n} 2> e\n" },
  { "function g { :; }", "g () {\n:\n}\n" },
  { "echo if then fi; x=1 y=$x", "echo if then fi\nx=1 y=${x}\n" },
  { "echo ${a:-x y} ${#b} ${c%%.*} ${d/p/r} ${e: -1:2} \"${f:+$g}\"",
    "echo ${a:-x' 'y} ${#b} ${c%%.*} ${d/p/r} ${e: -1:2} \"${f:+${g}}\"\n" },
  { "echo $(a; b) `c` $((1 + $x))", "echo $( a\nb\n) $( c\n) $((1 + $x))\n" },
  { "echo $(case x in x) y;; esac)", "echo $( case x in\n(x)\ny\n;;\nesac\n)\n" },
  // The word that a substitution is part of goes on after it.
  { "echo a$(b)c \"x$(y)z\" ${v:-p$(q)r} x$(a $(b))y",
    "echo a$( b\n)c 'x'\"$( y\n)\"'z' ${v:-p$( q\n)r} x$( a $( b\n)\n)y\n" },
  // Only the reserved words themselves, unquoted, are reserved.
  { "tim; thenx; functio a b c d e; !a; {a; fi2; [[[ x; 'if' a; \\fi; \"done\"",
    "tim\nthenx\nfunctio a b c d e\n!a\n{a\nfi2\n[[[ x\n'if' a\n'f'i\n'done'\n" },
  { "x=~/a:~b/c echo ~ ~u/d '~'", "x=~/a:~b/c echo ~ ~u/d '~'\n" },
  { "echo 3>f 4<&- 5<>g >|h &>i &>>j <<<k", "3> f 4<&- 5<> g 1>| h &> i &>> j 0<<< k echo\n" },
  // Only a lone digit or '-' is known as the parser reads it.
  { "a >&12 3<&4 >&-x 5>&$x", "1>&12 3<&4 1>&-x 5>&${x} a\n" },
  { "echo $'a\\tb' \"q\\\"\" a\\ b", "echo 'a\tb' 'q\"' a' 'b\n" },
  { "cat <<E; cat <<-'F'\n$x \\$y\nE\n\tplain $z\n\tF\necho after",
    "0<<EOF cat\n${x} \\$y\nEOF\n0<<-'EOF' cat\nplain $z\nEOF\necho after\n" },
  { "echo a # comment\n# alone\necho b\\\nc", "echo a\necho bc\n" },
  // A pattern's own quotes quote it inside double quotes and here-documents
  // too, so its quoted characters print as outside them.
  { "echo \"${f/\"'\"}\" \"${f#\"a*\"}\"", "echo \"${f/\\'}\" \"${f#'a*'}\"\n" },
  { "cat <<E\n${f%\"'\"}\nE", "0<<EOF cat\n${f%\\'}\nEOF\n" },
  // A quoted blank that starts an offset is no blank after the ':'.
  { "echo \"${x:\" 1\"}\" ${y:' 2'} \"${z:\" :}\"}\"", "echo \"${x: \" 1\"}\" ${y: ' 2'} \"${z: \" :}\"}\"\n" },
  { "echo \"${x:\"\" 1}\"", "echo \"${x: \" 1\"}\"\n" },
  // The empty quotes of a word that starts with a prefix go where no prefix
  // can take them in: not at the end, where x=...:~b would end in them.
  { "x=~/a\"\":~b echo ~/c\"\" ~/\"\":~d", "x=~/''a:~b echo ~/''c ~/'':'~'d\n" },
  // A ~ whose prefix takes in a quote or an expansion is no prefix.
  { "echo ~\"\" ~$u ~ab\"c\" x=~$u", "echo '''~' '~'${u} '~'ab'c' x='~'${u}\n" },
  { "x=~$u y=a:~\"\"", "x='~'${u} y=''a:'~'\n" },
  // A redirection's target and an operator's word take no prefix: an
  // unquoted ~ there stays unquoted.
  { "echo ${u:-~} \"${u:-~}\" ${u#~/} > ~/f 2>a~", "1> ~/f 2> a~ echo ${u:-~} \"${u:-~}\" ${u#~/}\n" },
  // A line continuation inside a name is no part of it; a here-document's
  // word loses its quotes as any word does, a quoted backslash kept.
  { "f\\\noo() { :; }; for a\\\nb in x; do :; done", "foo () {\n:\n}\nfor ab in x\ndo\n:\ndone\n" },
  { "cat <<'a\\b'; cat <<\"c\\d\\$\"; cat <<E\\\nF\n$x\na\\b\n$y\nc\\d$\n$z\nEF",
    "0<<'EOF' cat\n$x\nEOF\n0<<'EOF' cat\n$y\nEOF\n0<<EOF cat\n${z}\nEOF\n" },
  // A line continuation after a $ joins the name to it, and a name that
  // is expanded is no user's name.
  { "y=~$\\\nE echo ~$\\\nE/a", "y='~'${E} echo '~'${E}/a\n" },
  // Every ':' of an assignment's value may start a prefix, not only its first.
  { "x=a:b:~c/d:e:~ y=\"\":a:~", "x=a:b:~c/d:e:~ y='':a:~\n" },
  // The NAME=value arguments of export, readonly and local are
  // assignments, their ~ prefixes too; those of other commands are not.
  { "export a=~/x:~ b=$x c=~\"\" \"d=~\" e= f=~/\"\"; echo a=~ b=x:~",
    "export a=~/x:~ b=${x} c='''~' 'd=~' e= f=~/''\necho a='~' b=x:'~'\n" },
  // A tab left in a body whose tabs were stripped, as a quoted one in a
  // substitution, is kept by a body that strips none.
  { "cat <<-E\n\t$(echo $'a\\n\tb')\nE", "0<<EOF cat\n$( echo 'a\n\tb'\n)\nEOF\n" },
  // A function's name that would read as a reserved word or an assignment
  // keeps its keyword.
  { "function a=b { :; }; function if { :; }\nfunction ! () { :; }; function =a { :; }",
    "function a=b () {\n:\n}\nfunction if () {\n:\n}\nfunction ! () {\n:\n}\n=a () {\n:\n}\n" },
};

class ParseTree : public ::testing::TestWithParam<tree_case>
{
};

TEST_P (ParseTree, PrintsBackAsItsMeaning)
{
  const tree_case &c = GetParam ();
  std::string text = printed (c.text);
  EXPECT_EQ (text, c.tree);
  // What it prints parses to the same tree.
  EXPECT_EQ (printed (text), text);
}

INSTANTIATE_TEST_SUITE_P (All, ParseTree, ::testing::ValuesIn (tree_cases));

struct error_case
{
  const char *text;
  tuk::parse_status at_end_false; // the status while more input may come
  const char *error;
};

const error_case error_cases[] = {
  { "echo 'a", tuk::parse_status::incomplete, "unexpected EOF while looking for matching `''" },
  { "if true; then", tuk::parse_status::incomplete, "syntax error: unexpected end of file" },
  { "a &&", tuk::parse_status::incomplete, "syntax error: unexpected end of file" },
  { "echo $(a", tuk::parse_status::incomplete, "unexpected EOF while looking for matching `)'" },
  { "echo )", tuk::parse_status::error, "syntax error near unexpected token `)'" },
  { "fi", tuk::parse_status::error, "syntax error near unexpected token `fi'" },
  { "a; ;", tuk::parse_status::error, "syntax error near unexpected token `;'" },
  { "case x in x) a;; b", tuk::parse_status::error, "syntax error near unexpected token `newline'" },
  { "case x in x) a;;", tuk::parse_status::incomplete, "syntax error: unexpected end of file" },
  { "{ }", tuk::parse_status::error, "syntax error near unexpected token `}'" },
  { "f() echo", tuk::parse_status::error, "syntax error near unexpected token `echo'" },
  { "for 1 in a; do :; done", tuk::parse_status::error, "`1': not a valid identifier" },
  { "echo ${a!}", tuk::parse_status::error, "${a!}: bad substitution" },
  { "echo >", tuk::parse_status::error, "syntax error near unexpected token `newline'" },
  { "select x", tuk::parse_status::error, "syntax error: `select' is not supported" },
  { "[[ x ]]", tuk::parse_status::error, "syntax error: `[[' is not supported" },
  { "a | ! b", tuk::parse_status::error, "syntax error near unexpected token `!'" },
};

class ParseError : public ::testing::TestWithParam<error_case>
{
};

TEST_P (ParseError, SaysWhatAndWhetherMoreCouldMend)
{
  const error_case &c = GetParam ();
  // The shell's readers end every line with a newline, the last one too.
  std::string text = std::string (c.text) + "\n";
  tuk::command_list list;
  std::string error;
  EXPECT_EQ (tuk::parse_text (text, true, &list, &error), tuk::parse_status::error);
  EXPECT_EQ (error, c.error);
  EXPECT_TRUE (list.empty ());
  EXPECT_EQ (tuk::parse_text (text, false, &list, &error), c.at_end_false);
}

INSTANTIATE_TEST_SUITE_P (All, ParseError, ::testing::ValuesIn (error_cases));

TEST (ParseReader, AsksForALineOnlyWhileACommandIsOpen)
{
  counting_reader reader ({ "if true", "then echo 'a", "b'", "fi; echo x",
                            "echo y", "cat <<E", "body", "E", "" });
  tuk::command_parser parser (&reader);
  tuk::command_list list;
  std::string error;
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  // All of the if and what follows it on its last line, nothing more.
  EXPECT_EQ (reader.asked, (std::vector<bool>{ false, true, true, true }));
  ASSERT_EQ (list.size (), 2u);
  EXPECT_EQ (list[0].pipelines[0].commands[0].kind, tuk::command::if_clause);
  EXPECT_EQ (parser.command_text (), "if true\nthen echo 'a\nb'\nfi; echo x");
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_EQ (reader.asked.size (), 5u);
  EXPECT_EQ (list[0].pipelines[0].line, 5);
  // A here-document's body is read with its command.
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_EQ (reader.asked.size (), 8u);
  const tuk::redirection &r = list[0].pipelines[0].commands[0].redirections[0];
  ASSERT_NE (r.here_body, nullptr);
  EXPECT_EQ (tuk::format_word (*r.here_body), "'body\n'");
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_TRUE (list.empty ());
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_TRUE (parser.at_end ());
}

TEST (ParseReader, ReadsOnAfterAnError)
{
  counting_reader reader ({ "echo ) x", "echo ok" });
  tuk::command_parser parser (&reader);
  tuk::command_list list;
  std::string error;
  EXPECT_EQ (parser.next_command (&list, &error), tuk::parse_status::error);
  EXPECT_EQ (parser.error_line (), 1);
  EXPECT_EQ (parser.error_text (), "echo ) x");
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_EQ (tuk::format_list (list), "echo ok\n");
}

const std::string *
test_aliases (const std::string &name, void *)
{
  static const std::string ll = "ls -l ", loop = "loop x", then = "if true; then";
  if (name == "ll")
    return &ll;
  if (name == "loop")
    return &loop; // expands into itself: once only
  if (name == "when")
    return &then;
  return nullptr;
}

TEST (ParseAliases, ExpandInCommandPositionOnly)
{
  counting_reader reader ({ "ll ll; echo ll", "loop", "when echo in; fi" });
  tuk::command_parser parser (&reader);
  parser.set_aliases (test_aliases, nullptr);
  tuk::command_list list;
  std::string error;
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  // A value ending in a blank looks up the next word too.
  EXPECT_EQ (tuk::format_list (list), "ls -l ls -l\necho ll\n");
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_EQ (tuk::format_list (list), "loop x\n");
  ASSERT_EQ (parser.next_command (&list, &error), tuk::parse_status::ok);
  EXPECT_EQ (tuk::format_list (list), "if\ntrue\nthen\necho in\nfi\n");
}

// Nesting deeper than the stack could hold is an error, not a crash.
TEST (ParseDepth, HundredThousandLevelsAreRefused)
{
  const size_t levels = 100000;
  struct nest
  {
    const char *open, *close;
  };
  for (nest n : { nest{ "{ ", "; }" }, nest{ "( ", " )" },
                  nest{ "if true; then ", "; fi" }, nest{ "echo $(", ")" },
                  nest{ "while ", "; do :; done" } })
    {
      std::string text;
      for (size_t i = 0; i < levels; i++)
        text += n.open;
      text += "true";
      for (size_t i = 0; i < levels; i++)
        text += n.close;
      tuk::command_list list;
      std::string error;
      EXPECT_EQ (tuk::parse_text (text, true, &list, &error), tuk::parse_status::error)
          << n.open;
      EXPECT_EQ (error, "syntax error: commands nested too deeply") << n.open;
    }
}

TEST (ParseSize, AMegabyteFunctionParsesOnce)
{
  std::string text = "f() {\n";
  while (text.size () < 1024 * 1024)
    text += "  if [ \"$1\" = x ]; then echo \"${2:-y}\" | cat; fi\n";
  text += "}\nf x";
  tuk::command_list list;
  std::string error;
  ASSERT_EQ (tuk::parse_text (text, true, &list, &error), tuk::parse_status::ok) << error;
  ASSERT_EQ (list.size (), 2u);
  EXPECT_EQ (list[0].pipelines[0].commands[0].kind, tuk::command::function_definition);
}

} // namespace
