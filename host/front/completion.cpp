// Completion's matches: file names, commands, variables and users for the
// word before the cursor, and the quoting of what goes into the line.
#include "front/completion.h"

#include <ctype.h>
#include <dirent.h>
#include <glob.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>

#include "builtins/builtins.h"
#include "exec/path_search.h"
#include "expand/dollar_quote.h"
#include "read/parse.h"
#include "shell.h"

namespace tuk
{

namespace
{

bool
is_operator (char c)
{
  return c == '|' || c == '<' || c == '>' || c == ';' || c == '&' || c == '('
         || c == ')';
}

// Whether WORD, as a command's first word, leaves the next word a command
// word too (`then ls`, `! grep`, `time make`).
bool
leads_a_command (const std::string &word)
{
  static const char *const words[] = { "if",   "then", "else", "elif", "do",
                                       "while", "until", "!",   "{",    "time" };
  for (const char *w : words)
    if (word == w)
      return true;
  return false;
}

// The word the cursor is in, as the parser will see it.
struct word_at_cursor
{
  size_t start = 0;     // where it begins in the line, quotes included
  std::string text;     // quotes and backslashes taken out
  std::string pattern;  // the same for glob: quoted *?[\ escaped
  bool command = false; // the command word of its command
  std::string command_name; // that word's text, when the cursor is past it
};

// The line split into words up to the cursor, the way the parser splits
// it (blanks, the operators, quotes, backslashes), keeping track of which
// word is a command's first.
class word_splitter
{
public:
  word_splitter (const char *line, size_t length)
      : line_ (line), length_ (length)
  {
  }

  // The last word, the one the cursor is in (empty after a blank).
  word_at_cursor
  last_word ()
  {
    for (size_t i = 0; i < length_; i++)
      i = step (i);
    if (!in_word_)
      begin_word (length_);
    return w_;
  }

private:
  // Takes in what starts at LINE[I]; the index of the last byte taken.
  size_t
  step (size_t i)
  {
    char c = line_[i];
    if (is_blank (c) || is_operator (c))
      {
        separator (i);
        return i;
      }
    // $( and ` open a command of their own, whose first word is one.
    if (c == '`' || (c == '$' && next_is (i, '(')))
      {
        in_word_ = false;
        new_command ();
        return c == '$' ? i + 1 : i;
      }
    if (!in_word_)
      begin_word (i);
    if (c == '$' && next_is (i, '\''))
      return dollar_quoted_part (i + 2);
    if (c == '\'')
      return single_quoted_part (i + 1);
    if (c == '"')
      return double_quoted_part (i + 1);
    if (c == '\\' && i + 1 < length_)
      {
        add (line_[i + 1], true);
        return i + 1;
      }
    add (c, false);
    return i;
  }

  bool
  next_is (size_t i, char c) const
  {
    return i + 1 < length_ && line_[i + 1] == c;
  }

  // A blank or an operator at LINE[I]: the end of a word, and for | ; &
  // ( ) of a command too.
  void
  separator (size_t i)
  {
    char c = line_[i];
    if (in_word_)
      end_word ();
    // What follows | ; & ( ) starts a command, but for the & of a
    // descriptor's >& or <&.
    bool descriptor_and
        = c == '&' && i > 0 && (line_[i - 1] == '<' || line_[i - 1] == '>');
    if (is_operator (c) && c != '<' && c != '>' && !descriptor_and)
      new_command ();
    if (c == '<' || c == '>')
      after_redirection_ = true;
  }

  void
  end_word ()
  {
    if (after_redirection_)
      after_redirection_ = false;
    else if (have_command_ || !leads_a_command (w_.text))
      {
        if (!have_command_)
          w_.command_name = w_.text;
        have_command_ = true;
      }
    in_word_ = false;
  }

  void
  new_command ()
  {
    have_command_ = false;
    after_redirection_ = false;
    w_.command_name.clear ();
  }

  void
  begin_word (size_t i)
  {
    in_word_ = i < length_;
    w_.start = i;
    w_.text.clear ();
    w_.pattern.clear ();
    w_.command = !have_command_ && !after_redirection_;
  }

  void
  add (char c, bool quoted)
  {
    w_.text += c;
    if (quoted && strchr ("*?[\\", c) != nullptr)
      w_.pattern += '\\';
    w_.pattern += c;
  }

  // The parts of a word in quotes, from just after the opening quote to
  // the closing one or the cursor; each gives the index of its last byte.
  size_t
  single_quoted_part (size_t i)
  {
    for (; i < length_ && line_[i] != '\''; i++)
      add (line_[i], true);
    return i;
  }

  size_t
  double_quoted_part (size_t i)
  {
    for (; i < length_ && line_[i] != '"'; i++)
      {
        if (line_[i] == '\\' && (next_is (i, '"') || next_is (i, '\\')))
          i++;
        add (line_[i], true);
      }
    return i;
  }

  // $'...', its escapes decoded as the parser decodes them.
  size_t
  dollar_quoted_part (size_t i)
  {
    size_t end = i;
    while (end < length_ && line_[end] != '\'')
      end += line_[end] == '\\' && end + 1 < length_ ? 2 : 1;
    for (char c : dollar_quote_decode (std::string (line_ + i, end - i)))
      add (c, true);
    return end;
  }

  const char *line_;
  size_t length_;
  word_at_cursor w_;
  bool in_word_ = false;
  bool after_redirection_ = false; // the next word is a file name
  bool have_command_ = false;      // this command has its command word
};

// The byte at TEXT[I] as the user's terminal would take it: a character
// of several bytes is fine as it is; false for a control byte (newline,
// escape, DEL) and for a byte that starts no valid character.
// *LENGTH is how many bytes the character or the stray byte takes.
bool
shows_as_itself (const std::string &text, size_t i, size_t *length)
{
  unsigned char c = (unsigned char)text[i];
  *length = 1;
  if (c < 0x20 || c == 0x7f)
    return false;
  if (c < 0x80)
    return true;
  mbstate_t state;
  memset (&state, 0, sizeof state);
  wchar_t wc;
  size_t n = mbrtowc (&wc, text.data () + i, text.size () - i, &state);
  if (n == (size_t)-1 || n == (size_t)-2 || n == 0 || !iswprint (wc))
    return false;
  *length = n;
  return true;
}

// Whether NAME has a byte that must be written as an escape: a newline
// typed into the line would end the command, and a byte that is no
// character cannot be held by the editor at all.
bool
needs_escapes (const std::string &name)
{
  size_t n;
  for (size_t i = 0; i < name.size (); i += n)
    if (!shows_as_itself (name, i, &n))
      return true;
  return false;
}

// NAME in $'...', every byte that does not show as itself as an escape
// (\n, \t, \xHH with always two digits, so a following hex digit is not
// taken in).
std::string
dollar_quoted (const std::string &name)
{
  static const char hex[] = "0123456789abcdef";
  std::string out = "$'";
  size_t n;
  for (size_t i = 0; i < name.size (); i += n)
    {
      unsigned char c = (unsigned char)name[i];
      if (shows_as_itself (name, i, &n))
        {
          if (c == '\'' || c == '\\')
            out += '\\';
          out.append (name, i, n);
        }
      else if (c == '\n')
        out += "\\n";
      else if (c == '\t')
        out += "\\t";
      else
        {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        }
    }
  return out + "'";
}

// NAME as a listing shows it: as itself when every byte shows as itself,
// otherwise as completion would write it, so that a name cannot move the
// cursor, clear the screen or set the window's title.
std::string
printable_name (const std::string &name)
{
  return needs_escapes (name) ? dollar_quoted (name) : name;
}

// What all NAMES begin with, ending where a character ends: two names
// whose next characters share a first byte share no more than before it.
std::string
common_prefix (const std::vector<std::string> &names)
{
  std::string prefix = names.empty () ? std::string () : names[0];
  for (const std::string &n : names)
    {
      size_t i = 0;
      while (i < prefix.size () && i < n.size () && prefix[i] == n[i])
        i++;
      prefix.resize (i);
    }
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t whole = 0;
  while (whole < prefix.size ())
    {
      size_t n = mbrlen (prefix.data () + whole, prefix.size () - whole, &state);
      if (n == (size_t)-2)
        break; // cut inside a character
      if (n == (size_t)-1 || n == 0)
        {
          n = 1; // not a character: a byte of its own
          memset (&state, 0, sizeof state);
        }
      whole += n;
    }
  prefix.resize (whole);
  return prefix;
}

// NAMES sorted as glob sorts in the C locale, each once (a program in two
// of PATH's directories, a user listed twice).
std::vector<std::string>
sorted_once (std::vector<std::string> names)
{
  std::sort (names.begin (), names.end ());
  names.erase (std::unique (names.begin (), names.end ()), names.end ());
  return names;
}

// Whether glob would read a pattern character in WORD (one not escaped).
bool
has_pattern_characters (const std::string &word)
{
  for (size_t i = 0; i < word.size (); i++)
    if (word[i] == '\\')
      i++;
    else if (strchr ("*?[", word[i]) != nullptr)
      return true;
  return false;
}

// The home directory a leading ~ or ~NAME of WORD (up to the first /)
// stands for, as glob finds it; empty when none.
std::string
home_of_tilde (const std::string &word)
{
  std::string tilde = word.substr (0, word.find ('/'));
  std::string home;
  glob_t g;
  if (glob (tilde.c_str (), GLOB_TILDE | GLOB_NOCHECK, nullptr, &g) == 0
      && g.gl_pathc == 1 && tilde != g.gl_pathv[0])
    home = g.gl_pathv[0];
  globfree (&g);
  return home;
}

// Files whose names begin with TEXT, a word with no pattern in it (what
// was typed, quotes taken out), read from its directory: the directory
// entry's type says which are directories, so that only links and
// entries of an unknown type cost a stat (in a directory of 100,000 files
// a stat for each match was most of the time a Tab took).  Sorted as glob
// sorts in the C locale; hidden names only for a name typed with its dot.
std::vector<std::string>
listed_matches (const std::string &text)
{
  std::vector<std::string> names;
  size_t slash = text.rfind ('/');
  std::string typed_dir = slash == std::string::npos ? "" : text.substr (0, slash + 1);
  std::string base = slash == std::string::npos ? text : text.substr (slash + 1);
  std::string dir = typed_dir.empty () ? "." : typed_dir;
  if (!typed_dir.empty () && typed_dir[0] == '~')
    {
      std::string home = home_of_tilde (typed_dir);
      if (home.empty ())
        return names;
      dir = home + typed_dir.substr (typed_dir.find ('/'));
    }
  DIR *d = opendir (dir.c_str ());
  if (d == nullptr)
    return names;
  int dfd = dirfd (d);
  while (struct dirent *e = readdir (d))
    {
      const char *name = e->d_name;
      if (strncmp (name, base.c_str (), base.size ()) != 0
          || (name[0] == '.' && base.empty ()) || strcmp (name, ".") == 0
          || strcmp (name, "..") == 0)
        continue;
      bool directory = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
        {
          struct stat st;
          directory = fstatat (dfd, name, &st, 0) == 0 && S_ISDIR (st.st_mode);
        }
      names.push_back (typed_dir + name + (directory ? "/" : ""));
    }
  closedir (d);
  std::sort (names.begin (), names.end ());
  return names;
}

// Files whose names begin with WORD (the word as glob reads it: what was
// quoted escaped, TEXT the same unescaped), through glob as the plug-in
// expands words when WORD holds a pattern or starts with ~NAME: WORD
// followed by *, a leading ~ expanded, directories marked with /.  The ~
// stays in the names handed back, as the user typed it.
std::vector<std::string>
file_matches (const std::string &word, const std::string &text)
{
  if (!has_pattern_characters (word)
      && (text.empty () || text[0] != '~' || text.find ('/') != std::string::npos))
    return listed_matches (text);
  std::vector<std::string> names;
  std::string tilde, home;
  if (!word.empty () && word[0] == '~')
    {
      size_t slash = word.find ('/');
      // Completing user names after a bare ~ is not done.
      if (slash == std::string::npos)
        return names;
      tilde = word.substr (0, slash);
      home = home_of_tilde (word);
    }
  std::string pattern = word + "*";
  glob_t g;
  if (glob (pattern.c_str (), GLOB_TILDE | GLOB_MARK, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; i++)
      {
        std::string path = g.gl_pathv[i];
        if (!tilde.empty () && !home.empty ()
            && path.compare (0, home.size (), home) == 0)
          path = tilde + path.substr (home.size ());
        names.push_back (path);
      }
  globfree (&g);
  return names;
}

// "~NAME/" for every user whose name begins with PREFIX, sorted, once.
std::vector<std::string>
user_matches (const std::string &prefix)
{
  std::vector<std::string> names;
  setpwent ();
  while (struct passwd *pw = getpwent ())
    if (strncmp (pw->pw_name, prefix.c_str (), prefix.size ()) == 0)
      names.push_back (std::string ("~") + pw->pw_name + "/");
  endpwent ();
  return sorted_once (std::move (names));
}

// The shell's variables whose names begin with PREFIX, sorted.
std::vector<std::string>
variable_matches (const shell *sh, const std::string &prefix)
{
  std::vector<std::string> names;
  if (sh != nullptr)
    for (const std::string &n : sh->vars.names ())
      if (n.compare (0, prefix.size (), prefix) == 0)
        names.push_back (n);
  return sorted_once (std::move (names));
}

// Where a parameter name being typed starts in the word RAW as written
// (after its '$'), or npos: "$HO", "a$HO", "${HO".
size_t
parameter_start (const std::string &raw)
{
  size_t dollar = raw.rfind ('$');
  if (dollar == std::string::npos)
    return std::string::npos;
  size_t start = dollar + 1;
  if (start < raw.size () && raw[start] == '{')
    start++;
  for (size_t i = start; i < raw.size (); i++)
    if (!(isalnum ((unsigned char)raw[i]) || raw[i] == '_'))
      return std::string::npos;
  if (start < raw.size () && isdigit ((unsigned char)raw[start]))
    return std::string::npos;
  // Quoted by a single quote or a backslash, it is no parameter.
  if (raw.find ('\'') != std::string::npos
      || (dollar > 0 && raw[dollar - 1] == '\\'))
    return std::string::npos;
  return start;
}

// Built-ins, aliases, functions and programs on PATH whose names begin
// with PREFIX, sorted, each once.
std::vector<std::string>
command_matches (const shell *sh, const std::string &prefix)
{
  std::vector<std::string> names;
  if (sh != nullptr)
    {
      for (const auto &a : sh->aliases)
        if (a.first.compare (0, prefix.size (), prefix) == 0)
          names.push_back (a.first);
      for (const auto &f : sh->functions)
        if (f.first.compare (0, prefix.size (), prefix) == 0)
          names.push_back (f.first);
    }
  // Not ':' and '[': nobody completes to them.
  for (const char *b : builtin_names ())
    if (isalpha ((unsigned char)b[0])
        && strncmp (b, prefix.c_str (), prefix.size ()) == 0)
      names.push_back (b);
  std::vector<std::string> programs
      = programs_starting_with (shell_search_path (sh), prefix);
  names.insert (names.end (), programs.begin (), programs.end ());
  return sorted_once (std::move (names));
}

// The last component of a match, as a listing shows it: "dir/sub/" is
// "sub/".
std::string
shown_name (const std::string &match)
{
  size_t end = match.size ();
  if (end > 1 && match[end - 1] == '/')
    end--;
  size_t slash = match.rfind ('/', end - 1);
  return slash == std::string::npos || end == 0 ? match
                                                 : match.substr (slash + 1);
}

// Columns that TEXT takes on the terminal: a character of several bytes
// takes one column, or two for a wide one.
size_t
display_width (const std::string &text)
{
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t columns = 0;
  size_t i = 0;
  while (i < text.size ())
    {
      wchar_t wc;
      size_t n = mbrtowc (&wc, text.data () + i, text.size () - i, &state);
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
        {
          n = 1;
          wc = L'?';
          memset (&state, 0, sizeof state);
        }
      int w = wcwidth (wc);
      columns += w > 0 ? (size_t)w : 0;
      i += n;
    }
  return columns;
}

// The matches for the word W, whose text as typed is RAW, and what of it
// they are compared with.
struct matches_of_word
{
  std::vector<std::string> names;
  std::string kept;  // what of RAW stays before the names: "a$" of "a$HO"
  std::string typed; // the part the names complete, as they spell it
  bool as_is = false; // names of variables and users hold nothing to quote
  bool braced = false; // a parameter after "${", closed when complete
};

matches_of_word
find_matches (const shell *sh, const word_at_cursor &w, const std::string &raw)
{
  matches_of_word m;
  m.typed = w.text;
  size_t parameter = parameter_start (raw);
  if (parameter != std::string::npos)
    {
      m.kept = raw.substr (0, parameter);
      m.typed = raw.substr (parameter);
      m.names = variable_matches (sh, m.typed);
      m.as_is = true;
      m.braced = raw[parameter - 1] == '{';
    }
  else if (!raw.empty () && raw[0] == '~' && raw.find ('/') == std::string::npos)
    {
      m.names = user_matches (raw.substr (1));
      m.typed = raw;
      m.as_is = true;
    }
  else if (w.command && w.text.find ('/') == std::string::npos)
    m.names = command_matches (sh, w.text);
  else
    {
      m.names = file_matches (w.pattern, w.text);
      // cd takes only directories.
      if (w.command_name == "cd" || w.command_name == "pushd")
        m.names.erase (std::remove_if (m.names.begin (), m.names.end (),
                                       [] (const std::string &n) {
                                         return n.back () != '/';
                                       }),
                       m.names.end ());
    }
  return m;
}

// What replaces the word in the line for the matches M.
std::string
insertion (const matches_of_word &m)
{
  auto written = [&m] (const std::string &name) {
    return m.as_is ? m.kept + name : shell_quoted_name (name);
  };
  if (m.names.size () == 1)
    {
      const std::string &name = m.names[0];
      return written (name) + (m.braced ? "}" : "")
             + (name.back () != '/' ? " " : "");
    }
  std::string prefix = common_prefix (m.names);
  if (prefix.size () > m.typed.size ()
      && prefix.compare (0, m.typed.size (), m.typed) == 0)
    return written (prefix);
  return std::string ();
}

} // namespace

std::string
shell_quoted_name (const std::string &name)
{
  if (needs_escapes (name))
    return dollar_quoted (name);
  std::string out;
  for (size_t i = 0; i < name.size (); i++)
    {
      char c = name[i];
      // What the parser or the plug-in would take as anything but the
      // character itself: quotes, operators, '$', and the pattern
      // characters, which a file's name may hold.
      if (is_blank (c) || strchr ("|&;<>()$`'\"\\*?[", c) != nullptr
          || (c == '#' && i == 0))
        out += '\\';
      out += c;
    }
  return out;
}

completion
complete_word (const shell *sh, const char *line, size_t cursor)
{
  word_at_cursor w = word_splitter (line, cursor).last_word ();
  matches_of_word m
      = find_matches (sh, w, std::string (line + w.start, cursor - w.start));
  completion c;
  c.word_start = w.start;
  if (!m.names.empty ())
    c.insert = insertion (m);
  c.matches = std::move (m.names);
  return c;
}

completion_listing
lay_out_matches (const std::vector<std::string> &matches,
                 size_t screen_columns)
{
  std::vector<std::string> shown;
  std::vector<size_t> widths;
  size_t widest = 0;
  for (const std::string &n : matches)
    {
      shown.push_back (printable_name (shown_name (n)));
      widths.push_back (display_width (shown.back ()));
      widest = std::max (widest, widths.back ());
    }
  size_t width = widest + 2;
  size_t columns = std::max<size_t> (1, screen_columns / width);
  completion_listing out;
  out.rows = (shown.size () + columns - 1) / columns;
  out.text = "\n";
  for (size_t row = 0; row < out.rows; row++)
    {
      for (size_t col = 0; col < columns; col++)
        {
          size_t i = col * out.rows + row;
          if (i >= shown.size ())
            break;
          out.text += shown[i];
          if (col + 1 < columns && i + out.rows < shown.size ())
            out.text.append (width - widths[i], ' ');
        }
      out.text += '\n';
    }
  return out;
}

} // namespace tuk
