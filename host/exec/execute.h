// Running the tree: lists, and-or lists, pipelines, compound commands,
// functions and subshells.
//
// Simple commands go the way they always went: expanded, handed to the
// plug-ins as pipeline records, then run (driver.cpp, run.cpp).  What this
// adds is the control around them: which commands run, how often, in
// which process, and with which descriptors.
#ifndef TUK_HOST_EXECUTE_H
#define TUK_HOST_EXECUTE_H

#include <memory>
#include <string>

#include "builtins/core_builtins.h"
#include "read/parse.h"

namespace tuk
{

struct shell;

// A function as `NAME () compound` left it: the shell's table keeps these
// by name (shell.h), sharing the tree with the input it came from.
struct function_definition
{
  std::string name;
  std::shared_ptr<const command> body; // a compound command
};

// The function of that name, or null.
std::shared_ptr<const function_definition> find_function (const shell *sh,
                                                         const char *name);

// Gives the built-in table its entries for break, continue, return,
// eval, `.` (and source) and exec.  Once, at start-up.
void provide_control_builtins ();

// Runs LIST in the shell.  Returns the signal that ended the last
// foreground pipeline, or 0.  Stops early when a break, continue, return
// or exit is under way (SH->run says which), or on a Ctrl-C.
int execute_list (shell *sh, const command_list &list);

// Calls F with ARGV[1...] as its positional parameters (ARGV[0] is the
// name it was called by) and gives its status.
int call_function (shell *sh, const function_definition &f, char **argv);

// In a child the shell forked for a subshell, a pipeline's stage or a
// background list: what the child must not keep of the parent (its jobs,
// its traps, its place in loops and functions).
void enter_subshell (shell *sh);

// Leaves a subshell's process with STATUS, output flushed.
[[noreturn]] void leave_subshell (shell *sh, int status);

// Parses and runs TEXT command by command (eval, `.`); ORIGIN names it in
// messages.  Gives the status of the last command, 0 when there was none
// (the status the shell had stays until a command runs).
int execute_text (shell *sh, const std::string &text, const std::string &origin);

} // namespace tuk

#endif
