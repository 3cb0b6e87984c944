// set -e in a background job started where it is ignored, beside bash:
// bash and tuk ignore it in the job too, as in any command run there;
// dash ends the job at its first failure (only bash is compared).
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { "set -e; if { false; echo job; } & wait; then echo then; fi; echo end", false },
  { "set -e; f() { { false; echo f-job; } & wait; }; f || echo or; echo end", false },
  { "set -e; while { false; echo w; } & wait; false; do :; done; echo end", false },
  // Where it is not ignored, the job ends at its failure in all three.
  { "set -e; { false; echo never; } & wait; echo end", true },
};
TUK_DIFF_SH_SUITE (DiffErrexitJob, rows);

} // namespace

} // namespace hosttest
