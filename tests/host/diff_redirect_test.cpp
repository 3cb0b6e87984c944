// A subshell's own redirections as the last command of a redirected brace
// group, beside bash: they hold as anywhere else (dash drops them there,
// so it is not compared).
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { ": > f1; { ( echo in ) >> f1; } 2>&1; echo f1; cat f1", false },
  { ": > f1; : > f3; { { ( echo in ) >> f1; }; } >> f3; echo f1; cat f1; echo f3; cat f3", false },
  { ": > f1; : > f3; { ( echo in ) >> f1; :; } >> f3; cat f1 f3", true },
};
TUK_DIFF_SH_SUITE (DiffBraceTailRedirect, rows);

} // namespace

} // namespace hosttest
