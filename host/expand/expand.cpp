#include "expand/expand.h"

#include <glob.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <ctype.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>

#include "builtins/core_builtins.h"
#include "exec/execute.h"
#include "expand/arith.h"
#include "expand/brace.h"
#include "expand/command_output.h"
#include "expand/pattern.h"
#include "expand/substring.h"
#include "jobs/jobs.h"
#include "report.h"
#include "stack_guard.h"

namespace tuk
{

namespace
{

// What splits when IFS is unset.
const char default_ifs[] = " \t\n";

bool
is_ifs_white (char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

// Whether TEXT holds C.  Asked of every word, whose text is short: a
// loop in place costs less than a call to find or memchr.
bool
holds (const std::string &text, char c)
{
  const char *t = text.data ();
  size_t n = text.size ();
  for (size_t i = 0; i < n; i++)
    if (t[i] == c)
      return true;
  return false;
}

// Flags every ~ of TEXT from FIRST on, which is F's characters from
// START on, literal.
void
mark_tildes_from (field *f, size_t start, const std::string &text,
                  size_t first)
{
  for (size_t i = first; i < text.size (); i++)
    if (text[i] == '~')
      f->literal.set (start + i, true);
}

// Flags every ~ of TEXT, which is F's characters from START on, literal:
// outside a prefix, a ~ is only itself.  Asked of every piece of text and
// every unquoted value, which seldom hold one: the look is made in place.
inline void
mark_tildes (field *f, size_t start, const std::string &text)
{
  const char *t = text.data ();
  size_t n = text.size ();
  for (size_t i = 0; i < n; i++)
    if (t[i] == '~')
      {
        mark_tildes_from (f, start, text, i);
        return;
      }
}

// Builds fields character by character; OPEN says whether the current
// field exists even while empty (it had quotes).
struct field_builder
{
  std::vector<field> *out;
  std::string ifs = default_ifs;
  field current;
  bool open = false;
  bool had_quotes = false; // the field under way had a quoted piece
  // A field has just been ended by IFS white space: a delimiter other
  // than white space right after it belongs to the same separator.
  bool absorbed = false;

  void add (char c, bool literal)
  {
    current.chars += c;
    current.literal.push_back (literal);
    open = true;
    absorbed = false;
  }
  // TEXT's characters, each as add would add it.
  void add_run (const std::string &text, bool literal)
  {
    if (text.empty ())
      return;
    current.chars += text;
    current.literal.append (text.size (), literal);
    open = true;
    absorbed = false;
  }
  void add_literal (const std::string &text)
  {
    current.chars += text;
    current.literal.append (text.size (), true);
    open = true;
    absorbed = false;
  }
  void end ()
  {
    if (open)
      out->push_back (std::move (current));
    current = field ();
    open = false;
    had_quotes = false;
  }
  // Whether C is one of IFS's.
  bool is_delimiter (char c) const { return holds (ifs, c); }
  // An unquoted expansion: split on IFS as sh splits, and its pattern
  // characters stay active, a backslash too, which escapes the next
  // character of a pattern as in bash and dash (for_plugins).  A ~ in a
  // value is only itself.
  void add_split (const std::string &text)
  {
    // Most values hold no delimiter: they join the field whole.
    if (std::none_of (text.begin (), text.end (),
                      [this] (char c) { return is_delimiter (c); }))
      {
        add_unsplit (text);
        return;
      }
    for (char c : text)
      add_split_char (c, c == '~');
  }
  // An unquoted expansion's TEXT, not split: its pattern characters
  // active, a ~ only itself.
  void add_unsplit (const std::string &text)
  {
    size_t start = current.chars.size ();
    add_run (text, false);
    mark_tildes (&current, start, text);
  }
  // One character of an unquoted expansion, LITERAL or active when it is
  // no delimiter.
  void add_split_char (char c, bool literal)
  {
    if (!is_delimiter (c))
      {
        add (c, literal);
        return;
      }
    if (is_ifs_white (c))
      {
        if (open)
          {
            end ();
            absorbed = true;
          }
        return;
      }
    // A delimiter that is not white space ends a field, an empty one too.
    if (!open && !absorbed)
      open = true;
    if (open)
      end ();
    absorbed = false;
  }
};

// An expansion that cannot go on: ${N:?w}, an unset variable under set
// -u, bad arithmetic.  Thrown inside this file only; the entry points
// report it and note it for expansion_failed.
struct expansion_error
{
  std::string message;
  int status;
};

// Set by an entry point that reported an error, until taken.
bool failed_expansion = false;
// The status of the last command substitution, -1 for none.
int substitution_status = -1;

// Expansion changes the shell: ${N:=w}, $((x=1)), and a command
// substitution's child runs the shell's own code.  The callers hold the
// shell as const only because most of expansion reads it.
shell *
mutable_shell (const shell &sh)
{
  return const_cast<shell *> (&sh);
}

bool
is_positional_or_special (const std::string &name)
{
  return !name.empty () && !(isalpha ((unsigned char)name[0]) || name[0] == '_');
}

// The assignments of the command being planned (earlier_assignments).  A
// command substitution's child makes them its variables as it starts
// (command_output), so that what it runs sees them too.
std::vector<std::pair<std::string, std::string> > *pending_assignments;

// NAME's value as the expansion in progress sees it: a command's earlier
// assignments first (earlier_assignments), then the shell's variables.
const std::string *
variable_value (const shell &sh, const std::string &name)
{
  if (pending_assignments != nullptr)
    for (auto a = pending_assignments->rbegin (); a != pending_assignments->rend (); ++a)
      if (a->first == name)
        return &a->second;
  return sh.vars.get (name);
}

// Gives NAME the text VALUE as the expansion in progress sees it: a
// command's earlier assignment of NAME takes it, as though made already
// (x=5 y=$((x+=2)) z=$x gives 7 to all three, as in bash and dash), and
// only a name the command does not assign is the shell's variable.
// False when that variable is read-only.
bool
assign_in_view (const shell &sh, const std::string &name,
                const std::string &value)
{
  if (pending_assignments != nullptr)
    for (auto a = pending_assignments->rbegin ();
         a != pending_assignments->rend (); ++a)
      if (a->first == name)
        {
          a->second = value;
          return true;
        }
  return mutable_shell (sh)->vars.set (name, value);
}

// Whether NAME is @ or *, the positional parameters all together.
bool
names_all_positional (const std::string &name)
{
  return name.size () == 1 && (name[0] == '@' || name[0] == '*');
}

// NAME's value, or null when it is unset: where the shell keeps it (a
// variable, a positional parameter), so that the common $name copies
// nothing, or *SCRATCH when it is made here.
const std::string *
lookup (const shell &sh, const std::string &name, std::string *scratch)
{
  if (name.size () == 1)
    switch (name[0])
      {
      case '?':
        *scratch = std::to_string (sh.run.status);
        return scratch;
      case '$':
        *scratch = std::to_string (sh.pid);
        return scratch;
      case '-':
        *scratch = option_letters (sh);
        return scratch;
      case '!':
        {
          pid_t pid = last_background_pid ();
          if (pid <= 0)
            return nullptr;
          *scratch = std::to_string (pid);
          return scratch;
        }
      case '#':
        *scratch = std::to_string (sh.positional.size ());
        return scratch;
      case '0':
        return &sh.name;
      case '@':
      case '*':
        {
          // Joined by the first character of IFS, as sh joins "$*".
          const std::string *ifs = sh.vars.ifs ();
          std::string separator = ifs == nullptr ? " " : ifs->substr (0, 1);
          scratch->clear ();
          for (size_t i = 0; i < sh.positional.size (); i++)
            {
              if (i > 0)
                *scratch += separator;
              *scratch += sh.positional[i];
            }
          return sh.positional.empty () ? nullptr : scratch;
        }
      }
  if (!name.empty () && name[0] >= '0' && name[0] <= '9')
    {
      // Leading zeros count for nothing: ${011} is ${11}, ${00} is $0.
      size_t first = 0;
      while (first + 1 < name.size () && name[first] == '0')
        first++;
      if (name[first] == '0')
        return &sh.name;
      // The number its leading digits make, read only as far as it can
      // still name a parameter, so that no count of digits overflows.
      size_t n = 0;
      for (size_t i = first;
           i < name.size () && isdigit ((unsigned char)name[i]); i++)
        {
          n = n * 10 + (size_t)(name[i] - '0');
          if (n > sh.positional.size ())
            return nullptr;
        }
      return n == 0 ? nullptr : &sh.positional[n - 1];
    }
  // Most names are not as long: their length alone tells, with no
  // comparison of the bytes.
  if (name.size () == 6 && memcmp (name.data (), "LINENO", 6) == 0)
    {
      *scratch = std::to_string (sh.run.line);
      return scratch;
    }
  return variable_value (sh, name);
}

// The home ~USER names: ~ alone the shell's HOME (the password
// database's when HOME is unset), ~NAME that user's; false for no user.
bool
user_home (const shell &sh, const std::string &user, std::string *home)
{
  if (user.empty ())
    if (const std::string *value = sh.vars.get ("HOME"))
      {
        *home = *value;
        return true;
      }
  struct passwd *pw
      = user.empty () ? getpwuid (getuid ()) : getpwnam (user.c_str ());
  if (pw == nullptr)
    return false;
  *home = pw->pw_dir;
  return true;
}

[[noreturn]] void
unbound (const std::string &name)
{
  throw expansion_error{ (is_positional_or_special (name) ? "$" : "") + name
                             + ": unbound variable",
                         127 };
}

void expand_into (const shell &sh, const word &w, field_builder *b,
                  bool split);

// The field of one piece of literal text: its characters quoted or
// active as it was written, a ~ in it only itself (mark_tildes).
void
literal_field (const word_piece &p, field *f)
{
  f->chars = p.text;
  f->literal.assign (p.text.size (), p.quoted);
  if (!p.quoted)
    mark_tildes (f, 0, p.text);
}

// Whether VALUE holds a character that IFS (null: unset, the default)
// splits at.
bool
splits_at_ifs (const std::string &value, const std::string *ifs)
{
  const char *delimiters = ifs == nullptr ? default_ifs : ifs->data ();
  size_t ndelimiters = ifs == nullptr ? sizeof default_ifs - 1 : ifs->size ();
  const char *v = value.data ();
  size_t n = value.size ();
  for (size_t i = 0; i < n; i++)
    for (size_t k = 0; k < ndelimiters; k++)
      if (v[i] == delimiters[k])
        return true;
  return false;
}

// Whether P is $NAME or ${NAME} with no operator, and not $@ or $*,
// which may give several fields.
bool
plain_parameter (const word_piece &p)
{
  return p.kind == word_piece::parameter && p.op == parameter_op::none
         && !names_all_positional (p.text);
}

// The value of the plain parameter P (in SCRATCH when it is made rather
// than kept), or null when it is unset; set -u makes that an error.
const std::string *
plain_parameter_value (const shell &sh, const word_piece &p,
                       std::string *scratch)
{
  if (stack_exhausted ())
    throw expansion_error{ "expansion nested too deeply", 1 };
  const std::string *value = lookup (sh, p.text, scratch);
  if (value == nullptr && sh.opts.nounset)
    unbound (p.text);
  return value;
}

// W's one field when W is only text and plain parameters (x${HOME}y,
// "$a"/$b), made by appending each piece's characters and flags as
// expand_into would, with no builder; *OPEN says whether the field exists
// even while empty (it had quotes).  With SPLIT, false when a value holds
// a character of IFS, so that the word has to be split: nothing that came
// before has changed anything, and expand_into may start again.
bool
joined_field (const shell &sh, const word &w, bool split, field *f,
              bool *open)
{
  *open = false;
  const std::string *ifs = nullptr;
  bool ifs_known = false;
  for (const word_piece &p : w)
    {
      if (p.kind == word_piece::literal)
        {
          size_t start = f->chars.size ();
          f->chars += p.text;
          f->literal.append (p.text.size (), p.quoted);
          if (p.quoted)
            *open = true;
          else
            mark_tildes (f, start, p.text);
          continue;
        }
      std::string scratch;
      const std::string *value = plain_parameter_value (sh, p, &scratch);
      if (p.quoted)
        *open = true;
      if (value == nullptr)
        continue;
      if (split && !p.quoted)
        {
          if (!ifs_known)
            {
              ifs = sh.vars.ifs ();
              ifs_known = true;
            }
          if (splits_at_ifs (*value, ifs))
            return false;
        }
      size_t start = f->chars.size ();
      f->chars += *value;
      f->literal.append (value->size (), p.quoted);
      if (!p.quoted)
        mark_tildes (f, start, *value);
    }
  *open = *open || !f->chars.empty ();
  return true;
}

// Whether W is made only of pieces joined_field takes.
bool
only_text_and_parameters (const word &w)
{
  for (const word_piece &p : w)
    if (p.kind != word_piece::literal && !plain_parameter (p))
      return false;
  return true;
}

// W expanded as one field, without splitting.
field
single_field (const shell &sh, const word &w)
{
  // Redirections' names and case words are mostly one piece of text.
  if (w.size () == 1 && w[0].kind == word_piece::literal)
    {
      field f;
      literal_field (w[0], &f);
      return f;
    }
  if (only_text_and_parameters (w))
    {
      field f;
      bool open;
      joined_field (sh, w, false, &f, &open);
      return f;
    }
  std::vector<field> one;
  field_builder b;
  b.out = &one;
  expand_into (sh, w, &b, false);
  return std::move (b.current);
}

// W as a pattern for fnmatch: what was quoted escaped, what came unquoted
// (a backslash from an expansion too) as it is.
std::string
pattern_of (const shell &sh, const word &w)
{
  return fnmatch_pattern (single_field (sh, w));
}

// W as a replacement: quoted & and \ escaped, so that only an unquoted &
// stands for the match.
std::string
replacement_of (const shell &sh, const word &w)
{
  field f = single_field (sh, w);
  std::string out;
  for (size_t i = 0; i < f.chars.size (); i++)
    {
      if (f.literal[i] && (f.chars[i] == '\\' || f.chars[i] == '&'))
        out += '\\';
      out += f.chars[i];
    }
  return out;
}

// Variables as arithmetic reads and sets them.
class shell_arith_variables : public arith_variables
{
public:
  explicit shell_arith_variables (shell *sh) : sh_ (sh) {}
  const std::string *
  get (const std::string &name) override
  {
    return variable_value (*sh_, name);
  }
  bool
  set (const std::string &name, const std::string &value,
       std::string *error) override
  {
    if (assign_in_view (*sh_, name, value))
      return true;
    *error = name + ": readonly variable";
    return false;
  }

private:
  shell *sh_;
};

int64_t
evaluate (const shell &sh, const std::string &text)
{
  shell_arith_variables vars (mutable_shell (sh));
  int64_t value = 0;
  std::string error;
  if (!arith_evaluate (text, &vars, sh.opts.nounset, &value, &error))
    throw expansion_error{ error, 1 };
  return value;
}

int64_t
arithmetic (const shell &sh, const word &expression)
{
  // Most expressions are written out whole, one piece of text: it is read
  // where it stands.
  if (expression.size () == 1 && expression[0].kind == word_piece::literal)
    return evaluate (sh, expression[0].text);
  return evaluate (sh, single_field (sh, expression).chars);
}

// The output of a command substitution's commands, run in a child.
std::string
command_output (const shell &sh, const word_piece &p)
{
  shell *m = mutable_shell (sh);
  captured_output out;
  std::string error;
  if (p.body == nullptr)
    return std::string ();
  bool ok = capture_output (
      [&] () -> int {
        // The assignments under way before this one are the child's
        // variables (a=1 b=$(echo $a) gives 1): they become real ones
        // here, where nothing can undo them, and the view goes.
        if (pending_assignments != nullptr)
          for (const auto &a : *pending_assignments)
            (void)m->vars.set (a.first, a.second);
        pending_assignments = nullptr;
        enter_subshell (m);
        execute_list (m, *p.body);
        leave_subshell (m, m->run.status);
      },
      &out, &error);
  if (!ok)
    throw expansion_error{ "command substitution: " + error, 1 };
  if (out.dropped_nul)
    report (ignored_null_warning);
  if (out.out_of_memory)
    throw expansion_error{ "command substitution: output too large for "
                           "memory",
                           1 };
  int st = out.wait_status;
  substitution_status = WIFEXITED (st)     ? WEXITSTATUS (st)
                        : WIFSIGNALED (st) ? 128 + WTERMSIG (st)
                                           : 1;
  m->run.status = substitution_status;
  return std::move (out.text);
}

// An expansion's VALUE: literal when quoted; otherwise split (in a
// word's fields) or not (one field), its pattern characters active either
// way, so that case $p) and ${x#$p} match with them.
void
add_value (field_builder *b, const std::string &value, bool quoted,
           bool split)
{
  if (quoted)
    b->add_literal (value);
  else if (split)
    b->add_split (value);
  else
    b->add_unsplit (value);
}

// The positional parameters as "$@" or $@ (or $* unquoted) give them:
// each a field of its own, split further when unquoted.
void
add_list (field_builder *b, const std::vector<std::string> &items,
          bool quoted)
{
  for (size_t i = 0; i < items.size (); i++)
    {
      if (i > 0)
        b->end ();
      if (quoted)
        b->add_literal (items[i]);
      else
        b->add_split (items[i]);
    }
}

// The word of ${N:-w} or ${N:+w}: unquoted, what it gives is split on
// IFS, its own literal text too (${u:-a  b} is two fields), what was
// quoted inside it not.
void
add_word (const shell &sh, const word &w, field_builder *b, bool split)
{
  if (!split)
    {
      expand_into (sh, w, b, false);
      return;
    }
  std::vector<field> none;
  field_builder inner;
  inner.out = &none;
  expand_into (sh, w, &inner, false);
  field f = std::move (inner.current);
  if (inner.open && f.chars.empty ())
    b->open = true; // ${u:-""} is an empty field
  // The word's own ~ after other text (a${u:-~}) is no field's start, so
  // it is expanded here.
  if (!b->current.chars.empty ())
    f = with_shell_home_field (sh, f);
  for (size_t i = 0; i < f.chars.size (); i++)
    {
      if (f.literal[i])
        b->add (f.chars[i], true);
      else
        b->add_split_char (f.chars[i], false);
    }
}

// ${NAME op word} for one value.
std::string
apply_pattern_op (const shell &sh, const word_piece &p,
                  const std::string &value)
{
  switch (p.op)
    {
    case parameter_op::remove_small_suffix:
    case parameter_op::remove_large_suffix:
    case parameter_op::remove_small_prefix:
    case parameter_op::remove_large_prefix:
      {
        std::string pattern = p.args.empty () ? std::string ()
                                              : pattern_of (sh, p.args[0]);
        bool suffix = p.op == parameter_op::remove_small_suffix
                      || p.op == parameter_op::remove_large_suffix;
        bool longest = p.op == parameter_op::remove_large_suffix
                       || p.op == parameter_op::remove_large_prefix;
        return pattern_remove (value, pattern,
                               suffix ? pattern_side::suffix
                                      : pattern_side::prefix,
                               longest);
      }
    default:
      {
        std::string pattern = p.args.empty () ? std::string ()
                                              : pattern_of (sh, p.args[0]);
        std::string replacement = p.args.size () < 2
                                      ? std::string ()
                                      : replacement_of (sh, p.args[1]);
        pattern_where where = p.op == parameter_op::replace_first
                                  ? pattern_where::first
                              : p.op == parameter_op::replace_all
                                  ? pattern_where::all
                              : p.op == parameter_op::replace_prefix
                                  ? pattern_where::prefix
                                  : pattern_where::suffix;
        return pattern_replace (value, pattern, replacement, where);
      }
    }
}

void
expand_parameter (const shell &sh, const word_piece &p, field_builder *b,
                  bool split)
{
  // ${a:-${b:-...}} recurses as deep as it nests.
  if (stack_exhausted ())
    throw expansion_error{ "expansion nested too deeply", 1 };
  const std::string &name = p.text;
  bool all = names_all_positional (name);
  bool list = all && (name[0] == '@' || !p.quoted);
  std::string scratch;
  const std::string *found = lookup (sh, name, &scratch);
  bool set = found != nullptr;
  // The operators that expand words of their own may change the variable
  // ($((x=1)) in ${x#...}) before its value is used: they get a copy.
  if (set && found != &scratch && p.op != parameter_op::none
      && p.op != parameter_op::length)
    {
      scratch = *found;
      found = &scratch;
    }
  const std::string &value = set ? *found : scratch;
  // The :-, :=, :?, :+ forms take a null value for an unset one.
  bool present = set && !(p.colon && value.empty ());
  if (p.quoted)
    b->open = true;
  switch (p.op)
    {
    case parameter_op::use_default:
      if (!present)
        {
          add_word (sh, p.args[0], b, !p.quoted && split);
          return;
        }
      break;
    case parameter_op::assign_default:
      if (!present)
        {
          if (is_positional_or_special (name))
            throw expansion_error{ "$" + name + ": cannot assign in this way",
                                   1 };
          // The word's own prefix (${v:=~}) is a home in the value too.
          std::string assigned
              = with_shell_home (sh, single_field (sh, p.args[0]));
          if (!assign_in_view (sh, name, assigned))
            throw expansion_error{ name + ": readonly variable", 1 };
          add_value (b, assigned, p.quoted, split);
          return;
        }
      break;
    case parameter_op::error_if_unset:
      if (!present)
        {
          std::string message
              = p.args.empty () ? std::string ()
                                : with_shell_home (sh, single_field (sh, p.args[0]));
          if (message.empty ())
            message = p.colon ? "parameter null or not set"
                              : "parameter not set";
          throw expansion_error{ name + ": " + message, 127 };
        }
      break;
    case parameter_op::use_alternative:
      if (present)
        add_word (sh, p.args[0], b, !p.quoted && split);
      return;
    case parameter_op::length:
      if (!set && sh.opts.nounset && !all)
        unbound (name);
      add_value (b,
                 std::to_string (all ? sh.positional.size ()
                                     : character_count (value)),
                 p.quoted, split);
      return;
    case parameter_op::substring:
      {
        if (!set && sh.opts.nounset && !all)
          unbound (name);
        int64_t offset = p.args.empty () ? 0 : arithmetic (sh, p.args[0]);
        bool has_length = p.args.size () > 1;
        int64_t length = has_length ? arithmetic (sh, p.args[1]) : 0;
        std::string error;
        if (all)
          {
            std::vector<std::string> items{ sh.name };
            items.insert (items.end (), sh.positional.begin (),
                          sh.positional.end ());
            std::vector<std::string> slice;
            if (!sublist (items, offset, has_length, length, &slice, &error))
              throw expansion_error{ error, 1 };
            if (list && split)
              add_list (b, slice, p.quoted);
            else
              {
                std::string joined;
                const std::string *ifs = sh.vars.ifs ();
                std::string separator = ifs == nullptr ? " " : ifs->substr (0, 1);
                for (size_t i = 0; i < slice.size (); i++)
                  joined += (i > 0 ? separator : std::string ()) + slice[i];
                add_value (b, joined, p.quoted, split);
              }
            return;
          }
        std::string part;
        if (!substring (value, offset, has_length, length, &part, &error))
          throw expansion_error{ error, 1 };
        add_value (b, part, p.quoted, split);
        return;
      }
    case parameter_op::none:
      break;
    default:
      {
        if (!set && sh.opts.nounset && !all)
          unbound (name);
        if (all)
          {
            std::vector<std::string> items;
            for (const std::string &item : sh.positional)
              items.push_back (apply_pattern_op (sh, p, item));
            if (list && split)
              add_list (b, items, p.quoted);
            else
              {
                const std::string *ifs = sh.vars.ifs ();
                std::string separator = ifs == nullptr ? " " : ifs->substr (0, 1);
                std::string joined;
                for (size_t i = 0; i < items.size (); i++)
                  joined += (i > 0 ? separator : std::string ()) + items[i];
                add_value (b, joined, p.quoted, split);
              }
            return;
          }
        add_value (b, apply_pattern_op (sh, p, value), p.quoted, split);
        return;
      }
    }
  // The value itself.
  if (list && split)
    {
      // "$@" with no parameters is no field at all.
      if (p.quoted && sh.positional.empty ())
        b->open = b->current.chars.size () > 0 || b->had_quotes;
      add_list (b, sh.positional, p.quoted);
      return;
    }
  if (!set && sh.opts.nounset && !all)
    unbound (name);
  add_value (b, value, p.quoted, split);
}

void
expand_into (const shell &sh, const word &w, field_builder *b, bool split)
{
  for (const word_piece &p : w)
    {
      switch (p.kind)
        {
        case word_piece::tilde:
          {
            // At a field's start the plug-ins (or with_shell_home, or an
            // assignment) expand it as an unquoted ~; later, as in
            // a${x:-~}, it is expanded here.
            std::string home;
            if (!b->current.chars.empty () && user_home (sh, p.text, &home))
              {
                b->add_literal (home);
                break;
              }
            b->add ('~', false);
            for (char c : p.text)
              b->add (c, false);
            break;
          }
        case word_piece::literal:
          // Every ~ that starts a prefix is a piece of its own: any other
          // (a~b, ~"x", $e~, ""~) is as written, whoever looks at the
          // field's start later (the plug-ins' glob, an assignment).
          if (p.quoted)
            b->add_run (p.text, true);
          else
            b->add_unsplit (p.text);
          if (p.quoted)
            {
              b->open = true;
              b->had_quotes = true;
            }
          break;
        case word_piece::parameter:
          expand_parameter (sh, p, b, split);
          break;
        case word_piece::command:
          if (p.quoted)
            b->open = true;
          add_value (b, command_output (sh, p), p.quoted, split);
          break;
        case word_piece::arithmetic:
          if (p.quoted)
            b->open = true;
          add_value (b,
                     std::to_string (p.args.empty ()
                                         ? 0
                                         : arithmetic (sh, p.args[0])),
                     p.quoted, split);
          break;
        }
    }
}

} // namespace

namespace
{

// Reports E and notes it: the command does not run, and a shell that is
// not interactive ends, as in sh.
void
fail (const shell &sh, const expansion_error &e)
{
  report (e.message);
  failed_expansion = true;
  shell *m = mutable_shell (sh);
  m->run.status = e.status;
  if (!sh.interactive)
    m->run.exit_requested = true;
}

// Whether W may hold a brace expansion: an unquoted { and } in its text.
bool
may_brace (const word &w)
{
  bool open = false;
  for (const word_piece &p : w)
    if (p.kind == word_piece::literal && !p.quoted)
      {
        open = open || holds (p.text, '{');
        if (open && holds (p.text, '}'))
          return true;
      }
  return false;
}

// W's brace expansion, as words of pieces: the text of its unquoted
// literals is what braces may be made of, every other piece passes whole.
bool
brace_words_of (const word &w, std::vector<word> *out, std::string *error)
{
  std::string text;
  std::vector<bool> active;
  // For each character of TEXT: its piece, and its place in that piece.
  std::vector<std::pair<size_t, size_t> > origin;
  for (size_t i = 0; i < w.size (); i++)
    {
      const word_piece &p = w[i];
      if (p.kind == word_piece::literal)
        for (size_t k = 0; k < p.text.size (); k++)
          {
            text += p.text[k];
            active.push_back (!p.quoted);
            origin.emplace_back (i, k);
          }
      else
        {
          text += '\1';
          active.push_back (false);
          origin.emplace_back (i, 0);
        }
    }
  brace_words words;
  if (!brace_expand (text, active, &words, error))
    return false;
  for (const std::vector<brace_part> &parts : words)
    {
      word result;
      for (const brace_part &part : parts)
        {
          if (part.begin == part.end)
            {
              result.emplace_back (word_piece::literal, part.made, false);
              continue;
            }
          for (size_t c = part.begin; c < part.end; c++)
            {
              const word_piece &from = w[origin[c].first];
              if (from.kind != word_piece::literal)
                {
                  result.push_back (from);
                  continue;
                }
              // Runs of one literal piece stay one piece.
              if (!result.empty () && result.back ().kind == word_piece::literal
                  && result.back ().quoted == from.quoted && c > part.begin
                  && origin[c - 1].first == origin[c].first)
                result.back ().text += text[c];
              else
                result.emplace_back (word_piece::literal,
                                     std::string (1, text[c]), from.quoted);
            }
        }
      out->push_back (std::move (result));
    }
  return true;
}

// The field of a word that is one piece of text, as most words are: made
// whole, as expand_into would make it piece by piece.
void
text_field (const word_piece &p, std::vector<field> *out)
{
  if (p.text.empty () && !p.quoted)
    return;
  out->emplace_back ();
  literal_field (p, &out->back ());
}

// The fields of a word that is one plain $NAME or "$NAME", the most
// common expanding word: made from the value at once, as expand_parameter
// and a builder would make them, the builder kept for a value to split.
void
parameter_fields (const shell &sh, const word_piece &p,
                  std::vector<field> *out)
{
  std::string scratch;
  const std::string *value = plain_parameter_value (sh, p, &scratch);
  if (value == nullptr)
    {
      if (p.quoted)
        out->emplace_back (); // "$u" is one empty field
      return;
    }
  if (p.quoted)
    {
      out->emplace_back ();
      field &f = out->back ();
      f.chars = *value;
      f.literal.assign (value->size (), true);
      return;
    }
  if (value->empty ())
    return;
  const std::string *ifs = sh.vars.ifs ();
  if (splits_at_ifs (*value, ifs))
    {
      field_builder b;
      b.out = out;
      if (ifs != nullptr)
        b.ifs = *ifs;
      b.add_split (*value);
      b.end ();
      return;
    }
  out->emplace_back ();
  field &f = out->back ();
  f.chars = *value;
  f.literal.append (value->size (), false);
  mark_tildes (&f, 0, *value);
}

void
fields_of (const shell &sh, const word &w, std::vector<field> *out)
{
  if (w.size () == 1 && w[0].kind == word_piece::literal)
    {
      text_field (w[0], out);
      return;
    }
  if (w.size () == 1 && plain_parameter (w[0]))
    {
      parameter_fields (sh, w[0], out);
      return;
    }
  if (only_text_and_parameters (w))
    {
      field f;
      bool open;
      if (joined_field (sh, w, true, &f, &open))
        {
          if (open)
            out->push_back (std::move (f));
          return;
        }
    }
  field_builder b;
  b.out = out;
  // Only what an unquoted expansion gives is split; most words have none,
  // and every word of every command comes through here.
  bool splits = false;
  for (const word_piece &p : w)
    splits = splits
             || (p.kind != word_piece::literal && p.kind != word_piece::tilde
                 && !p.quoted);
  if (splits)
    if (const std::string *ifs = sh.vars.ifs ())
      b.ifs = *ifs;
  expand_into (sh, w, &b, true);
  b.end ();
}

// The characters that a word's text is looked over for, each a bit.
enum text_mark : unsigned char
{
  mark_open_brace = 1,
  mark_close_brace = 2,
  mark_tilde = 4
};

struct text_marks
{
  unsigned char of[256] = {};
  text_marks ()
  {
    of[(unsigned char)'{'] = mark_open_brace;
    of[(unsigned char)'}'] = mark_close_brace;
    of[(unsigned char)'~'] = mark_tilde;
  }
};

const text_marks marks;

// The field of a word that is one piece of text P, as expand_fields
// would make it, with one look at the text for what brace expansion and
// ~ need, as most words are plain text; false, having done nothing, when
// braces may expand in it.
bool
text_word_field (const shell &sh, const word_piece &p,
                 std::vector<field> *out)
{
  if (p.quoted)
    {
      text_field (p, out);
      return true;
    }
  unsigned seen = 0;
  const char *t = p.text.data ();
  size_t n = p.text.size ();
  for (size_t i = 0; i < n; i++)
    seen |= marks.of[(unsigned char)t[i]];
  // Brace expansion wants a { and a } (may_brace).
  if (sh.opts.braceexpand
      && (seen & (mark_open_brace | mark_close_brace))
             == (mark_open_brace | mark_close_brace))
    return false;
  if (n == 0)
    return true;
  out->emplace_back ();
  field &f = out->back ();
  f.chars = p.text;
  f.literal.append (n, false);
  if (seen & mark_tilde)
    mark_tildes (&f, 0, p.text);
  return true;
}

} // namespace

namespace
{

// The fields of W's brace expansion, each word's from EACH in turn (W's
// own when it has no braces to expand); an expansion's error is reported
// and ends the expansion.
void
expand_braced (const shell &sh, const word &w, std::vector<field> *out,
               void (*each) (const shell &, const word &, std::vector<field> *))
{
  try
    {
      if (sh.opts.braceexpand && may_brace (w))
        {
          std::vector<word> words;
          std::string error;
          if (!brace_words_of (w, &words, &error))
            throw expansion_error{ error, 1 };
          for (const word &one : words)
            each (sh, one, out);
          return;
        }
      each (sh, w, out);
    }
  catch (const expansion_error &e)
    {
      fail (sh, e);
    }
}

} // namespace

void
expand_fields (const shell &sh, const word &w, std::vector<field> *out)
{
  if (failed_expansion)
    return;
  if (w.size () == 1 && w[0].kind == word_piece::literal
      && text_word_field (sh, w[0], out))
    return;
  expand_braced (sh, w, out, fields_of);
}

namespace
{

void
declaration_fields_of (const shell &sh, const word &w, std::vector<field> *out)
{
  size_t eq = assignment_name_end (w);
  if (eq == 0)
    {
      fields_of (sh, w, out);
      return;
    }
  word value (w);
  assignment a;
  take_assignment (&value, eq, &a);
  std::string text = a.name + '=' + expand_assignment_value (sh, a.value);
  out->emplace_back ();
  field &f = out->back ();
  f.literal.assign (text.size (), true);
  f.chars = std::move (text);
}

} // namespace

void
expand_declaration_argument (const shell &sh, const word &w,
                             std::vector<field> *out)
{
  if (failed_expansion)
    return;
  expand_braced (sh, w, out, declaration_fields_of);
}

field
expand_single (const shell &sh, const word &w)
{
  if (failed_expansion)
    return field ();
  try
    {
      return single_field (sh, w);
    }
  catch (const expansion_error &e)
    {
      fail (sh, e);
      return field ();
    }
}

bool
expansion_failed ()
{
  return failed_expansion;
}

void
forget_expansion_failure ()
{
  failed_expansion = false;
}

int
take_substitution_status ()
{
  int status = substitution_status;
  substitution_status = -1;
  return status;
}

namespace
{

// Whether PATTERN, as the plug-in would hand it to glob, names nothing
// (the plug-in never yields . or .. for a pattern either).
bool
matches_nothing (const std::string &pattern)
{
  glob_t g;
  memset (&g, 0, sizeof g);
  bool none = true;
  if (glob (pattern.c_str (), GLOB_NOSORT | GLOB_TILDE, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc && none; i++)
      {
        const char *base = strrchr (g.gl_pathv[i], '/');
        base = base != nullptr ? base + 1 : g.gl_pathv[i];
        none = strcmp (base, ".") == 0 || strcmp (base, "..") == 0;
      }
  globfree (&g);
  return none;
}

// F with the characters SPECIAL names escaped where they are literal (or
// everywhere, with ALL).
std::string
escaped (const field &f, const char *special, bool all)
{
  const std::string &chars = f.chars;
  std::string out;
  out.reserve (chars.size ());
  size_t copied = 0; // the characters before it are in OUT
  for (size_t i = 0; i < chars.size (); i++)
    if ((all || f.literal[i]) && strchr (special, chars[i]) != nullptr)
      {
        out.append (chars, copied, i - copied);
        out += '\\';
        copied = i;
      }
  out.append (chars, copied, std::string::npos);
  return out;
}

// The characters for_plugins looks at, quoted or not: a pattern's, the
// backslash, ~ and NUL that a quoted one escapes, and what an active [
// reads as bracket syntax.
struct pattern_syntax
{
  bool of[256] = {};
  pattern_syntax ()
  {
    for (unsigned char c : std::string ("[*?\\~]-!^", 9))
      of[c] = true;
    of[0] = true;
  }
};

const pattern_syntax pattern_chars;

bool
holds_pattern_syntax (const std::string &text)
{
  const char *t = text.data ();
  size_t n = text.size ();
  bool any = false;
  for (size_t i = 0; i < n; i++)
    any |= pattern_chars.of[(unsigned char)t[i]];
  return any;
}

} // namespace

std::string
fnmatch_pattern (const field &f)
{
  return escaped (f, "\\*?[]!^-", false);
}

std::string
for_plugins (const field &f)
{
  // Most fields have no quoted character and no backslash: nothing in
  // them is escaped, and a pattern in them is the plug-in's to expand.
  if (f.literal.none () && !holds (f.chars, '\\'))
    return f.chars;
  // Nor does a quoted field without a character of pattern syntax.
  if (!holds_pattern_syntax (f.chars))
    return f.chars;
  bool bracket = false, pattern = false, backslash = false;
  // Whether a quoted character needs its escape: a pattern's character
  // (or a NUL, as escaped finds it), or one of ] - ! ^ that an active [
  // would read as bracket syntax ([a"-"c] is a, - or c).
  bool quoted_special = false, quoted_bracket_syntax = false;
  for (size_t i = 0; i < f.chars.size (); i++)
    {
      bool quoted = f.literal[i];
      switch (f.chars[i])
        {
        case '[':
          quoted_special = quoted_special || quoted;
          bracket = bracket || !quoted;
          pattern = pattern || !quoted;
          break;
        case '*':
        case '?':
          quoted_special = quoted_special || quoted;
          pattern = pattern || !quoted;
          break;
        case '\\':
          quoted_special = quoted_special || quoted;
          backslash = backslash || !quoted;
          break;
        case '~':
        case '\0':
          quoted_special = quoted_special || quoted;
          break;
        case ']':
        case '-':
        case '!':
        case '^':
          quoted_bracket_syntax = quoted_bracket_syntax || quoted;
          break;
        }
    }
  const char *special = bracket ? "\\*?[~]-!^" : "\\*?[~";
  bool escapes = quoted_special || (bracket && quoted_bracket_syntax);
  std::string out = escapes ? escaped (f, special, false) : f.chars;
  // A backslash from an unquoted expansion escapes in a pattern; but a
  // word that matches nothing (or has no pattern) stays as the expansion
  // gave it, backslash and all, where the plug-in would take the escapes
  // out of a word it keeps.
  if (backslash && (!pattern || matches_nothing (out)))
    {
      field whole = f;
      whole.literal.assign (f.chars.size (), true);
      if (f.chars[0] == '~')
        whole.literal.set (0, f.literal[0]); // a leading ~ stays a home
      return escaped (whole, special, false);
    }
  return out;
}

std::string
with_home (const field &f)
{
  if (f.chars.empty () || f.chars[0] != '~' || f.literal[0])
    return f.chars;
  size_t end = 1;
  while (end < f.chars.size () && f.chars[end] != '/')
    {
      if (f.literal[end])
        return f.chars; // ~'x' names no user
      end++;
    }
  std::string user = f.chars.substr (1, end - 1);
  struct passwd *pw
      = user.empty () ? getpwuid (getuid ()) : getpwnam (user.c_str ());
  if (pw == nullptr)
    return f.chars;
  // ~ alone becomes the real user's home and ~NAME that user's, the rest
  // kept, as the plug-in does.
  return pw->pw_dir + f.chars.substr (end);
}

namespace
{

// The home that the unquoted ~NAME at F[AT] (NAME up to the first / or,
// with AT_COLON, :) stands for, as sh gives it: ~ alone the shell's HOME
// (the password database's when HOME is unset), ~NAME that user's.  Sets
// *END past the prefix; false when it stays as written (quoted, or no
// such user).
bool
tilde_home (const shell &sh, const field &f, size_t at, bool at_colon,
            size_t *end, std::string *home)
{
  if (f.chars[at] != '~' || f.literal[at])
    return false;
  size_t e = at + 1;
  while (e < f.chars.size () && f.chars[e] != '/'
         && !(at_colon && f.chars[e] == ':'))
    {
      if (f.literal[e])
        return false; // ~'x' names no user
      e++;
    }
  *end = e;
  return user_home (sh, f.chars.substr (at + 1, e - at - 1), home);
}

// Whether a value that is P alone is P's text or value as it stands: a
// literal's ~ is as written, an expansion's only itself, so nothing in
// it is replaced as a home (most assignments: x=1, r=$1, i=$((i+1))).
bool
one_piece_value (const word_piece &p)
{
  return p.kind == word_piece::literal || p.kind == word_piece::arithmetic
         || plain_parameter (p);
}

// The value of a word that is P alone, one_piece_value (P), as
// single_field would give its characters.
std::string
piece_value (const shell &sh, const word_piece &p)
{
  if (p.kind == word_piece::literal)
    return p.text;
  if (p.kind == word_piece::arithmetic)
    return std::to_string (p.args.empty () ? 0 : arithmetic (sh, p.args[0]));
  std::string scratch;
  const std::string *value = plain_parameter_value (sh, p, &scratch);
  if (value == nullptr)
    return std::string ();
  if (value == &scratch)
    return scratch;
  return *value;
}

} // namespace

std::string
with_shell_home (const shell &sh, const field &f)
{
  size_t end;
  std::string home;
  if (f.chars.empty () || !tilde_home (sh, f, 0, false, &end, &home))
    return f.chars;
  return home + f.chars.substr (end);
}

field
with_shell_home_field (const shell &sh, const field &f)
{
  size_t end;
  std::string home;
  if (f.chars.empty () || !tilde_home (sh, f, 0, false, &end, &home))
    return f;
  field out;
  out.chars = home + f.chars.substr (end);
  out.literal.assign (home.size (), true);
  for (size_t i = end; i < f.chars.size (); i++)
    out.literal.push_back (f.literal[i]);
  return out;
}

std::string
expand_assignment_value (const shell &sh, const word &w)
{
  if (w.size () == 1 && one_piece_value (w[0]))
    {
      if (failed_expansion)
        return std::string ();
      try
        {
          return piece_value (sh, w[0]);
        }
      catch (const expansion_error &e)
        {
          fail (sh, e);
          return std::string ();
        }
    }
  field f = expand_single (sh, w);
  // Only a ~ may change the value.
  if (!holds (f.chars, '~'))
    return std::move (f.chars);
  std::string out;
  size_t i = 0;
  while (i < f.chars.size ())
    {
      // A ~ counts at the start and after each unquoted :, as in
      // PATH=$PATH:~/bin.
      bool at_part
          = i == 0 || (f.chars[i - 1] == ':' && !f.literal[i - 1]);
      size_t end;
      std::string home;
      if (at_part && tilde_home (sh, f, i, true, &end, &home))
        {
          out += home;
          i = end;
          continue;
        }
      out += f.chars[i++];
    }
  return out;
}

bool
starts_with_literal_tilde (const field &f)
{
  return !f.chars.empty () && f.chars[0] == '~' && f.literal[0];
}

earlier_assignments::earlier_assignments (
    std::vector<std::pair<std::string, std::string> > &assignments)
{
  pending_assignments = &assignments;
}

earlier_assignments::~earlier_assignments () { pending_assignments = nullptr; }

} // namespace tuk
