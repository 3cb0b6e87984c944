// Here-documents and command substitutions side by side with bash (and
// dash where the line is POSIX), row by row (diff_sh.h), where they are
// read and fed in bulk: bodies with nothing to expand and bodies whose
// runs of text end at each character a body treats specially, lines that
// only look like the delimiter, bodies cut short by the end of input;
// substitutions whose output ends on either side of a read's room, or
// carries NUL bytes past the first read.
#include "diff_sh.h"

namespace hosttest
{
namespace
{

const sh_row rows[] = {
  // Bodies with nothing to expand, under an unquoted delimiter.
  { "cat <<EOF\nplain line one\n\tsecond\tline  \nEOF", true },
  { "cat <<EOF\nEOFX\n EOF\nEOF \nxEOF\nEOF\necho after", true },
  { "cat <<-EOF\n\t\tone\n\ttwo\t\n  three\n\t\tEOF\necho after", true },
  { "cat <<EOF\nEOF\necho empty $?", true },
  { "cat <<EOF; echo between; cat <<'EOF'\nfirst body\nEOF\nsecond $body\nEOF", true },
  // Runs of text that end where a body treats a character specially.
  { "x=v; cat <<EOF\nrun of text $x then more ${x}x\ncost \\$5, a \\\\ and "
    "\\` and \\q \"q\" 'q'\nEOF",
    true },
  // A line that a backslash joins to the one before is never the
  // delimiter, nor stripped of its tabs.
  { "cat <<EOF\nab\\\ncd\\\n\\\nEOF\nEOF", true },
  { "cat <<EOF\nx\\\\\nEOF\necho after", true },
  { "cat <<EOF\nx\\\\\\\nEOF\nEOF", true },
  { "cat <<-EOF\n\tab\\\n\tcd\n\tEOF\\\n\tEOF\n\tEOF\necho after", true },
  { "cat <<'EOF'\nkept\\\nEOF\necho after", true },
  { "cat <<EOF\nprice$\n$\n${u:-$}{u} is not empty: ${PATH:+yes}\nEOF", true },
  { "cat <<EOF\nnow `echo back`quoted and $(echo dollar)paren\nEOF", true },
  { "cat <<EOF\n$((6*7))\\\nEOF", false },
  { "f() { cat <<EOF\nin a function $1\nEOF\n}; f one; f two", true },
  // A body longer than a pipe, with an expansion in its last line only:
  // its runs of text cross many lines, read from a file and from eval.
  { "{ echo 'cksum <<EOF'; seq 3000 | sed 's/$/ of a body with nothing "
    "to expand/'; echo 'last $x'; echo EOF; } > doc.sh; x=end; . ./doc.sh; "
    "eval \"$(cat doc.sh)\"; x=$(. ./doc.sh); echo \"$x\"",
    true },
  // Bodies that the end of input cuts short: bash warns, dash does not.
  { "cat <<EOF\nno end", false },
  { "cat <<EOF\nno end\n", false },
  { "cat <<EOF\nnothing $((1+1)) to end", false },
  // Substitutions whose output ends on either side of a read's room.
  { "for n in 1 127 128 129 255 256 257 65535 65536 65537 200000; do "
    "x=$(head -c $n /dev/zero | tr '\\0' a); echo \"$n ${#x}\"; done",
    true },
  { "x=$(head -c 70000 /dev/zero | tr '\\0' a; printf '\\n\\n\\n'); echo ${#x}", true },
  { "x=$(head -c 70000 /dev/zero | tr '\\0' a; echo; echo b); echo ${#x}; echo \"${x##*a}\"", true },
  // NUL bytes past the first read are dropped too, with bash's warning.
  { "x=$(head -c 70000 /dev/zero | tr '\\0' a; printf 'b\\0c\\0'); "
    "echo ${#x} ${x##*a}",
    false },
};

TUK_DIFF_SH_SUITE (DiffHereDoc, rows);

} // namespace
} // namespace hosttest
