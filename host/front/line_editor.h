// Reading lines typed on the terminal: with libedit when tuk was built with
// it (editing keys, the history under Up and Down, completion), otherwise a
// plain reader.
#ifndef TUK_HOST_LINE_EDITOR_H
#define TUK_HOST_LINE_EDITOR_H

#include <memory>
#include <string>

namespace tuk
{

enum class read_result
{
  line,        // *line holds what was typed, without the newline
  interrupted, // Ctrl-C dropped the line being typed
  end          // end of input: Ctrl-D on an empty line, or a read error
};

class line_editor
{
public:
  virtual ~line_editor () = default;

  // Shows PROMPT on standard error and reads one line from standard input
  // (the terminal).  A Ctrl-C noted by catch_interrupts (signals.h) while
  // it waits gives interrupted, the note cleared.
  virtual read_result read (const char *prompt, std::string *line) = 0;
};

struct shell;

// The editor for an interactive shell.  SH, when given, is what completion
// takes variable, alias and function names and the PATH of programs from
// (completion.h); it must outlive the editor.
std::unique_ptr<line_editor> open_line_editor (const shell *sh = nullptr);

} // namespace tuk

#endif
