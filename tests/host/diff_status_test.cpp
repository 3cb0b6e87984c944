// The $? that the first command of a compound command's body reads, and
// the compound command's own status, beside bash and dash.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { "false; case a in a) echo $?;; esac; false; case a in a) exit;; esac", true },
  { "false; case a in a) ;; esac; echo $?; false; case a in b) echo no;; esac; echo $?", true },
  { "case a in a) false;; esac; echo $?; case a in a) false;; b) ;; esac; echo $?", true },
  { "false; for i in a; do echo $?; done; false; while echo $?; do break; done", true },
  { "false; if echo $?; then echo $?; fi; false; { echo $?; }; false; (echo $?)", true },
  // bash and tuk give the status of a substitution in the subject, dash
  // the one from before the case.
  { "false; case $(exit 3)a in a) echo $?;; esac", false },
  { "false; case a in a) ;& b) echo $?;; esac; case a in a) false ;& b) ;; esac; echo $?",
    false },
};
TUK_DIFF_SH_SUITE (DiffCompoundStatus, rows);

} // namespace

} // namespace hosttest
