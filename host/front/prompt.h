// The prompts: PS1 before a command, PS2 before each line that continues
// one, PS4 before each command that -x traces.  Their values go through
// bash's backslash escapes (\u \h \w \$ ...) and then parameter expansion.
#ifndef TUK_HOST_PROMPT_H
#define TUK_HOST_PROMPT_H

#include <string>

namespace tuk
{

struct shell;

enum class prompt_kind
{
  primary,      // PS1, default "tuk> "
  continuation, // PS2, default "> "
  trace         // PS4, default "+ "
};

// Marks the start and the end of bytes that take no column on the screen
// (the prompt's \[ and \], or a \001 or \002 typed in it): the line editor
// must not count them when it places the cursor.  The plain reader drops
// them.
constexpr char prompt_invisible = '\001';

// The prompt variables as bash starts with them: PS1 and PS2 in an
// interactive shell (the inherited ones or the defaults), none in another
// (a profile tells a shell that prompts by PS1); PS4 in every shell.
void init_prompt_variables (shell *sh);

// What the prompt of KIND shows now: its variable, or the default when the
// variable is unset, decoded and expanded.
std::string prompt_text (shell *sh, prompt_kind kind);

// TEXT expanded as a word in double quotes would be: parameters, and
// whatever else the shell's words come to expand.  Text that does not
// parse as such (an unclosed ${) stays as it is.
std::string expand_text (shell *sh, const std::string &text);

// What the escapes of bash's prompts stand for.  The escapes that need the
// shell's state read it from here, so that the decoding itself is a pure
// function.
struct prompt_facts
{
  std::string user;          // \u
  std::string host;          // \H (\h: up to the first '.')
  std::string pwd;           // \w and \W: $PWD
  std::string home;          // $HOME, shown as ~ at the start of \w
  std::string shell_name;    // \s
  std::string version;       // \V (\v: its first two numbers)
  std::string terminal;      // \l: the last step of the terminal's name
  bool root = false;         // \$: '#' rather than '$'
  unsigned jobs = 0;         // \j
  unsigned history = 1;      // \!: the number this line gets in the history
  unsigned command = 1;      // \#: the number of this command
  long long now = 0;         // \t \T \@ \A \d \D{}: seconds since the epoch
};

// TEXT with its backslash escapes replaced.  With QUOTE, what an escape
// gives is quoted for the double-quoted expansion that follows (a $ in a
// directory's name stays a $); a backslash that starts no escape stays,
// for that expansion to read.
std::string decode_prompt (const std::string &text, const prompt_facts &facts,
                           bool quote);

// The facts as the shell has them now.
prompt_facts current_prompt_facts (shell *sh);

} // namespace tuk

#endif
