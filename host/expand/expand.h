// Expanding the words of a command just before its pipeline runs:
// parameters, field splitting, and the form in which words go to the
// plug-ins.
#ifndef TUK_HOST_EXPAND_H
#define TUK_HOST_EXPAND_H

#include <string>
#include <utility>
#include <vector>

#include "read/parse.h"
#include "shell.h"

namespace tuk
{

// A flag for each character of a string, kept beside it.  Only the flags
// up to the last one set are stored, one byte each, the rest known to be
// off: most fields have no quoted character, and every word of every
// command makes one, so theirs cost nothing beyond a count.
class char_flags
{
public:
  size_t size () const { return size_; }
  bool operator[] (size_t i) const
  {
    return i < bytes_.size () && bytes_[i] != 0;
  }
  // Whether no flag is on.
  bool none () const
  {
    return bytes_.empty () || bytes_.find ('\1') == std::string::npos;
  }
  void set (size_t i, bool on)
  {
    if (i < bytes_.size ())
      bytes_[i] = on;
    else if (on)
      {
        bytes_.resize (i, '\0');
        bytes_ += '\1';
      }
  }
  void push_back (bool on) { append (1, on); }
  void append (size_t n, bool on)
  {
    if (on && n > 0)
      {
        bytes_.resize (size_, '\0');
        bytes_.append (n, '\1');
      }
    size_ += n;
  }
  void assign (size_t n, bool on)
  {
    size_ = n;
    if (on)
      bytes_.assign (n, '\1');
    else
      bytes_.clear ();
  }

private:
  size_t size_ = 0;
  std::string bytes_; // never longer than size_
};

// One field: its characters, and for each whether it is literal (quoted,
// or from an expansion where it has no special meaning) rather than
// active for the plug-ins' pattern and ~ rules.
struct field
{
  std::string chars;
  char_flags literal; // one flag per character of chars
};

// W's fields: brace expansion first (unless set +B), then parameters,
// command substitutions and arithmetic, the unquoted results split on
// IFS; a word that expands to nothing unquoted gives no field.
//
// An expansion that fails (${N:?w}, an unset parameter under set -u, bad
// arithmetic, too many braces) is reported on standard error, sets the
// shell's status (and ends a shell that is not interactive, as sh does);
// the expansions after it in the same command do nothing until the caller
// sees the failure with expansion_failed, does not run the command, and
// forgets it.
// Expansion may change the shell: ${N:=w}, $((N=1)), $? after $(...).
void expand_fields (const shell &sh, const word &w, std::vector<field> *out);

// An argument of export, readonly or local (is_declaration_utility): as
// expand_fields, but each NAME=value that brace expansion leaves is one
// field, its value expanded as an assignment's and taken literally by the
// plug-ins, as export PATH=~/bin:$PATH and export a=$x expect.
void expand_declaration_argument (const shell &sh, const word &w,
                                  std::vector<field> *out);

// W as one field, without splitting or brace expansion: assignment values,
// redirection names, here-document bodies, case words.
field expand_single (const shell &sh, const word &w);

// Whether an expansion failed since forget_expansion_failure.
bool expansion_failed ();
void forget_expansion_failure ();

// The status of the last command substitution since the last call, or -1
// when none ran: a command of only assignments and redirections gives it.
int take_substitution_status ();

// The field as the plug-ins get it: every literal \ * ? [ ~ escaped with a
// backslash, so that only unquoted patterns expand.
std::string for_plugins (const field &f);

// The field as a pattern for fnmatch (a case pattern, the pattern of
// ${N#w}): every literal character that fnmatch would read as syntax
// escaped, what came unquoted (a backslash from an expansion too) as it is.
std::string fnmatch_pattern (const field &f);

// The field with a leading unquoted ~ or ~NAME (up to the first /) replaced
// as the plug-in replaces it in redirection names: the real user's home
// from the password database, or NAME's; a NAME that is no user stays.
// For the names the shell expands itself.
std::string with_home (const field &f);

// The field with a leading unquoted ~ or ~NAME replaced as sh replaces it
// in a command name: ~ alone by the shell's HOME, ~NAME by that user's
// home.
std::string with_shell_home (const shell &sh, const field &f);

// F with its leading unquoted ~ or ~NAME replaced as in with_shell_home,
// the home's characters literal: a home that holds * or [ is matched as
// written, as tilde expansion's result is quoted.  For case patterns.
field with_shell_home_field (const shell &sh, const field &f);

// An assignment's value: W as one field, each unquoted ~ or ~NAME at its
// start or after an unquoted : replaced as in with_shell_home, up to the
// next / or :.
std::string expand_assignment_value (const shell &sh, const word &w);

// While one lives, parameter expansion in this process reads the
// assignments ASSIGNMENTS holds (the latest of a name first) before the
// shell's variables: a command's assignments are expanded in order, each
// seeing those before it (`a=1 b=$a`), though none is made yet.  Its
// children (command substitutions) read the variables alone, as they
// change them.  An arithmetic or ${N:=w} assignment to a name that
// ASSIGNMENTS holds changes its entry there, not the variable.
// Requires: ASSIGNMENTS outlives it; one at a time.
class earlier_assignments
{
public:
  explicit earlier_assignments (
      std::vector<std::pair<std::string, std::string> > &assignments);
  ~earlier_assignments ();
  earlier_assignments (const earlier_assignments &) = delete;
  earlier_assignments &operator= (const earlier_assignments &) = delete;
};

// Whether F starts with a quoted ~, which the plug-ins must not see as a
// home directory.
bool starts_with_literal_tilde (const field &f);

} // namespace tuk

#endif
