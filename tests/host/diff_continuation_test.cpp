// Line continuations end to end: the built tuk beside bash and dash on the
// same line.  A backslash-newline outside single quotes, a comment and a
// quoted here-document's body is gone before anything reads the text, so it
// may fall inside a name, an operator or a reserved word; an escaped
// backslash before a newline is none.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  // After a $ and inside a parameter's name or braces.
  { "x=v; echo $\\\nx $\\\n{x} \"$\\\nx\" \"$\\\n{x}\"", true },
  { "NAME=v; echo $NA\\\nME ${NA\\\nME} \"${NA\\\nME}\" $NAME\\\n", true },
  { "x=v; echo ${\\\nx} ${#\\\nx} ${x\\\n:-d} ${y:\\\n-d} ${x%\\\nv}e", true },
  { "set -- a b; echo $\\\n? $\\\n# $\\\n1 \"$\\\n@\"", true },
  // Between $ and its parentheses, and between those of $((.
  { "echo $\\\n(echo a) $(\\\n(1+1)) $(\\\n\\\n(1+2)) $((1+\\\n1)) $\\\n((2*\\\n3))", true },
  // Inside the operators of two characters.
  { "true &\\\n& echo and; false |\\\n| echo or", true },
  { "case a in a) echo one ;\\\n; b) echo two;; esac", true },
  { "echo a >\\\nf; echo b >\\\n>f; cat f; cat <\\\nf", true },
  { "cat <\\\n<E\nin\nE", true },
  { "cat <\\\n<\\\n< word", false },
  // Between a descriptor and its redirection: the digit is no argument.
  { "{ echo err >&2; } 2\\\n>f; cat f; echo out 2\\\n>&1", true },
  // Reserved words and assignments, and a function's name.
  { "i\\\nf true; th\\\nen echo y; f\\\ni; while false; d\\\no :; do\\\nne; echo w", true },
  { "x\\\n=1 y=a\\\nb; echo $x $y", true },
  { "fo\\\no() { echo $\\\n1; }; foo arg", true },
  // A here-document's delimiter word.
  { "cat <<E\\\nOF\nbody\nEOF", true },
  // An unquoted body joins its lines, a quoted one keeps them.
  { "x=v; cat <<E\na\\\nb $\\\nx\nE\ncat <<'E'\na\\\nb $\\\nx\nE", true },
  { "cat <<E\na\\\nE\nE", true },
  // In double quotes and backquotes; not in single quotes.
  { "echo \"a\\\nb\" 'a\\\nb' `echo a\\\nb` \"`echo c\\\nd`\"", true },
  { "echo $'a\\\nb'", false },
  // An escaped backslash before a newline is no continuation.
  { "echo \\\\\necho after; echo \"\\\\\n\"", true },
  // A comment ends at its newline, a backslash before it or not.
  { "echo a # c \\\necho b", true },
  // A $(( that turns out to be a substitution of a subshell keeps the
  // continuation inside its single quotes.
  { "echo $((echo 'a\\\nb'); echo x) $(( \"1\" + 2 ))", false },
  // The text eval reads is joined as well.
  { "x=v; eval 'echo $\\\nx'", true },
  // A backslash that ends the input escapes nothing and stands for itself:
  // at the end of the line, of the text eval reads, of a file . reads.
  { "eval 'echo h\\'; printf 'echo b\\\\' > s; . ./s; echo a\\", true },
  // The line of each command is the line it starts on.
  { "echo $LINENO; echo \\\n$LINENO; echo $\\\nLINENO", false,
    "$LINENO is the line the command starts on, where bash counts the line "
    "it has read up to",
    "1\n1\n2\n", "", 0, "1\n2\n3\n", "", 0 },
  // A syntax error names the line its token starts on.
  { "echo a;\\\n;", false,
    "a syntax error names and shows the line its token starts on, where "
    "bash names the line it has read up to",
    "", "tuk: -c: line 1: syntax error near unexpected token `;;'\n"
    "tuk: -c: line 1: `echo a;'\n", 2,
    "", "tuk: -c: line 2: syntax error near unexpected token `;;'\n"
    "tuk: -c: line 2: `;'\n", 2 },
};
TUK_DIFF_SH_SUITE (DiffContinuation, rows);

} // namespace

} // namespace hosttest
