// The interactive loop.  Until the terminal and signal utilities are in the
// object, a terminal is read like any other standard input.
#include "shell.h"

namespace tuk
{

void
run_interactive (shell *sh)
{
  run_lines (sh, 0);
}

} // namespace tuk
