#include "program.h"

#include <sstream>

namespace shfuzz
{

node
text (std::string s)
{
  node n;
  n.s = std::move (s);
  return n;
}

node
group (std::vector<node> kids, int hoist)
{
  node n;
  n.k = node::kind::group;
  n.kids = std::move (kids);
  n.hoist = hoist;
  return n;
}

node
seq (std::string sep, size_t min, std::vector<node> kids)
{
  node n;
  n.k = node::kind::seq;
  n.s = std::move (sep);
  n.min = min;
  n.kids = std::move (kids);
  return n;
}

namespace
{
void
render_into (const node &n, std::string &out)
{
  switch (n.k)
    {
    case node::kind::text:
      out += n.s;
      break;
    case node::kind::group:
      for (const node &k : n.kids)
        render_into (k, out);
      break;
    case node::kind::seq:
      for (size_t i = 0; i < n.kids.size (); i++)
        {
          if (i > 0)
            out += n.s;
          render_into (n.kids[i], out);
        }
      break;
    }
}
} // namespace

std::string
render (const node &n)
{
  std::string out;
  render_into (n, out);
  return out;
}

// What tuk on main runs.  Switch a construct on here when it lands there
// (and the smoke run passes with it); the note says why one is off.
const feature_info features[f_count] = {
  { "pipeline", true, "" },
  { "andor", true, "" },
  { "background", true, "" },
  { "bang", true, "" },
  { "brace", true, "" },
  { "subshell", true, "" },
  { "if", true, "" },
  { "while", true, "" },
  { "while-read", true, "" },
  { "for", true, "" },
  { "case", true, "" },
  { "functions", true, "" },
  { "return", true, "" },
  { "local", true, "" },
  { "break", true, "" },
  { "set", true, "" },
  { "shift", true, "" },
  { "read", true, "" },
  { "prefix-assign", true, "" },
  { "param-forms", true, "" },
  { "cmdsub", true, "" },
  { "backquote", true, "" },
  { "arith", true, "" },
  { "heredoc", true, "" },
  { "redir-compound", true, "" },
  { "exit", true, "" },
  { "errors", true, "" },
  { "ifs", true, "" },
  { "unset-export", true, "" },
  { "unset-error", false, "the shell ends with 127 in tuk and bash (the expansion table compares "
    "it with bash only), 2 in dash" },
  { "forked-assign", false, "tuk keeps the value in the shell itself, where bash and dash assign "
    "it in the stage's process" },
  { "errexit", true, "" },
};

feature_set::feature_set ()
{
  for (unsigned f = 0; f < f_count; f++)
    on[f] = features[f].on;
}

bool
feature_set::apply (const std::string &names, bool value, std::string &error)
{
  std::stringstream in (names);
  std::string name;
  while (std::getline (in, name, ','))
    {
      if (name.empty ())
        continue;
      if (name == "all")
        {
          for (bool &b : on)
            b = value;
          continue;
        }
      unsigned f = 0;
      while (f < f_count && name != features[f].name)
        f++;
      if (f == f_count)
        {
          error = "no feature '" + name + "'";
          return false;
        }
      on[f] = value;
    }
  return true;
}

std::string
feature_set::describe () const
{
  std::string out;
  for (unsigned f = 0; f < f_count; f++)
    if (on[f])
      out += (out.empty () ? "" : ",") + std::string (features[f].name);
  return out;
}

const std::vector<fixture_file> fixture_files = {
  { "a.c", "int a;\n" },
  { "b.c", "int b;\n" },
  { "a.txt", "alpha\nbeta\n" },
  { "notes.txt", "" },
  { "in1", "one two three\nfour  five\n\nsix\n" },
  { "in2", "x=1\ny z\n" },
  { "f1", "" },
  { "f2", "old\n" },
  { "f3", "" },
  { "sub", nullptr },
  { "sub/x.c", "x\n" },
  { "home", nullptr },
};

namespace
{

// Bounds that keep a program small and its run short: the loops' counters
// stop at three turns, so nesting to MAX_DEPTH runs at most 27 bodies.
constexpr int max_depth = 3;
constexpr int max_statements = 4;
constexpr int max_words = 4;
constexpr int max_functions = 3;
constexpr int loop_turns = 3;

// Where a piece of program stands, for what may go there.
struct context
{
  int depth = 0;
  int loops = 0;         // loops around it in this function or shell
  bool in_function = false;
  bool no_writes = false; // a pipeline stage: runs beside the others
  bool errors_merged = false; // a stage whose 2>&1 follows its own redirections
  // Inside a command substitution: a message sent to standard output
  // there would be split into words that no rule could find again.
  bool captured = false;
  // Not the first statement of a body: $? on entry to a function or a loop
  // whose words held a substitution is the substitution's in bash alone.
  bool status_known = true;
  bool negated = false; // under `!`: no break or continue, as bash and dash part
  // Where set -e is ignored (a condition, under `!`, an && or || list but
  // its last, a function that may be called there): a background job
  // there ignores it too in bash and tuk, and not in dash.
  bool errexit_ignored = false;
  // The last command of a brace group with redirections (or of one
  // nested last in it): dash drops the redirections of a subshell there.
  bool ends_redirected_brace = false;
  bool forked = false;    // a pipeline stage or a background job
  int functions = 0;      // f0 .. f<functions-1> may be called
};

class generator
{
public:
  generator (uint64_t seed, const feature_set &on) : rng_ (seed), on_ (on) {}

  node program ();

private:
  std::mt19937_64 rng_;
  const feature_set &on_;
  int counters_ = 0; // loop counters made so far: _w0, _w1, ...
  int heredocs_ = 0;
  // The functions that write no file, which a pipeline stage may call.
  std::vector<bool> pure_;
  bool in_arith_assignment_ = false;
  // Whether the word being made may assign (${v:=w}, $((n1 = 1))): not in
  // a process of its own unless f_forked_assign.
  bool may_assign_ = true;

  int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng_); }
  bool chance (int percent) { return pick (100) < percent; }
  template <class T>
  const T &
  one_of (const std::vector<T> &v)
  {
    return v[pick (static_cast<int> (v.size ()))];
  }
  bool has (feature f) const { return on_[f]; }

  node list (context c, int most = max_statements);
  node statement (context c, bool first);
  node and_or (context c);
  node pipeline (context c);
  node command (context c);
  node simple (context c);
  node compound (context c);
  node redirections (context c, bool compound_command, bool nested = false);
  // PLAIN: no command substitution, whose lines a message quoting the word
  // would spread over lines that no rule finds.
  node word (context c, bool numeric = false, bool plain = false);
  node words (context c, int most);
  std::string literal ();
  std::string variable ();
  std::string parameter (bool may_fail = true);
  std::string glob ();
  std::string arith (int depth);
  std::string number_word ();
  node heredoc (context c);
  node test_command (context c);
};

node
generator::program ()
{
  std::vector<node> top;
  context c;
  if (has (f_functions))
    {
      int n = pick (max_functions + 1);
      for (int i = 0; i < n; i++)
        {
          context body = c;
          body.in_function = true;
          body.functions = i; // only those before: no recursion
          body.depth = 1;
          body.no_writes = chance (50);
          body.forked = body.no_writes; // a stage may call it
          body.captured = true; // it may be called inside $(...)
          body.errexit_ignored = true; // or in a condition
          pure_.push_back (body.no_writes);
          top.push_back (group ({ text ("f" + std::to_string (i) + "() {\n"),
                                  list (body), text ("\n}") }));
        }
      c.functions = n;
    }
  node main = list (c, max_statements + 2);
  for (node &s : main.kids)
    top.push_back (std::move (s));
  return seq ("\n", 0, std::move (top));
}

node
generator::list (context c, int most)
{
  std::vector<node> s;
  int n = 1 + pick (most);
  for (int i = 0; i < n; i++)
    {
      context here = c;
      here.ends_redirected_brace = c.ends_redirected_brace && i + 1 == n;
      s.push_back (statement (here, i == 0));
    }
  return seq ("\n", 1, std::move (s));
}

node
generator::statement (context c, bool first)
{
  // Leaving a loop, a function or the shell: whole statements, never under
  // `!`, in a pipeline or in the background, where bash and dash part.
  if (chance (6))
    {
      // Without a number, return and exit give $?, which the first
      // statement of a body does not know (see status_known).
      std::vector<std::string> ways;
      if (c.in_function && has (f_return))
        for (const char *w : { "return", "return 1", "return 3" })
          if (!first || std::string (w) != "return")
            ways.push_back (w);
      if (c.loops > 0 && has (f_break) && !c.negated)
        for (const char *w : { "break", "continue" })
          ways.push_back (w);
      if (c.loops > 1 && has (f_break) && !c.negated)
        for (const char *w : { "break 2", "continue 2" })
          ways.push_back (w);
      if (has (f_exit) && chance (30))
        for (const char *w : { "exit", "exit 3", "exit 0" })
          if (!first || std::string (w) != "exit")
            ways.push_back (w);
      if (!ways.empty ())
        return text (one_of (ways));
    }
  if (has (f_ifs) && !c.no_writes && chance (4))
    return text (one_of<std::string> ({ "IFS=:", "IFS=' ,'", "IFS=", "unset IFS", "IFS=' \t\n'",
                                        "IFS=:," }));
  // Not inside a substitution or a function, which may run where -e is
  // ignored: bash and tuk ignore a set -e made there too, dash does not.
  if (has (f_errexit) && !c.forked && !c.captured && chance (3))
    return text (chance (60) ? "set -e" : "set +e");
  if (has (f_unset_export) && !c.no_writes && chance (4))
    return text (one_of<std::string> ({ "unset ", "export ", "unset -v " }) + variable ());
  if (has (f_unset_export) && chance (3))
    return text ("sh -c 'echo \"<$" + variable () + ">\"'");
  if (has (f_shift) && chance (5))
    {
      // Guarded, and so a statement of its own: past the end, dash ends
      // the shell and tuk goes on as bash does, and both are POSIX.
      std::string n = one_of<std::string> ({ "", "0", "1", "2", "5" });
      return group ({ text ("[ $# -ge " + (n.empty () ? "1" : n) + " ] && shift"
                            + (n.empty () ? "" : " ") + n),
                      redirections (c, false) });
    }
  c.status_known = !first;
  if (has (f_background) && !c.no_writes && chance (4))
    {
      // Waited for at once: the job's output comes before what follows.
      context job = c;
      job.ends_redirected_brace = false;
      job.no_writes = true;
      job.loops = 0; // a subshell: a loop around it is not its own
      job.forked = true;
      if (has (f_errexit) && c.errexit_ignored)
        return group ({ text ("{ set +e\n"), pipeline (job), text ("\n} &\nwait") }, -1);
      return group ({ pipeline (job), text (" &\nwait") }, -1);
    }
  if (has (f_heredoc) && chance (6))
    return heredoc (c);
  return and_or (c);
}

node
generator::and_or (context c)
{
  // Nested to the left as the operators bind, so that any pipeline of the
  // chain may be dropped: each link is a sequence of its own.
  int n = has (f_andor) && chance (25) ? 1 + pick (2) : 0;
  if (n > 0)
    c.ends_redirected_brace = false;
  // All but the last pipeline of the list run where set -e is ignored.
  context before = c;
  before.errexit_ignored = n > 0 || c.errexit_ignored;
  node chain = pipeline (before);
  for (int i = 0; i < n; i++)
    chain = seq (chance (50) ? " && " : " || ", 1,
                 { std::move (chain), pipeline (i + 1 < n ? before : c) });
  return chain;
}

// Whether any of NODES holds a command substitution.  tuk expands the
// words of every stage in the shell before the stages start, so one in an
// earlier stage sets the $? that a later one reads, where bash and dash
// expand each stage's words in its own child.
bool
substitutes (const std::vector<node> &nodes)
{
  for (const node &n : nodes)
    {
      std::string s = render (n);
      if (s.find ("$( ") != std::string::npos || s.find ('`') != std::string::npos)
        return true;
    }
  return false;
}

node
generator::pipeline (context c)
{
  bool bang = has (f_bang) && chance (8);
  if (bang)
    {
      c.negated = true;
      c.errexit_ignored = true;
      c.ends_redirected_brace = false;
    }
  node p;
  if (has (f_pipeline) && chance (20))
    {
      // The stages run at once: none writes a file, and all but the last
      // send their errors down the pipe, where they keep their order.
      context stage = c;
      stage.ends_redirected_brace = false;
      stage.no_writes = true;
      stage.loops = 0;
      stage.forked = true;
      std::vector<node> stages;
      int n = 2 + pick (2);
      for (int i = 0; i < n; i++)
        {
          stage.errors_merged = i + 1 < n;
          // Stages after the first read what comes in, so the ones before
          // seldom meet a closed pipe; none rewrites or reorders the text,
          // which may hold messages that the rules still have to find.
          if (i > 0 && chance (60))
            stages.push_back (text (one_of<std::string> (
                { "cat", "wc -l", "head -n 2" })));
          else
            {
              stage.status_known = c.status_known && !substitutes (stages);
              stages.push_back (command (stage));
            }
          if (stage.errors_merged)
            stages.back () = group (
                { std::move (stages.back ()), text (c.captured ? " 2>/dev/null" : " 2>&1") });
        }
      p = seq (" | ", 1, std::move (stages));
    }
  else
    p = command (c);
  if (bang)
    return group ({ text ("! "), std::move (p) });
  return p;
}

node
generator::command (context c)
{
  bool compound_ok = c.depth < max_depth
                     && (has (f_brace) || has (f_subshell) || has (f_if) || has (f_while)
                         || has (f_for) || has (f_case) || has (f_while_read));
  if (compound_ok && chance (30))
    return compound (c);
  return simple (c);
}

node
generator::redirections (context c, bool compound_command, bool nested)
{
  std::vector<node> r;
  if (compound_command && !has (f_redir_compound))
    return seq ("", 0, {});
  // Messages differ in length from shell to shell, so no file that holds
  // one may be written at an offset that such a length moved: one
  // redirection at most per command (no `> f1 2>&1`), standard error to f3
  // only and appended, and a file truncated only for a command with no
  // commands inside (NESTED: a compound command, a function), whose
  // writes would otherwise land over what the inner ones appended.
  int n = chance (25) ? 1 : 0;
  for (int i = 0; i < n; i++)
    {
      std::vector<std::string> forms = { " < in1", " < in2" };
      if (!c.errors_merged)
        forms.push_back (" >&2");
      if (!c.errors_merged && !c.captured)
        forms.push_back (" 2>&1");
      if (!c.no_writes)
        for (const char *w : { " >> f1", " >> f2", " 2>> f3" })
          forms.push_back (w);
      if (!c.no_writes && !nested)
        for (const char *w : { " > f1", " > f2" })
          forms.push_back (w);
      if (!c.no_writes && !c.captured)
        forms.push_back (" >> f3 2>&1");
      r.push_back (text (one_of (forms)));
    }
  return seq ("", 0, std::move (r));
}

std::string
generator::literal ()
{
  // No word starts with '-' (echo's options differ) or with a separator
  // of IFS that is not white space (see leading-separator), and none holds
  // a backslash (dash's echo reads escapes).
  static const std::vector<std::string> words
      = { "a", "b", "hello", "x1", "''", "'a b'", "\"a  b\"", "42", "0", "7", "-", "a=b", "%s",
          "a:b", "'a::b:'", "' a , b '", "banana", "\"x,y\"",
          "'*'", "\"?.c\"", "\\*", "\\$s1", "'$s1'", "\"\\$s1\"", "w'x'\"y\"", "\"\"", "A_Z",
          "'#'", "a#b", "\\'", "\"it's\"" };
  return one_of (words);
}

std::string
generator::variable ()
{
  return one_of<std::string> ({ "s1", "s2", "s3", "v" });
}

// MAY_FAIL: whether it may be ${v:?w}, whose error comes before the
// command's own redirections.
std::string
generator::parameter (bool may_fail)
{
  std::string v = variable ();
  std::vector<std::string> forms = { "$" + v, "${" + v + "}", "\"$" + v + "\"", "$1", "\"$1\"",
                                     "$2", "$#", "\"$@\"", "$@", "$*", "\"$*\"",
                                     "\"${" + v + "}x\"" };
  if (has (f_param_forms))
    {
      std::string w = one_of<std::string> ({ "w", "'a b'", "\"$s2\"", "", "$s2", "*.c" });
      std::string p = one_of<std::string> ({ "*", "a", "?", "[ab]*", "'*'", "*o", "\"$s2\"" });
      std::vector<std::string> extra
          = { "${" + v + ":-" + w + "}", "${" + v + "-" + w + "}", "${" + v + ":+" + w + "}",
              "${" + v + "+" + w + "}", "${#" + v + "}", "${" + v + "%" + p + "}",
              "${" + v + "%%" + p + "}", "${" + v + "#" + p + "}", "${" + v + "##" + p + "}",
              "\"${" + v + ":-" + w + "}\"", "\"${" + v + "#" + p + "}\"" };
      if (may_assign_)
        for (const std::string &e : { "${" + v + ":=" + w + "}", "${" + v + "=" + w + "}" })
          extra.push_back (e);
      if (may_fail && has (f_unset_error))
        extra.push_back ("${" + v + ":?" + w + "}");
      for (auto &e : extra)
        forms.push_back (e);
    }
  return one_of (forms);
}

std::string
generator::glob ()
{
  return one_of<std::string> ({ "*.c", "*.txt", "?.c", "[ab].c", "*.none", "sub/*", "*",
                                "[!a]*.c", "f?", "in*", "~", "~/", "\"*\".c" });
}

std::string
generator::number_word ()
{
  std::vector<std::string> forms = { "0", "1", "2", "3", "10", "-1", "\"$n1\"", "$#" };
  if (has (f_arith))
    forms.push_back ("$((" + arith (1) + "))");
  return one_of (forms);
}

// An arithmetic expression on the numeric variables n1 and n2 (strings
// never reach it, so it never meets a word that is no number), named
// without $: an unset one is then 0, not an empty operand.  Division
// and remainder take nonzero constants only: a zero divisor's error ends
// dash's shell where bash goes on.
std::string
generator::arith (int depth)
{
  if (depth > 2 || chance (35))
    return one_of<std::string> ({ "1", "2", "7", "0", "n1", "n2", "010", "0x1f", "-3" });
  switch (pick (6))
    {
    case 0:
      return arith (depth + 1)
             + one_of<std::string> ({ " + ", " - ", " * ", " < ", " >= ", " == ", " != ", " && ",
                                      " || ", " & ", " | ", " ^ " })
             + arith (depth + 1);
    case 1:
      return arith (depth + 1) + one_of<std::string> ({ " / ", " % " })
             + one_of<std::string> ({ "2", "3", "7" });
    case 2:
      return "(" + arith (depth + 1) + ")";
    case 3:
      return one_of<std::string> ({ "-", "!", "~" }) + "(" + arith (depth + 1) + ")";
    case 4:
      {
        // In brackets: an assignment binds looser than the ternary around
        // it.  None inside another: the order of the two is the shell's.
        if (in_arith_assignment_ || !may_assign_)
          return "n2";
        in_arith_assignment_ = true;
        std::string a = "(" + one_of<std::string> ({ "n1", "n2" })
                        + one_of<std::string> ({ " = ", " += ", " -= ", " *= " })
                        + arith (depth + 1) + ")";
        in_arith_assignment_ = false;
        return a;
      }
    default:
      return arith (depth + 1) + " ? " + arith (depth + 1) + " : " + arith (depth + 1);
    }
}

node
generator::word (context c, bool numeric, bool plain)
{
  may_assign_ = !c.forked || has (f_forked_assign);
  if (numeric)
    return text (number_word ());
  int kind = pick (100);
  if (kind < 35)
    return text (literal ());
  if (kind < 60)
    return text (parameter (!c.errors_merged));
  if (kind < 75)
    return text (glob ());
  // Not among a merged stage's own words: what it writes on standard error
  // comes before the stage's 2>&1, beside the other stages.
  if (kind < 85 && has (f_cmdsub) && c.depth < max_depth && !c.errors_merged && !plain)
    {
      context inner = c;
      inner.depth++;
      inner.loops = 0;
      inner.captured = true;
      // The space keeps a subshell inside from reading as $((.  Under set
      // -e in a command that ignores it, bash ignores it inside too and
      // dash does not: a substitution starts with it off.
      node w = group ({ text (has (f_errexit) ? "$( set +e\n" : "$( "), list (inner, 2),
                        text ("\n)") });
      if (chance (40))
        return group ({ text ("\""), std::move (w), text ("\"") });
      return w;
    }
  if (kind < 90 && has (f_backquote) && !plain)
    return text ("`echo " + one_of<std::string> ({ "a", "b c", "'*'", "$s1" }) + "`");
  if (kind < 95 && has (f_arith))
    return text ("$((" + arith (0) + "))");
  // Two pieces run together into one word.  Not a lone '-' first: with
  // what the parameter gives it may be an option of echo's (-${v#*o} is
  // -ne when v is one), which dash's echo does not take.
  std::string first = literal ();
  if (first == "-")
    first = "a-";
  return text (first + parameter (!c.errors_merged));
}

node
generator::words (context c, int most)
{
  std::vector<node> w;
  int n = pick (most + 1);
  for (int i = 0; i < n; i++)
    w.push_back (group ({ text (" "), word (c) }));
  return seq ("", 0, std::move (w));
}

node
generator::test_command (context c)
{
  std::string name = chance (70) ? "[" : "test";
  std::string close = name == "[" ? " ]" : "";
  std::vector<node> parts;
  switch (pick (6))
    {
    case 0:
      parts = { word (c, false, true), text (one_of<std::string> ({ " = ", " != " })),
                word (c, false, true) };
      break;
    case 1:
      parts = { text (one_of<std::string> ({ "-n ", "-z ", "! -n " })), word (c, false, true) };
      break;
    case 2:
      parts = { text (one_of<std::string> ({ "-f ", "-s ", "-d ", "-e " })),
                text (one_of<std::string> ({ "f1", "f2", "sub", "a.c", "nosuch", "\"$s1\"" })) };
      break;
    case 3:
      parts = { word (c, true),
                text (one_of<std::string> ({ " -lt ", " -eq ", " -ge ", " -ne " })),
                word (c, true) };
      break;
    case 4:
      parts = { word (c, false, true) };
      break;
    default:
      if (!has (f_errors))
        parts = { text ("a = a") };
      else
        // Operands that are not numbers, or too many words: errors.
        parts = { text (one_of<std::string> ({ "a -lt 1", "1 -eq", "a b c", "-f a b", "'(' a" })) };
      break;
    }
  return group ({ text (name + " "), group (std::move (parts)), text (close),
                  redirections (c, false) });
}

node
generator::simple (context c)
{
  std::vector<node> prefix;
  if (has (f_prefix_assign) && chance (10))
    prefix.push_back (text (variable () + "=" + literal () + " "));
  int kind = pick (100);
  auto with = [&] (std::string name, node args) {
    std::vector<node> k = prefix;
    k.push_back (text (std::move (name)));
    k.push_back (std::move (args));
    k.push_back (redirections (c, false));
    return group (std::move (k));
  };
  if (kind < 28)
    return with ("echo", words (c, max_words));
  if (kind < 40)
    {
      std::string format = one_of<std::string> (
          { "'%s\\n'", "'[%s]'", "'%s:%s\\n'", "'<%s>\\n'", "'%5s|\\n'", "'%-3s|\\n'" });
      return with ("printf " + format, words (c, max_words));
    }
  if (kind < 44)
    return with ("printf '%d\\n'", group ({ text (" "), word (c, true) }));
  if (kind < 54)
    {
      node t = test_command (c);
      if (!prefix.empty ())
        t.kids.insert (t.kids.begin (), prefix.begin (), prefix.end ());
      return t;
    }
  if (kind < 58)
    return with (one_of<std::string> ({ "true", "false" }), seq ("", 0, {}));
  if (kind < 60)
    return group ({ text (":"), words (c, 2), redirections (c, false) });
  if (kind < 66)
    {
      // Always a file: a bare cat in a substitution would capture what the
      // stage before sent down the pipe, messages too; for that, in a
      // substitution, none of the files that messages may have reached.
      std::vector<std::string> files = { " in1", " in2", " a.txt" };
      if (!c.captured)
        for (const char *f : { " f1", " f2", " f3" })
          files.push_back (f);
      return with ("cat", text (one_of (files)));
    }
  if (kind < 72 && !c.no_writes)
    {
      // An assignment, or several.
      std::vector<node> a;
      int n = 1 + pick (2);
      for (int i = 0; i < n; i++)
        {
          std::string value = chance (60) ? literal () : parameter ();
          if (chance (20))
            a.push_back (text ("n" + std::to_string (1 + pick (2)) + "=" + number_word ()));
          else
            a.push_back (text (variable () + "=" + value));
        }
      return seq (" ", 1, std::move (a));
    }
  if (kind < 76 && has (f_set))
    {
      // Never from "$@" or $*: in a loop that would double them each turn.
      std::vector<node> w;
      int n = pick (4);
      for (int i = 0; i < n; i++)
        w.push_back (text (" " + (chance (70) ? literal () : chance (50) ? glob () : "$" + variable ())));
      return group ({ text ("set --"), seq ("", 0, std::move (w)) });
    }
  if (kind < 83 && has (f_read) && !c.no_writes)
    return with ("read" + std::string (chance (30) ? " -r" : ""),
                 group ({ text (" " + variable ()),
                          text (chance (50) ? " " + variable () : ""),
                          // Not the scratch files: a message read from one
                          // into words no rule finds again.
                          text (" < " + one_of<std::string> ({ "in1", "in2" })) }));
  if (kind < 86 && c.functions > 0)
    {
      int f = pick (c.functions);
      if (c.no_writes && !pure_[f])
        return with ("echo", words (c, max_words));
      // Assignments before a function last while it runs and are put
      // back after it, in bash and dash alike.
      std::vector<node> k = prefix;
      k.push_back (text ("f" + std::to_string (f)));
      k.push_back (words (c, 3));
      k.push_back (redirections (c, false, true));
      return group (std::move (k));
    }
  if (kind < 88 && c.in_function && has (f_local) && !c.no_writes)
    return text ("local " + variable () + "=" + literal ());
  if (kind < 91 && c.status_known)
    // The status of the command before, on its own: in a command with a
    // substitution, $? after it is the substitution's in bash and not in
    // dash.
    return text (one_of<std::string> ({ "echo $?", "printf '%d\n' $?" }));
  if (kind < 96 && has (f_errors))
    return with ("nosuch", words (c, 1));
  return with ("echo", words (c, max_words));
}

node
generator::compound (context c)
{
  context in = c;
  in.depth++;
  in.errors_merged = false; // the stage's 2>&1 holds for all inside
  std::vector<feature> kinds;
  for (feature f : { f_brace, f_subshell, f_if, f_while, f_for, f_case, f_while_read })
    if (has (f))
      kinds.push_back (f);
  feature f = one_of (kinds);
  // The redirections first, for what the body may send where.
  node redirs = f == f_subshell && c.ends_redirected_brace ? seq ("", 0, {})
                                                           : redirections (c, true, true);
  in.ends_redirected_brace
      = f == f_brace && (!redirs.kids.empty () || c.ends_redirected_brace);
  node r;
  switch (f)
    {
    case f_brace:
      r = group ({ text ("{\n"), list (in), text ("\n}") }, 1);
      break;
    case f_subshell:
      {
        context sub = in;
        sub.loops = 0;
        r = group ({ text ("(\n"), list (sub), text ("\n)") }, 1);
        break;
      }
    case f_if:
      {
        std::vector<node> elifs, otherwise;
        context condition = in;
        condition.errexit_ignored = true;
        int n = pick (3) == 0 ? 1 : 0;
        for (int i = 0; i < n; i++)
          elifs.push_back (
              group ({ text ("\nelif "), list (condition, 2), text ("\nthen\n"), list (in) }));
        if (chance (50))
          otherwise.push_back (group ({ text ("\nelse\n"), list (in) }));
        r = group ({ text ("if "), list (condition, 2), text ("\nthen\n"), list (in),
                     seq ("", 0, std::move (elifs)), seq ("", 0, std::move (otherwise)),
                     text ("\nfi") },
                   3);
        break;
      }
    case f_while:
      {
        // The counter moves before the body, so no `continue` skips it, and
        // only this loop touches it.
        std::string w = "_w" + std::to_string (counters_++);
        std::string stop (loop_turns, 'x');
        bool until = chance (40);
        // With braces, the counter's start and the loop are one command,
        // which a pipeline stage or a redirection takes whole.
        bool braced = has (f_brace);
        std::string head = (braced ? "{ " : "") + w + "=\n"
                           + (until ? "until [ \"$" + w + "\" = " + stop + " ]"
                                    : "while [ \"$" + w + "\" != " + stop + " ]")
                           + "\ndo\n" + w + "=${" + w + "}x\n";
        in.loops++;
        r = group ({ text (head), list (in), text (braced ? "\ndone\n}" : "\ndone") }, 1);
        break;
      }
    case f_while_read:
      {
        in.loops++;
        r = group ({ text ("while read " + variable () + "\ndo\n"), list (in),
                     text ("\ndone < " + one_of<std::string> ({ "in1", "in2" })) },
                   1);
        break;
      }
    case f_for:
      {
        in.loops++;
        node head = chance (20) ? text ("for v\ndo\n")
                                : group ({ text ("for v in"), words (c, 4), text ("\ndo\n") });
        r = group ({ std::move (head), list (in), text ("\ndone") }, 1);
        break;
      }
    default: // f_case
      {
        std::vector<node> items;
        int n = 1 + pick (3);
        for (int i = 0; i < n; i++)
          {
            std::string pat = one_of<std::string> (
                { "a", "*", "a*", "?", "[ab]*", "'*'", "\"$s2\"", "*.c", "hello|b", "''",
                  "x1|*1" });
            items.push_back (group ({ text ((chance (20) ? "(" : "") + pat + ")\n"), list (in),
                                      text ("\n;;") }));
          }
        r = group ({ text ("case "), word (c), text (" in\n"), seq ("\n", 0, std::move (items)),
                     text ("\nesac") });
        break;
      }
    }
  if (!redirs.kids.empty ())
    return group ({ std::move (r), std::move (redirs) }, -1);
  return r;
}

node
generator::heredoc (context c)
{
  std::string end = "E" + std::to_string (heredocs_++);
  int style = pick (3); // unquoted, quoted, tab-stripped
  std::string op = style == 1 ? "<<'" + end + "'" : style == 2 ? "<<-" + end : "<<" + end;
  std::vector<node> lines;
  int n = pick (4);
  for (int i = 0; i < n; i++)
    {
      std::string line = style == 2 ? "\t" : "";
      line += one_of<std::string> ({ "plain text", "$s1 and ${s2}", "\"quoted\" 'single'",
                                     "$1 $#", "*.c stays", "\\$s1 escaped", "" });
      if (has (f_cmdsub) && chance (20))
        line += " $(echo in)";
      if (has (f_arith) && chance (20))
        line += " $((n1 + 1))";
      lines.push_back (text (line));
    }
  std::string reader;
  if (has (f_read) && !c.no_writes && chance (30))
    reader = "read " + variable () + " " + variable ();
  else
    reader = one_of<std::string> ({ "cat", "tr a-z A-Z", "wc -l" });
  return group ({ text (reader + " " + op + "\n"), seq ("\n", 0, std::move (lines)),
                  text ("\n" + end) });
}

} // namespace

node
generate (uint64_t seed, const feature_set &on)
{
  generator g (seed, on);
  return g.program ();
}

} // namespace shfuzz
