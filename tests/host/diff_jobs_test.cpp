// The job built-ins of a shell without a terminal, side by side with bash:
// the listings of jobs, the job specs every one of them reads, kill's
// signals and operands, wait's statuses, and output that cannot be
// written, which these built-ins pass over quietly where echo reports it.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace
{

using hosttest::sh_row;

const sh_row rows[] = {
  // jobs: the forms of its listing and its options.
  { "sleep 1 & jobs -l >l; kill %1; grep -c \" $! Running\" l", false },
  { "sleep 1 & jobs -p >p; kill %1; [ \"$(cat p)\" = $! ] && echo same", false },
  { "sleep 1 & jobs -lp -- %1 >p; kill %1; grep -c \"^$!\\$\" p", false },
  { "sleep 1 & jobs -- %sleep; echo $?; kill %1", false },
  { "sleep 1 & jobs | wc -l; echo \"[$(jobs %%)]\"; kill %1", false,
    "a pipeline's stages and a substitution are subshells, which list no job:"
    " their jobs are their own, none yet, as in dash; bash lists the parent's",
    "0\n[]\n", "tuk: jobs: current: no such job\n", 0,
    "1\n[[1]+  Running                 sleep 1 &]\n", "", 0 },
  { "sh -c 'exit 3' & sleep 0.3; jobs; jobs; echo $?", false },
  { "jobs -q; echo $?", false,
    "the usage line names the options tuk has, not bash's", "2\n",
    "tuk: jobs: -q: invalid option\njobs: usage: jobs [-lp] [jobspec ...]\n", 0,
    "2\n",
    "tuk: jobs: -q: invalid option\n"
    "jobs: usage: jobs [-lnprs] [jobspec ...] or jobs -x command [args]\n",
    0 },
  // Job specs: by number, by the start of the line, by a part of it.
  { "sleep 1 & sleep 2 & jobs %2 %1; kill %1 %2", false },
  { "sleep 1 & sleep 2 & jobs %?2; kill %1 %2", false },
  { "sleep 1 & sleep 2 & jobs %sl; echo $?; jobs %?e; echo $?; kill %1 %2",
    false },
  { "sleep 1 & sleep 2 & kill %s; echo $?; kill %?e; echo $?; kill %1 %2",
    false },
  { "sleep 1 & jobs %2; echo $?; jobs %-; echo $?; kill %1", false },
  { "jobs %-; echo $?", false,
    "%- names itself as %% does when there is no job; bash says the spec",
    "1\n", "tuk: jobs: previous: no such job\n", 0,
    "1\n", "tuk: jobs: %-: no such job\n", 0 },
  { "sleep 1 & jobs %99999999999999999999; echo $?; kill %1", false },
  { "sleep 1 & jobs 1 x; echo $?; kill %1", false },
  // kill: the ways to name a signal, and what it refuses.
  { "sleep 5 & kill -n 9 %1; { wait %1; } 2>/dev/null; echo $?", false },
  { "sleep 5 & kill -s sigusr1 %1; { wait %1; } 2>/dev/null; echo $?", false },
  { "sleep 5 & kill -HUP -- %1; { wait %1; } 2>/dev/null; echo $?", false },
  { "kill -s; echo $?; kill -n; echo $?; kill -s 2>&1 | wc -l", false },
  { "kill -s FOO 1; echo $?; kill -n 99 1; echo $?", false },
  { "kill -; echo $?", false },
  { "kill ''; echo $?; kill 1x; echo $?", false },
  { "kill -l sigterm HUP 0 137; echo $?; kill -l 9 nosuch 2; echo $?", false },
  { "kill -l 34 64 98 IO sigrtmin+1 SIGRTMAX-2 EXIT; echo $?", false },
  { "kill -s EXIT $$; echo $?; kill -EXIT $$; echo $?", false },
  { "sleep 5 & kill -s RTMIN+1 %1; { wait %1; } 2>/dev/null; echo $?", false },
  { "sleep 5 & kill -IO %1; { wait %1; } 2>/dev/null; echo $?", false },
  // wait: each operand in turn, the last one's status.
  { "sh -c 'exit 2' & a=$!; sh -c 'exit 3' & b=$!; wait $b $a; echo $?", false },
  { "sh -c 'exit 2' & a=$!; wait $a; echo $?; wait $a; echo $?", false },
  { "sleep 5 & kill %1; wait; echo $?; jobs", false },
  { "sh -c 'exit 6' & wait 1 $!; echo $?", false },
  // fg and bg need job control.
  { "fg; echo $?; bg %1; echo $?", false },
  // Output that cannot be written: no message, the status as it was.
  { "sleep 1 & jobs >/dev/full; echo $?; jobs -p >&-; echo $?; kill %1", false },
  { "kill -l >/dev/full; echo $?; kill -l 9 >&-; echo $?", false },
};

TUK_DIFF_SH_SUITE (DiffJobs, rows);

} // namespace
