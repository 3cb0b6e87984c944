// A forked child's own jobs, beside bash and dash: a command substitution,
// a subshell, a pipeline's stage and a background list each wait for the
// jobs they start, and get their status.  Each job outlives the start of
// its wait, so that the wait must be woken when the job ends.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { "x=$(sleep 0.2 & wait; echo waited $?); echo \"$x\"", true },
  { "x=$( (sleep 0.2; exit 3) & wait $!; echo $?); echo \"$x\"", true },
  { "(sleep 0.2 & wait $!; echo sub $?)", true },
  { "(f () { sleep 0.2 & wait; echo f $?; }; f)", true },
  { "echo | { sleep 0.2 & wait; echo piped $?; }", true },
  { "{ sh -c 'sleep 0.2; exit 4' & wait $!; echo background $?; } & wait", true },
};
TUK_DIFF_SH_SUITE (DiffChildJobs, rows);

} // namespace

} // namespace hosttest
