// The command line and the working directory beside bash and dash: tuk
// started by a line with operands after -c, -s and -, the options of set
// given on the command line, and cd and pwd through symbolic links, with
// -L and -P, CDPATH and a directory removed under the shell.
//
// A line starts the shell under test again as /proc/$$/exe, so that each
// shell runs itself with the arguments the row gives.
#include "diff_sh.h"

namespace
{

// A directory reached through a link, and one for CDPATH to find.
#define LINKS "mkdir -p real/deep cdp/target && ln -s real link; "

const hosttest::sh_row rows[] = {
  // -c TEXT NAME ARG...: $0 and the positional parameters.
  { "/proc/$$/exe -c 'echo \"$0|$1|$2|$#\"' name a b", true },
  { "/proc/$$/exe -c 'printf \"[%s]\" \"$@\"' n 'a b' '' c", true },
  { "/proc/$$/exe -c 'shift; echo \"$*\"' n a b c", true },
  { "/proc/$$/exe -c 'echo \"$0 $1\"' -- x", true },
  { "/proc/$$/exe -c -- 'echo \"$0 $#\"' n", true },
  // -s and -: the operands are arguments, or the script after -.
  { "echo 'echo \"$1|$2|$#\"' | /proc/$$/exe -s a b", true },
  { "echo 'echo \"$1|$#\"' | /proc/$$/exe -s -- -x", true },
  { "echo 'echo \"[$1]\"' > s; /proc/$$/exe - s x", true },
  { "echo 'echo ok' | /proc/$$/exe -", true },
  // The options of set, on and off, in order, and where they stand.
  { "/proc/$$/exe -fc 'echo *.c'", true },
  { "/proc/$$/exe -o noglob -c 'echo *.c' n", true },
  { "/proc/$$/exe -f +f -c 'echo *.c'", true },
  { "/proc/$$/exe -eu -o pipefail +B -c 'set -o' | grep -E '^(errexit|nounset|pipefail|braceexpand|xtrace) '", false },
  { "/proc/$$/exe -eu -c 'set +o' | grep -E ' (errexit|nounset|xtrace)$'", false },
  { "/proc/$$/exe -c 'set -o' -e | grep -E '^errexit '", false }, // -e here is $0
  { "/proc/$$/exe -xc 'echo x'", true },
  { "/proc/$$/exe -ec 'false; echo no'; echo $?", true },
  { "/proc/$$/exe -e +e -c 'false; echo yes'", true },
  { "/proc/$$/exe -o errexit -o xtrace -c 'echo $-'", false },
  // An inherited PS4, which root's bash ignores (it may hold $(...)).
  { "PS4='>> ' /proc/$$/exe -xc 'x=1; echo $x'", false },
  // The prompts' variables: PS4 in every shell, PS1 and PS2 only in an
  // interactive one, inherited or not.
  { "/proc/$$/exe -c 'echo \"[$PS1][$PS2][$PS4]\"'", false },
  { "PS1=x PS2=y /proc/$$/exe -c 'echo \"[$PS1][$PS2]\"'", false },
  // cd through a link and back; -P.
  { LINKS "cd link; cd ..; pwd", true },
  { LINKS "cd link/deep; pwd; pwd -P; cd -P ..; pwd", true },
  { LINKS "cd -P link; pwd; echo $PWD", true },
  { LINKS "cd link; cd -P .; pwd", true },
  { LINKS "cd link; pwd -LP; pwd -PL", true },
  { LINKS "cd link/deep; cd ../..; pwd", true },
  { LINKS "cd real; cd ../link/deep/../..; pwd", true },
  { LINKS "cd link/../cdp; pwd", true },
  { LINKS "cd link/; pwd", true },
  { LINKS "cd -L -P link; pwd", true },
  // cd - and OLDPWD; PWD exported and read by the programs.
  { LINKS "cd link; cd -; echo $OLDPWD", true },
  { LINKS "cd link; sh -c pwd", true },
  { LINKS "cd link; cd /; echo $OLDPWD $PWD", true },
  // At start, an inherited PWD is taken when it names the directory.
  { LINKS "cd link && /proc/$$/exe -c pwd", true },
  { LINKS "cd link && PWD=/tmp /proc/$$/exe -c pwd", true },
  { LINKS "cd link && PWD=real /proc/$$/exe -c 'pwd; echo $PWD'", true },
  { LINKS "cd link; unset PWD; /proc/$$/exe -c 'echo $PWD'", true },
  // An assignment to PWD does not move pwd.
  { LINKS "cd link; PWD=/tmp; pwd", true },
  { "PWD=/nonexist; pwd", true },
  // CDPATH: searched for a name that does not start with . or /; the new
  // directory shown when a non-empty entry found it.
  { LINKS "CDPATH=cdp; cd target; pwd", true },
  { LINKS "CDPATH=.:cdp; cd real; pwd", true },
  { LINKS "CDPATH=:cdp; cd target", true },
  { LINKS "CDPATH=cdp/; cd target", true },
  { LINKS "CDPATH=/nonexist; cd real; echo $?", true },
  { LINKS "CDPATH=cdp; cd ./target; echo $?", false },
  { LINKS "CDPATH=$PWD/link; cd deep", true },
  // A directory removed under the shell.
  { "mkdir gone; cd gone; rmdir ../gone; pwd; echo $?", true },
  { "mkdir gone; cd gone; rmdir ../gone; pwd -P; echo $?", false },
  // Errors.
  { "cd nosuch/..; echo $?", false },
  { "touch f; cd f/..; echo $?", false },
  { "cd -x; echo $?", false },
  { "cd a b; echo $?", false },
  { "pwd -x; echo $?", false },
  { "unset OLDPWD; cd -", false },
  { "cd -e nosuch; echo $?", false },
  { "unset HOME; cd; echo $?", false },
  { LINKS "OLDPWD=/nonexist; cd -; echo $?", false },
  // The differences that remain.
  { LINKS "cd link && PWD=$PWD/../link/. /proc/$$/exe -c 'pwd; echo $PWD'", false,
    "an inherited PWD with . or .. steps is not taken, as POSIX says (dash keeps "
    "it for both, bash for $PWD only)",
    "@DIR@/real\n@DIR@/real\n", "", 0, "@DIR@/link\n@DIR@/link/../link/.\n", "", 0 },
  { "/proc/$$/exe -c 'nosuch' myname", false,
    "an error of -c with a NAME says tuk:, bash says NAME: and the line",
    "", "tuk: nosuch: command not found\n", 127,
    "", "myname: line 1: nosuch: command not found\n", 127 },
  { "cd //; pwd", false, "// is /: POSIX leaves a leading // to the system, bash keeps it",
    "/\n", "", 0, "//\n", "", 0 },
};

TUK_DIFF_SH_SUITE (DiffFront, rows);

} // namespace
