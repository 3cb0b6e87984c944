// The shell's state across lines, and what each way of reading lines needs.
#ifndef TUK_HOST_SHELL_H
#define TUK_HOST_SHELL_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "read/parse.h"
#include "exec/run.h"
#include "expand/variables.h"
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
  bool preview = false;     // -n: show the rewritten pipelines, run nothing
  bool interactive = false; // lines typed on a terminal
  run_state run;
  variables vars;
  std::string name;                    // $0
  std::vector<std::string> positional; // $1 ...
  pid_t pid = 0;                       // $$
};

// Runs one piece of input: a list of pipelines, possibly over several
// lines.  Returns the signal that ended the last foreground pipeline, or 0.
// A syntax error is reported with status 2; when the shell is not
// interactive it also ends the input, as in sh.
// PARSED, when not null and not empty, is LINE's tree as line_needs_more
// gave it, so that a script's line is parsed once, not twice.
int process_line (shell *sh, const std::string &line,
                  const command_list *parsed = nullptr);

// Whether TEXT stops where more input could complete it: inside quotes,
// after a trailing '|', '&&', '||' or backslash.  When it does not and
// parses, *PARSED (when not null) gets its tree; otherwise it is emptied.
bool line_needs_more (const std::string &text,
                      command_list *parsed = nullptr);

// Reads FD in blocks (one byte at a time from a pipe on standard input,
// so that a program run from the shell reads on from where the shell's
// line ended) until end of input or exit.
void run_lines (shell *sh, int fd);

// Runs TEXT (the -c argument) command by command.
void run_text (shell *sh, const std::string &text);

// The interactive loop on a terminal: prompt, Ctrl-C, the terminal put back
// after every pipeline.
void run_interactive (shell *sh);

} // namespace tuk

#endif
