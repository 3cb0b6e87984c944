// The shell's state across lines, and what each way of reading lines needs.
#ifndef TUK_HOST_SHELL_H
#define TUK_HOST_SHELL_H

#include <string>
#include <vector>

#include "run.h"
#include <tuk/tuk-plugin.h>

namespace tuk
{

struct plugin
{
  std::string path;
  void *handle;
  module_descriptor *module;
};

struct shell
{
  std::vector<plugin> plugins;
  bool preview = false; // -n: show the rewritten pipelines, run nothing
  run_state run;
};

// Parses LINE, hands it to every plug-in and previews or runs it.  Returns
// the signal that ended the pipeline's last command, or 0.
int process_line (shell *sh, const std::string &line);

// Reads lines from FD one byte at a time (so that a program run from the
// shell reads its standard input from where the shell's line ended) until
// end of input or exit.
void run_lines (shell *sh, int fd);

// The interactive loop on a terminal: prompt, Ctrl-C, the terminal put back
// after every pipeline.
void run_interactive (shell *sh);

} // namespace tuk

#endif
