// What a command substitution gives: the output of commands run in a
// child of the shell, read through a pipe.
#ifndef TUK_HOST_COMMAND_OUTPUT_H
#define TUK_HOST_COMMAND_OUTPUT_H

#include <functional>
#include <string>

namespace tuk
{

struct captured_output
{
  std::string text;      // without its trailing newlines and NUL bytes
  int wait_status = -1;  // the child's, as waitpid gives it
  bool dropped_nul = false;   // NUL bytes were left out: warn as bash does
  bool out_of_memory = false; // the output did not fit: text is cut short
};

// The warning for DROPPED_NUL, without the shell's prefix.
extern const char ignored_null_warning[];

// Forks; in the child, standard output becomes the pipe's writing end and
// BODY runs, its return value the child's exit status (BODY may also end
// the child itself).  The parent reads to the end of the output and waits
// for the child.  Output that does not fit in memory is read on and
// thrown away, so the child is never left blocked, and OUT_OF_MEMORY is
// set.  Returns false with *ERROR (the system's reason) when no child or
// pipe could be made.
bool capture_output (const std::function<int ()> &body, captured_output *out,
                     std::string *error);

} // namespace tuk

#endif
