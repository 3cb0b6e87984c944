// History expansion, as a bash user types it at the terminal: `!!`, `!N`,
// `!-N`, `!STRING`, `!?STRING?`, word designators (`!$`, `!^`, `!*`,
// `!:N`, `!!:N-M` ...), the modifiers :h :t :r :e :p :q :x :s/OLD/NEW/
// :& :g,
// and `^OLD^NEW^` at the start of a line.  Nothing in single quotes, after
// a backslash, or a `!` before a blank, `=`, `(` or the end of the line
// (nor `$!` and `${!`) is expanded.
#ifndef TUK_HOST_HISTORY_EXPAND_H
#define TUK_HOST_HISTORY_EXPAND_H

#include <string>
#include <vector>

namespace tuk
{

struct history_expansion
{
  std::string line;        // the line with its expansions made
  bool changed = false;    // something was expanded: the line is shown
  bool print_only = false; // :p: shown and remembered, not run
  std::string error;       // empty, or why nothing of the line runs
                           // ("!xyz: event not found")
};

// The quotes a line of a command leaves open for its next line: a ! in a
// single-quoted string that goes on over lines stays as it is.
struct history_quotes
{
  bool single = false;
  bool dbl = false;
};

// LINE expanded against EVENTS, the history oldest first, whose first
// entry has the number FIRST_NUMBER (what !N counts in).  QUOTES, when
// given, says what the lines before LINE in its command left open, and
// gets what LINE leaves open.  A pure function: the caller shows the
// result, reports the error and remembers the line.
history_expansion expand_history (const std::string &line,
                                  const std::vector<std::string> &events,
                                  unsigned first_number,
                                  history_quotes *quotes = nullptr);

// The words of LINE as the word designators count them: blanks separate,
// quotes hold a word together, and the shell's operators (| ; & < > and
// parentheses) are words of their own.
std::vector<std::string> history_words (const std::string &line);

} // namespace tuk

#endif
