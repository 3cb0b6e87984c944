// The shell's state across lines, and what each way of reading lines needs.
#ifndef TUK_HOST_SHELL_H
#define TUK_HOST_SHELL_H

#include <stddef.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "read/parse.h"
#include "exec/run.h"
#include "expand/variables.h"
#include "jobs/traps.h"
#include <tuk/tuk-plugin.h>

namespace tuk
{

struct plugin
{
  std::string path;
  void *handle;
  module_descriptor *module;
};

// The options that `set` turns on and off, and the command line with it.
// Letters and -o names are in shell_option_table.
struct shell_options
{
  bool allexport = false;  // -a: every variable set is exported
  bool errexit = false;    // -e
  bool noglob = false;     // -f: patterns stay as they are
  bool hashall = true;     // -h: programs found on PATH are remembered
  bool monitor = false;    // -m: job control
  bool noexec = false;     // -n: commands are read, not run
  bool nounset = false;    // -u: expanding an unset variable is an error
  bool verbose = false;    // -v: input echoed as it is read
  bool xtrace = false;     // -x: commands shown on standard error
  bool braceexpand = true; // -B
  bool noclobber = false;  // -C: > does not overwrite a regular file
  bool pipefail = false;   // a pipeline fails when any of its commands does
  bool histexpand = false; // -H: ! refers to the history (on at a terminal)
};

// One option: its letter for `set -X` and `$-` ('\0' for none), its name
// for `set -o NAME`, and where it is kept.
struct shell_option
{
  char letter;
  const char *name;
  bool shell_options::*flag;
};

// Every option, sorted by name, as `set -o` lists them.
extern const shell_option shell_option_table[];
extern const size_t shell_option_count;

// The option of that letter or name, or null.
const shell_option *find_shell_option (char letter);
const shell_option *find_shell_option (const char *name);

// A function as its definition left it; the executor defines the type and
// fills it, the shell only keeps it by name.
struct function_definition;
using function_pointer = std::shared_ptr<const function_definition>;

// A program found on PATH, remembered until PATH changes or `hash -r`.
struct hashed_program
{
  std::string path;
  unsigned hits = 0;
};

struct shell
{
  shell () { vars.follow_allexport (&opts.allexport); }
  shell (const shell &) = delete;
  shell &operator= (const shell &) = delete;

  std::vector<plugin> plugins;
  bool preview = false;     // tuk -n: show the rewritten pipelines, run nothing
  bool interactive = false; // lines typed on a terminal
  bool command_text = false;   // tuk -c: `c` in $-
  bool standard_input = false; // commands read from standard input: `s`
  // Aliases expand in the command word (and type shows them): at a
  // terminal, and in a script that asks for it, as in bash.
  bool expand_aliases = false;
  shell_options opts;
  execution_state run;
  variables vars;
  trap_table traps;
  // Looked up by the command word as it stands (a char *), with no
  // string made for each command.
  std::map<std::string, function_pointer, std::less<> > functions;
  std::map<std::string, std::string> aliases;
  std::map<std::string, hashed_program> hashed;
  unsigned hashed_path_generation = 0; // vars.path_generation () they match
  // The directory as cd reached it, through symbolic links (what pwd
  // shows); an assignment to PWD does not change it.
  std::string working_directory;
  std::string name;                    // $0
  std::vector<std::string> positional; // $1 ...
  pid_t pid = 0;                       // $$
  // The interactive front's counts, for the prompt's \! and \#.
  unsigned history_number = 1; // the next line's number in the history
  unsigned command_number = 1; // the next command's in this session
};

// The variables every shell starts with whatever the environment says:
// IFS as sh splits by default (an inherited IFS could change what a script
// means), OPTIND 1 for getopts.
void init_shell_variables (shell *sh);

// $-: the letters of the options that are on, `i` among them for an
// interactive shell, in bash's order; then `c` or `s` for where commands
// come from.
std::string option_letters (const shell &sh);

// Runs TEXT, which may hold several lines, command by command.  Returns
// the signal that ended the last foreground pipeline, or 0.  A syntax
// error is reported with status 2; when the shell is not interactive it
// also ends the input, as in sh.  PARSED, when not null and not empty, is
// TEXT's tree already, so that it is not parsed twice.
int process_line (shell *sh, const std::string &line,
                  const command_list *parsed = nullptr);

// Whether TEXT stops where more input could complete it: inside quotes,
// inside a compound command, after a trailing '|', '&&', '||' or
// backslash.  When it does not and parses, *PARSED (when not null) gets
// its tree; otherwise it is emptied.
bool line_needs_more (const std::string &text,
                      command_list *parsed = nullptr);

// Says what is wrong with the input, as bash does ("line N: syntax error
// near unexpected token `X'" and the line), with status 2; a shell that is
// not interactive stops reading there, as in sh.
// ORIGIN, when not empty, names where the text came from instead of the
// shell's input ("eval", a script of `.`).
void report_syntax_error (shell *sh, const command_parser &parser,
                          const std::string &error,
                          const std::string &origin = std::string ());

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
