// Arithmetic on its own, through a table of variables: every operator,
// constant and error, with the results and messages bash gives.  The
// table is checked against bash itself too, so that it stays bash's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "expand/arith.h"

namespace
{

// Stands in for the shell's variables when the evaluator asks for names or assigns to them. A name
// missing from values is unset, while one mapped to an empty string is set and evaluates to 0, as
// the row for e shows.
class table_variables : public tuk::arith_variables
{
public:
  std::map<std::string, std::string> values;
  // Consulted by set alone, so reading r still works. A name with no entry counts as writable.
  std::map<std::string, bool> readonly;

  // Returns null for an unset name, else a pointer into the map itself. Map nodes do not move when
  // other names are added, so the pointer outlives such a set, but a set of the same name changes
  // the string it points to.
  const std::string *
  get (const std::string &name) override
  {
    auto it = values.find (name);
    return it == values.end () ? nullptr : &it->second;
  }

  // On refusal the value stays as it was and *error gets the whole message. The row for r=2
  // expects that text word for word after the "error: " that evaluate adds.
  bool
  set (const std::string &name, const std::string &value,
       std::string *error) override
  {
    // The [] lookup adds a false entry for a name not seen before, which means the same as no
    // entry. This is also why the map cannot be const here.
    if (readonly[name])
      {
        *error = name + ": readonly variable";
        return false;
      }
    // Creates the variable if it was unset: after u=5 the name u is in the table, and the row's
    // u_after is "5" rather than "unset".
    values[name] = value;
    return true;
  }
};

// The variables every row starts with.  r is read-only; u and y are unset.
const std::vector<std::pair<const char *, const char *> > start_values = {
  { "x", "3" },   { "v", " 12 " }, { "s", "1 2" }, { "n", "-" },
  { "e", "" },    { "p", "0x10" }, { "c", "d" },   { "d", "1+" },
  { "w", "w" },   { "a", "b" },    { "b", "a" },   { "q", "x" },
  { "k", "x=" },  { "r", "1" },   { "o", "010" }, { "z", "0" },
  { "g", "18446744073709551617" },
};

// Builds a new table on each call because rows have side effects. With a shared one, x=5 would
// leave 5 behind and later rows that count on x being 3 would fail.
table_variables
fresh_variables ()
{
  table_variables vars;
  // Writes to the map directly and not through set, so r gets its value whatever its read-only
  // mark says.
  for (const auto &v : start_values)
    vars.values[v.first] = v.second;
  vars.readonly["r"] = true;
  return vars;
}

// Comes in two shapes: a success gives all four fields, an error just the first two. Both tests
// over the table take a null x_after as the sign of an error row, so a success row must fill in
// x_after and u_after.
struct row
{
  const char *expr;
  // The value, or "error: " and the message.
  const char *result;
  // After a success: x's and u's values ("unset" for none).
  const char *x_after = nullptr, *u_after = nullptr;
};

// Some results worth tracing: x++ + ++x is 3 + 5 = 8 and leaves x at 5; x+++x reads as x++ + x, so
// 3 + 4 = 7. Shift counts use their low six bits: 1<<64 shifts by 0, and 1<<-1 by 63. In -2**2 the
// sign binds first, giving 4. An error begins with the text being evaluated, which for a variable
// is its value: s reports "1 2", not "s".
const row rows[] = {
    { "1+2*3", "7", "3", "unset" },
    { "(1+2)*3", "9", "3", "unset" },
    { "-7/2", "-3", "3", "unset" },
    { "-7%3", "-1", "3", "unset" },
    { "7%-3", "1", "3", "unset" },
    { "2**10", "1024", "3", "unset" },
    { "3**3**2", "19683", "3", "unset" },
    { "-2**2", "4", "3", "unset" },
    { "2**63", "-9223372036854775808", "3", "unset" },
    { "2**64", "0", "3", "unset" },
    { "2**-1", "error: 2**-1: exponent less than 0 (error token is \"1\")" },
    { "0**0", "1", "3", "unset" },
    { "1<<3", "8", "3", "unset" },
    { "1<<64", "1", "3", "unset" },
    { "1<<63", "-9223372036854775808", "3", "unset" },
    { "1<<-1", "-9223372036854775808", "3", "unset" },
    { "-8>>1", "-4", "3", "unset" },
    { "-1>>63", "-1", "3", "unset" },
    { "5&3", "1", "3", "unset" },
    { "5|3", "7", "3", "unset" },
    { "5^3", "6", "3", "unset" },
    { "~5", "-6", "3", "unset" },
    { "!5", "0", "3", "unset" },
    { "!0", "1", "3", "unset" },
    { "- -5", "5", "3", "unset" },
    { "--5", "5", "3", "unset" },
    { "++5", "5", "3", "unset" },
    { "1 ++ 2", "3", "3", "unset" },
    { "3<5", "1", "3", "unset" },
    { "5<=5", "1", "3", "unset" },
    { "6>=7", "0", "3", "unset" },
    { "4>3", "1", "3", "unset" },
    { "2==2", "1", "3", "unset" },
    { "2!=2", "0", "3", "unset" },
    { "1&&0", "0", "3", "unset" },
    { "0||3", "1", "3", "unset" },
    { "1?2:3", "2", "3", "unset" },
    { "0?2:3", "3", "3", "unset" },
    { "1>2?3:4?5:6", "5", "3", "unset" },
    { "1 ? 2 : 3 , 7", "7", "3", "unset" },
    { "010", "8", "3", "unset" },
    { "0x1f", "31", "3", "unset" },
    { "0X1F", "31", "3", "unset" },
    { "0x", "0", "3", "unset" },
    { "00", "0", "3", "unset" },
    { "0", "0", "3", "unset" },
    { "2#101", "5", "3", "unset" },
    { "16#ff", "255", "3", "unset" },
    { "36#z", "35", "3", "unset" },
    { "37#a", "10", "3", "unset" },
    { "37#A", "36", "3", "unset" },
    { "64#@", "62", "3", "unset" },
    { "64#_", "63", "3", "unset" },
    { "62#Z", "61", "3", "unset" },
    { "10#0010", "10", "3", "unset" },
    { "9223372036854775807+1", "-9223372036854775808", "3", "unset" },
    { "-9223372036854775807-1", "-9223372036854775808", "3", "unset" },
    { "9223372036854775808", "-9223372036854775808", "3", "unset" },
    { "99999999999999999999", "7766279631452241919", "3", "unset" },
    { "(-9223372036854775807-1)/-1", "-9223372036854775808", "3", "unset" },
    { "(-9223372036854775807-1)%-1", "0", "3", "unset" },
    { "(-9223372036854775807-1)*-1", "-9223372036854775808", "3", "unset" },
    { "", "0", "3", "unset" },
    { "   ", "0", "3", "unset" },
    { "x", "3", "3", "unset" },
    { "$x", "error: $x: syntax error: operand expected (error token is \"$x\")" },
    { "y", "0", "3", "unset" },
    { "x+y", "3", "3", "unset" },
    { "x++", "3", "4", "unset" },
    { "x++ + ++x", "8", "5", "unset" },
    { "x+++x", "7", "4", "unset" },
    { "x---x", "1", "2", "unset" },
    { "++x", "4", "4", "unset" },
    { "--x", "2", "2", "unset" },
    { "x--", "3", "2", "unset" },
    { "x ++", "3", "4", "unset" },
    { "++ x", "4", "4", "unset" },
    { "x=5", "5", "5", "unset" },
    { "x=y=7", "7", "7", "unset" },
    { "x+=2", "5", "5", "unset" },
    { "x-=2", "1", "1", "unset" },
    { "x*=2", "6", "6", "unset" },
    { "x/=2", "1", "1", "unset" },
    { "x%=2", "1", "1", "unset" },
    { "x<<=2", "12", "12", "unset" },
    { "x>>=1", "1", "1", "unset" },
    { "x&=2", "2", "2", "unset" },
    { "x|=4", "7", "7", "unset" },
    { "x^=1", "2", "2", "unset" },
    { "x/=0", "error: x/=0: division by 0 (error token is \"0\")" },
    { "x%=0", "error: x%=0: division by 0 (error token is \"0\")" },
    { "x=1,x+1", "2", "1", "unset" },
    { "0&&(x=9)", "0", "3", "unset" },
    { "1||(x=9)", "1", "3", "unset" },
    { "1&&(x=9)", "1", "9", "unset" },
    { "0||(x=9)", "1", "9", "unset" },
    { "0 ? x=8 : 9", "9", "3", "unset" },
    { "1 ? x=8 : 9", "8", "8", "unset" },
    { "0 ? 9 : (x=8)", "8", "8", "unset" },
    { "0 && 1/0", "0", "3", "unset" },
    { "1 || 1/0", "1", "3", "unset" },
    { "0 ? 1/0 : 2", "2", "3", "unset" },
    { "1 ? 2 : 1/0", "2", "3", "unset" },
    { "0 && w", "0", "3", "unset" },
    { "1 ? 1 : w", "1", "3", "unset" },
    { "v", "12", "3", "unset" },
    { "v+1", "13", "3", "unset" },
    { "s", "error: 1 2: syntax error in expression (error token is \"2\")" },
    { "s*2", "error: 1 2: syntax error in expression (error token is \"2\")" },
    { "n", "error: -: syntax error: operand expected (error token is \"-\")" },
    { "e", "0", "3", "unset" },
    { "p", "16", "3", "unset" },
    { "c", "error: 1+: syntax error: operand expected (error token is \"+\")" },
    { "w", "error: w: expression recursion level exceeded (error token is \"w\")" },
    { "a", "error: b: expression recursion level exceeded (error token is \"b\")" },
    { "1/0", "error: 1/0: division by 0 (error token is \"0\")" },
    { "1%0", "error: 1%0: division by 0 (error token is \"0\")" },
    { "1/0 + 2", "error: 1/0 + 2: division by 0 (error token is \"0 + 2\")" },
    { "(1+1)/(1-1)", "error: (1+1)/(1-1): division by 0 (error token is \"(1-1)\")" },
    { "2+1/0", "error: 2+1/0: division by 0 (error token is \"0\")" },
    { "1+", "error: 1+: syntax error: operand expected (error token is \"+\")" },
    { "1 + ", "error: 1 + : syntax error: operand expected (error token is \"+ \")" },
    { "++", "error: ++: syntax error: operand expected (error token is \"+\")" },
    { "--", "error: --: syntax error: operand expected (error token is \"-\")" },
    { "x++ ++", "error: x++ ++: syntax error: operand expected (error token is \"+\")" },
    { "3 ++", "error: 3 ++: syntax error: operand expected (error token is \"+\")" },
    { "1 2", "error: 1 2: syntax error in expression (error token is \"2\")" },
    { "x 3", "error: x 3: syntax error in expression (error token is \"3\")" },
    { "1 + 2 3 + 4", "error: 1 + 2 3 + 4: syntax error in expression (error token is \"3 + 4\")" },
    { "x = 1 + * 2", "error: x = 1 + * 2: syntax error: operand expected (error token is \"* 2\")" },
    { "1?2:3:4", "error: 1?2:3:4: syntax error in expression (error token is \":4\")" },
    { "1?2", "error: 1?2: `:' expected for conditional expression (error token is \"2\")" },
    { "1 ? 2", "error: 1 ? 2: `:' expected for conditional expression (error token is \"2\")" },
    { "1?2:", "error: 1?2:: expression expected (error token is \":\")" },
    { "0?", "error: 0?: expression expected (error token is \"?\")" },
    { "0 ? 1 : ", "error: 0 ? 1 : : expression expected (error token is \": \")" },
    { ":", "error: :: syntax error: operand expected (error token is \":\")" },
    { "#", "error: #: syntax error: operand expected (error token is \"#\")" },
    { "#1", "error: #1: syntax error: operand expected (error token is \"#1\")" },
    { "1 @ 2", "error: 1 @ 2: syntax error: invalid arithmetic operator (error token is \"@ 2\")" },
    { "1;2", "error: 1;2: syntax error: invalid arithmetic operator (error token is \";2\")" },
    { "1.5", "error: 1.5: syntax error: invalid arithmetic operator (error token is \".5\")" },
    { "(1", "error: (1: missing `)' (error token is \"1\")" },
    { "(1 2", "error: (1 2: missing `)' (error token is \"2\")" },
    { "1)", "error: 1): syntax error in expression (error token is \")\")" },
    { "2#12", "error: 2#12: value too great for base (error token is \"2#12\")" },
    { "09", "error: 09: value too great for base (error token is \"09\")" },
    { "08#9", "error: 08#9: value too great for base (error token is \"08#9\")" },
    { "0x1G", "error: 0x1G: value too great for base (error token is \"0x1G\")" },
    { "1e3", "error: 1e3: value too great for base (error token is \"1e3\")" },
    { "65#1", "error: 65#1: invalid arithmetic base (error token is \"65#1\")" },
    { "1#1", "error: 1#1: invalid arithmetic base (error token is \"1#1\")" },
    { "0#1", "error: 0#1: invalid number (error token is \"0#1\")" },
    { "3#", "error: 3#: invalid integer constant (error token is \"3#\")" },
    { "10#", "error: 10#: invalid integer constant (error token is \"10#\")" },
    { "2#", "error: 2#: invalid integer constant (error token is \"2#\")" },
    { "2#-1", "error: 2#: invalid integer constant (error token is \"2#\")" },
    { "16#fz+1", "error: 16#fz: value too great for base (error token is \"16#fz\")" },
    { "1=2", "error: 1=2: attempted assignment to non-variable (error token is \"=2\")" },
    { "5=", "error: 5=: attempted assignment to non-variable (error token is \"=\")" },
    { "(x)=4", "error: (x)=4: attempted assignment to non-variable (error token is \"=4\")" },
    { "x+1=9", "error: x+1=9: attempted assignment to non-variable (error token is \"=9\")" },
    { "1+x=9", "error: 1+x=9: attempted assignment to non-variable (error token is \"=9\")" },
    { "++x++", "error: ++x++: ++: assignment requires lvalue (error token is \"++\")" },
    { "++x=3", "error: ++x=3: attempted assignment to non-variable (error token is \"=3\")" },
    { "x++=3", "error: x++=3: attempted assignment to non-variable (error token is \"=3\")" },
    { "-x=3", "error: -x=3: attempted assignment to non-variable (error token is \"=3\")" },
    { "x=", "error: x=: syntax error: operand expected (error token is \"=\")" },
    { "x+=", "error: x+=: syntax error: operand expected (error token is \"+=\")" },
    { "0x7fffffffffffffff+1", "-9223372036854775808", "3", "unset" },
    { "1 ? x=2 : 3", "2", "2", "unset" },
    { "1 ? 1 : x=8", "error: 1 ? 1 : x=8: attempted assignment to non-variable (error token is \"=8\")" },
    { "u=5", "5", "3", "5" },
    { "u+=1", "1", "3", "1" },
    { "u", "0", "3", "unset" },
    { "r=2", "error: r: readonly variable" },
    { "r", "1", "3", "unset" },
    { "q+=1", "4", "3", "unset" },
    { "q", "3", "3", "unset" },
    { "k", "error: x=: syntax error: operand expected (error token is \"=\")" },
    { "k=5", "5", "3", "unset" },
    // Values that look like plain numbers: a leading 0 is still octal, a
    // lone 0 is zero, and digits past 64 bits wrap around.
    { "o", "8", "3", "unset" },
    { "z+1", "1", "3", "unset" },
    { "g", "1", "3", "unset" },
};

// Folds success and failure into one string, so that a row's result can be compared directly in
// either case. Assignments made by the expression stay in *vars, where the caller can check them
// afterwards.
std::string
evaluate (table_variables *vars, const std::string &expr,
          bool nounset = false)
{
  int64_t value = 0;
  std::string error;
  if (!tuk::arith_evaluate (expr, vars, nounset, &value, &error))
    return "error: " + error;
  return std::to_string (value);
}

// Gives the same word for a missing variable as ${u-unset} prints in the bash script, so one table
// column serves both tests. It uses find because [] would create the variable, and does not
// compile on a const map.
std::string
value_or_unset (const table_variables &vars, const char *name)
{
  auto it = vars.values.find (name);
  return it == vars.values.end () ? "unset" : it->second;
}

TEST (Arith, EveryRowAsBashGivesIt)
{
  for (const row &r : rows)
    {
      table_variables vars = fresh_variables ();
      // Names the failing row in the output. As the checks are EXPECT and not ASSERT, the loop
      // goes on and one run reports all the rows that differ.
      SCOPED_TRACE (std::string ("$((") + r.expr + "))");
      EXPECT_EQ (evaluate (&vars, r.expr), r.result);
      // Error rows have null here, which must not reach a comparison with a std::string. What a
      // failed expression did to x and u is therefore not checked.
      if (r.x_after != nullptr)
        {
          EXPECT_EQ (value_or_unset (vars, "x"), r.x_after);
          EXPECT_EQ (value_or_unset (vars, "u"), r.u_after);
        }
    }
}

// The same rows run by bash, one subshell each, from one script: the
// table must be what bash gives, not what this evaluator happens to.
TEST (Arith, TheTableIsBashs)
{
  if (access ("/bin/bash", X_OK) != 0)
    GTEST_SKIP () << "no bash";
  std::string script;
  // The values go between single quotes unescaped, which keeps the blanks in " 12 " and "1 2". A
  // start value that itself holds a single quote would break the script.
  for (const auto &v : start_values)
    script += std::string (v.first) + "='" + v.second + "'; ";
  script += "readonly r; unset u y\n";
  for (const row &r : rows)
    {
      std::string quoted;
      // A single quote inside the expression becomes '\'': close the quotes, an escaped quote,
      // open them again. Everything else, such as the $ in $x, is literal between single quotes.
      for (const char *p = r.expr; *p; p++)
        quoted += *p == '\'' ? std::string ("'\\''") : std::string (1, *p);
      // Going through E keeps $x unexpanded: bash expands $E once and does not expand the result
      // again, so the arithmetic sees the characters $x. An arithmetic error ends the subshell
      // before the second echo, but not the script. The @@ is printed outside the subshell, so it
      // closes the block after a failure too.
      script += "E='" + quoted
                + "'; ( echo \"$(($E))\"; echo \"x=$x u=${u-unset}\" ) "
                  "2>&1; echo @@\n";
    }
  tuk::child_result out = tuk::run_in_child ([&] () {
    // The name given as argv[0] is the one bash puts before its error messages, and the expected
    // text below relies on it being "bash". The null ends the list for execv.
    const char *argv[] = { "bash", "-c", script.c_str (), nullptr };
    execv ("/bin/bash", const_cast<char **> (argv));
    // Reached just when execv fails. _exit leaves at once, without running the test program's own
    // exit handlers in the child.
    _exit (97);
  });
  std::vector<std::string> blocks;
  std::string text = out.out;
  // Cuts the output at each marker: "7\nx=3 u=unset\n@@\n" yields the block "7\nx=3 u=unset\n".
  // The marker and its newline are the 3 characters dropped. Anything after the last marker
  // belongs to no block.
  for (size_t at; (at = text.find ("@@\n")) != std::string::npos;)
    {
      blocks.push_back (text.substr (0, at));
      text.erase (0, at + 3);
    }
  // Blocks are matched to rows by position alone, so a wrong count has to stop the test here: the
  // pairs would be shifted, or the index would run past the table.
  ASSERT_EQ (blocks.size (), sizeof rows / sizeof rows[0]);
  for (size_t i = 0; i < blocks.size (); i++)
    {
      const row &r = rows[i];
      SCOPED_TRACE (r.expr);
      std::string expect = std::string (r.result) + "\n";
      if (r.x_after != nullptr)
        expect += std::string ("x=") + r.x_after + " u=" + r.u_after + "\n";
      else
        expect = "bash: line 1: " + expect.substr (7);
      std::string got = blocks[i];
      // bash numbers the line of the script.
      size_t line = got.find ("line ");
      if (r.x_after == nullptr && line != std::string::npos)
        got.replace (line, got.find (':', line) - line, "line 1");
      EXPECT_EQ (got, expect);
    }
}

TEST (Arith, UnsetUnderNounsetIsAnError)
{
  // One table serves all four checks, so their order matters: y=2 sets y and must come last, or
  // y+1 would no longer find it unset.
  table_variables vars = fresh_variables ();
  EXPECT_EQ (evaluate (&vars, "y+1", true), "error: y: unbound variable");
  EXPECT_EQ (evaluate (&vars, "x+1", true), "4");
  // The branch not taken looks nothing up.
  EXPECT_EQ (evaluate (&vars, "0 && y", true), "0");
  // A plain assignment does not read the old value, so an unset target is no error even under
  // nounset.
  EXPECT_EQ (evaluate (&vars, "y=2", true), "2");
}

// Deep or long input: a clear error where the nesting is too deep for the
// stack, a value where only the length is great; never a crash.
TEST (Arith, DeepAndLongInput)
{
  table_variables vars = fresh_variables ();
  // An even number, which the sign tests below depend on, and far more levels than the evaluator
  // accepts as nesting.
  const size_t n = 100000;
  std::string message = evaluate (&vars, std::string (n, '(') + "1"
                                             + std::string (n, ')'));
  // Looks for a part of the message because an error can quote the whole expression, here some
  // 200000 characters. The failure output is cut to 200 for the same reason.
  EXPECT_NE (message.find ("expression recursion level exceeded"),
             std::string::npos)
      << message.substr (0, 200);
  // Checks the other side of the limit: this many parentheses must still give a value, so the
  // evaluator may not give up early. Raising arith_max_depth makes this test nest deeper along
  // with it.
  size_t most = tuk::arith_max_depth - 1;
  EXPECT_EQ (evaluate (&vars, std::string (most, '(') + "7"
                                  + std::string (most, ')')),
             "7");
  // Both chains look flat but group to the right: x=x=1 is x=(x=1), and 0?1:0?1:1 is 0?1:(0?1:1).
  // Each repeat is one more level, so 100000 of them must be refused like the parentheses.
  std::string assign_chain, cond_chain;
  for (size_t i = 0; i < n; i++)
    {
      assign_chain += "x=";
      cond_chain += "0?1:";
    }
  EXPECT_NE (evaluate (&vars, assign_chain + "1")
                 .find ("expression recursion level exceeded"),
             std::string::npos);
  EXPECT_NE (evaluate (&vars, cond_chain + "1")
                 .find ("expression recursion level exceeded"),
             std::string::npos);

  // Long but flat: prefix signs, sums, a tower of powers.
  EXPECT_EQ (evaluate (&vars, std::string (n, '-') + "5"), "5");
  // One more than n makes the count odd, so the result is !0, which is 1. An even count would give
  // 0 back, the same as if the signs had been ignored.
  EXPECT_EQ (evaluate (&vars, std::string (n + 1, '!') + "0"), "1");
  // The sum counts its own terms, so a lost one shows in the result. The tower groups to the
  // right, yet has to give a value and not the recursion error: 1**1 stays 1 all the way down,
  // leaving 2**1, which is 2.
  std::string sum = "0", tower = "2";
  for (size_t i = 0; i < n; i++)
    {
      sum += "+1";
      tower += "**1";
    }
  EXPECT_EQ (evaluate (&vars, sum), "100000");
  EXPECT_EQ (evaluate (&vars, tower), "2");
}

} // namespace
