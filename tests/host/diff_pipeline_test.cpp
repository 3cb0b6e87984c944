// Pipelines side by side with bash (and dash where the line is POSIX), row
// by row (diff_sh.h): programs, built-ins and compound commands as stages,
// each stage's pipes closed where they must be, so that a writer whose
// reader has gone ends instead of waiting; statuses and pipefail.
#include "diff_sh.h"

namespace hosttest
{
namespace
{

const sh_row rows[] = {
  // A stage that writes more than a pipe holds to a reader that stops
  // early: a built-in, a compound command, a subshell, a program; first,
  // in the middle, inside a command substitution.
  { "printf '%s\\n' $(seq 1 100000) | head -1; echo $?", true },
  { "printf '%s\\n' $(seq 1 100000) | cat | head -1; echo $?", true },
  { "echo x | printf '%s\\n' $(seq 1 100000) | head -1", true },
  { "{ printf '%s\\n' $(seq 1 100000); } | head -1", true },
  { "(printf '%s\\n' $(seq 1 100000)) | cat | head -1", true },
  { "i=0; while [ $i -lt 100000 ]; do echo $i; i=$((i+1)); done | head -2", true },
  { "seq 1 100000 | head -1", true },
  { "x=$(printf '%s\\n' $(seq 1 100000) | head -2); echo \"$x\"", true },
  // What the stages read and write: built-ins and compound commands
  // between programs, a function as a stage.
  { "echo a b | { read x y; echo \"[$y][$x]\"; } | tr a-z A-Z", true },
  { "printf 'b\\na\\n' | sort | while read l; do echo \"<$l>\"; done", true },
  { "f () { tr a b; }; echo aaa | f | cat", true },
  { "echo one | (read x; echo $x; echo two) | sort -r", true },
  { "echo gone | true; echo $?", true },
  // The status: the last stage's, or under pipefail the last failing
  // one's; a stage that cannot run.
  { "true | false; echo $?", true },
  { "false | true; echo $?", true },
  { "exit 3 | exit 4; echo $?", true },
  { "set -o pipefail; exit 3 | exit 4 | true; echo $?", false },
  { "set -o pipefail; false | true | true; echo $?; true | true; echo $?", false },
  { "echo x | ./nothing-here | cat; echo $?", false },
  { "! true | false; echo $?", true },
};

TUK_DIFF_SH_SUITE (DiffPipeline, rows);

} // namespace
} // namespace hosttest
