// Line continuations and quotes in the words that name things, beside bash
// and dash: a function's or a loop's name, a here-document's delimiter.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { "f\\\noo() { echo in; }; foo; for a\\\nb in x; do echo $ab; done", true },
  { "function b\\\nar { echo bar; }; bar", false },
  { "x=1; cat <<'a\\b'\n$x\na\\b\ncat <<\"c\\d\\$\"\n$x\nc\\d$\ncat <<E\\\nF\n$x\nEF\necho end",
    true },
  { "x=1; cat <<a\\'b\"\"\n$x\na'b\ncat <<-\"\\\\\"\n\t$x\n\t\\\necho end", true },
};
TUK_DIFF_SH_SUITE (DiffNamingWords, rows);

} // namespace

} // namespace hosttest
