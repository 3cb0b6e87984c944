// The editor on libedit: Emacs keys, the shell's history (history.h) under
// Up and Down, and Tab completing file names through glob and command
// names from PATH.
//
// libedit has the terminal only while a line is read: it switches to its
// own modes before the prompt and back to the modes it found once the
// line is in, reading them afresh every time, so a program that changed
// them between lines (stty) and a terminal that was lent to a job in the
// meantime are both taken as they are.  libedit's own signal handling stays off: SIGINT and
// SIGQUIT belong to catch_interrupts, and the byte reader below turns the
// note they leave into an interrupted read.
#include "front/line_editor.h"
#include "front/prompt.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <histedit.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tuk/tuk-sys-utils.h>

#include "builtins/builtins.h"
#include "builtins/core_builtins.h"
#include "front/history.h"
#include "read/parse.h"
#include "jobs/signals.h"
#include "shell.h"

// The libedit functions the editor calls, all through `edit` below.
#define TUK_LIBEDIT_FUNCTIONS(F)                                              \
  F (el_init) F (el_end) F (el_set) F (el_wset) F (el_get) F (el_gets)        \
  F (el_wgetc) F (el_line) F (el_insertstr) F (el_deletestr) F (el_resize)    \
  F (el_source) F (history_init) F (history_end) F (history)

namespace tuk
{

namespace
{
// libedit is opened when an interactive shell sets up its editor, not
// linked: as a needed library it and the three it needs themselves were
// loaded and relocated at every start, a script's and every `tuk -c` too,
// and that took longer than the rest of the shell's start-up.  Without
// it at run time the shell reads plain lines.
struct libedit_functions
{
#define TUK_LIBEDIT_FUNCTION(name) decltype (&::name) name;
  TUK_LIBEDIT_FUNCTIONS (TUK_LIBEDIT_FUNCTION)
#undef TUK_LIBEDIT_FUNCTION
};

libedit_functions edit;

// Whether libedit could be opened and has every function the editor
// calls; asked once.
bool
load_libedit ()
{
  static const bool loaded = [] {
    // Found through tuk's own RUNPATH and then the system's directories,
    // never the current one.
    void *handle = dlopen (TUK_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return false;
    bool all = true;
#define TUK_LIBEDIT_FUNCTION(name)                                            \
  all = all                                                                   \
        && (edit.name = reinterpret_cast<decltype (&::name)> (                \
                dlsym (handle, #name)))                                       \
               != nullptr;
    TUK_LIBEDIT_FUNCTIONS (TUK_LIBEDIT_FUNCTION)
#undef TUK_LIBEDIT_FUNCTION
    return all;
  }();
  return loaded;
}

// As many matches as this are listed only after a yes, whatever the
// window: measuring them for columns would itself take a while.
constexpr size_t query_items = 100;

// Set by SIGWINCH; the editor takes the terminal's new size before the
// next key it reads.
volatile sig_atomic_t window_changed = 0;

void
on_window_change (int, siginfo_t *, void *)
{
  window_changed = 1;
}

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

// The escape at TEXT[*I] (just after the backslash) inside $'...', as sh
// decodes it; *I is left on its last character.
char
decode_escape (const char *text, size_t length, size_t *i)
{
  auto digit = [] (char c, int base) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    return d < base ? d : -1;
  };
  char c = text[*i];
  switch (c)
    {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'e':
    case 'E': return '\033';
    case 'x':
      {
        int value = 0, used = 0;
        while (used < 2 && *i + 1 < length && digit (text[*i + 1], 16) >= 0)
          value = value * 16 + digit (text[++*i], 16), used++;
        return used > 0 ? (char)value : 'x';
      }
    default:
      if (digit (c, 8) >= 0)
        {
          int value = digit (c, 8), used = 1;
          while (used < 3 && *i + 1 < length && digit (text[*i + 1], 8) >= 0)
            value = value * 8 + digit (text[++*i], 8), used++;
          return (char)value;
        }
      return c; // \\, \', \" and the rest stand for themselves
    }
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

// Splits the line up to the cursor the way the parser does (blanks, the
// operators, quotes, backslashes) and keeps the last word.
word_at_cursor
find_word (const char *line, size_t length)
{
  word_at_cursor w;
  bool in_word = false;
  bool after_redirection = false; // the next word is a file name
  bool have_command = false;      // this command has its command word
  char quote = 0;
  for (size_t i = 0; i < length; i++)
    {
      char c = line[i];
      if (!quote && (is_blank (c) || is_operator (c)))
        {
          if (in_word)
            {
              if (after_redirection)
                after_redirection = false;
              else if (have_command || !leads_a_command (w.text))
                {
                  if (!have_command)
                    w.command_name = w.text;
                  have_command = true;
                }
              in_word = false;
            }
          // What follows | ; & ( ) starts a command, but for the & of a
          // descriptor's >& or <&.
          bool descriptor_and = c == '&' && i > 0
                                && (line[i - 1] == '<' || line[i - 1] == '>');
          if (is_operator (c) && c != '<' && c != '>' && !descriptor_and)
            {
              have_command = false;
              after_redirection = false;
              w.command_name.clear ();
            }
          if (c == '<' || c == '>')
            after_redirection = true;
          continue;
        }
      // $( and ` open a command of their own, whose first word is one.
      if (!quote && (c == '`' || (c == '$' && i + 1 < length && line[i + 1] == '(')))
        {
          in_word = false;
          have_command = false;
          after_redirection = false;
          w.command_name.clear ();
          if (c == '$')
            i++;
          continue;
        }
      if (!in_word)
        {
          in_word = true;
          w.start = i;
          w.text.clear ();
          w.pattern.clear ();
          w.command = !have_command && !after_redirection;
        }
      auto add = [&w] (char ch, bool quoted) {
        w.text += ch;
        if (quoted && strchr ("*?[\\", ch) != nullptr)
          w.pattern += '\\';
        w.pattern += ch;
      };
      if (quote == '$')
        {
          if (c == '\'')
            quote = 0;
          else if (c == '\\' && i + 1 < length)
            {
              i++;
              add (decode_escape (line, length, &i), true);
            }
          else
            add (c, true);
        }
      else if (quote == '\'')
        {
          if (c == '\'')
            quote = 0;
          else
            add (c, true);
        }
      else if (quote == '"')
        {
          if (c == '"')
            quote = 0;
          else if (c == '\\' && i + 1 < length
                   && (line[i + 1] == '"' || line[i + 1] == '\\'))
            add (line[++i], true);
          else
            add (c, true);
        }
      else if (c == '$' && i + 1 < length && line[i + 1] == '\'')
        {
          quote = '$';
          i++;
        }
      else if (c == '\'' || c == '"')
        quote = c;
      else if (c == '\\' && i + 1 < length)
        add (line[++i], true);
      else
        add (c, false);
    }
  if (!in_word)
    {
      w.start = length;
      w.text.clear ();
      w.pattern.clear ();
      w.command = !have_command && !after_redirection;
    }
  return w;
}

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

// NAME as a word the parser reads back as NAME.
std::string
quote_word (const std::string &name)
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

// Files whose names begin with WORD (the word as glob reads it: what was
// quoted escaped), through glob as the plug-in expands words: WORD
// followed by *, a leading ~ expanded, directories marked with /.  The ~ stays in the names handed back, as the user typed it.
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
      glob_t g;
      if (glob (tilde.c_str (), GLOB_TILDE | GLOB_NOCHECK, nullptr, &g) == 0
          && g.gl_pathc == 1)
        home = g.gl_pathv[0];
      globfree (&g);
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
  std::sort (names.begin (), names.end ());
  names.erase (std::unique (names.begin (), names.end ()), names.end ());
  return names;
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
  std::sort (names.begin (), names.end ());
  names.erase (std::unique (names.begin (), names.end ()), names.end ());
  return names;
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
  const char *path = getenv ("PATH");
  std::string dirs = path ? path : "";
  size_t from = 0;
  for (;;)
    {
      size_t colon = dirs.find (':', from);
      std::string dir = dirs.substr (from, colon == std::string::npos
                                               ? std::string::npos
                                               : colon - from);
      if (dir.empty ())
        dir = ".";
      if (DIR *d = opendir (dir.c_str ()))
        {
          while (struct dirent *e = readdir (d))
            {
              if (e->d_name[0] == '.'
                  && (e->d_name[1] == 0
                      || (e->d_name[1] == '.' && e->d_name[2] == 0)))
                continue;
              if (strncmp (e->d_name, prefix.c_str (), prefix.size ()) != 0)
                continue;
              std::string full = dir + "/" + e->d_name;
              struct stat st;
              if (stat (full.c_str (), &st) == 0 && S_ISREG (st.st_mode)
                  && access (full.c_str (), X_OK) == 0)
                names.push_back (e->d_name);
            }
          closedir (d);
        }
      if (colon == std::string::npos)
        break;
      from = colon + 1;
    }
  std::sort (names.begin (), names.end ());
  names.erase (std::unique (names.begin (), names.end ()), names.end ());
  return names;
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

// Characters (not bytes) in TEXT, as libedit counts them for deleting.
int
char_count (const char *text, size_t bytes)
{
  mbstate_t state;
  memset (&state, 0, sizeof state);
  int count = 0;
  size_t i = 0;
  while (i < bytes)
    {
      size_t n = mbrlen (text + i, bytes - i, &state);
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
        {
          n = 1;
          memset (&state, 0, sizeof state);
        }
      i += n;
      count++;
    }
  return count;
}

class edit_reader : public line_editor
{
public:
  explicit edit_reader (const shell *sh) : sh_ (sh) {}
  edit_reader (const edit_reader &) = delete;
  edit_reader &operator= (const edit_reader &) = delete;

  ~edit_reader () override
  {
    if (el_)
      edit.el_end (el_);
    if (history_)
      edit.history_end (history_);
    if (locale_ != (locale_t)0)
      freelocale (locale_);
  }

  bool
  open ()
  {
    // The shell itself keeps the C locale (the plug-in's matching and
    // every built-in depend on it); only the editor uses the user's
    // character set, so that what is typed in UTF-8 is shown and moved
    // over as characters.  libedit holds the line in wide characters, and
    // the C locale's character set is ASCII: a byte above 127 typed there
    // could not be stored, so a user who chose no character set gets
    // UTF-8, what terminals send today.
    locale_ = newlocale (LC_CTYPE_MASK, "", (locale_t)0);
    if (locale_ == (locale_t)0
        || strcmp (nl_langinfo_l (CODESET, locale_), "ANSI_X3.4-1968") == 0)
      if (locale_t utf8 = newlocale (LC_CTYPE_MASK, "C.UTF-8", locale_))
        locale_ = utf8;
    locale_scope scope (locale_);
    // libedit reports a TERM missing from the terminal database and
    // carries on with "dumb" settings, which cannot move the cursor up
    // across a wrapped line: such a terminal gets the plain reader, as
    // TERM=dumb does, and the report is not shown.
    FILE *quiet = fopen ("/dev/null", "we");
    el_ = edit.el_init ("tuk", stdin, stderr, quiet ? quiet : stderr);
    if (quiet)
      {
        if (el_)
          edit.el_set (el_, EL_SETFP, 2, stderr);
        fclose (quiet);
      }
    char *up = nullptr;
    if (!el_ || edit.el_get (el_, EL_GETTC, "up", &up, (void *)nullptr) != 0
        || !up || !*up)
      return false;
    history_ = edit.history_init ();
    if (!history_)
      return false;
    HistEvent ev;
    // The shell's history decides what is kept; this is only its copy.
    edit.history (history_, &ev, H_SETSIZE, INT_MAX);
    edit.el_set (el_, EL_CLIENTDATA, this);
    edit.el_set (el_, EL_EDITOR, "emacs");
    edit.el_set (el_, EL_SIGNAL, 0);
    // The prompt's invisible bytes (colours, a window title) come between
    // two markers, so that libedit counts only what takes a column.
    edit.el_set (el_, EL_PROMPT_ESC, prompt_of, (int)prompt_invisible);
    edit.el_set (el_, EL_GETCFN, read_char);
    edit.el_set (el_, EL_HIST, edit.history, history_);
    // The wide call keeps the strings given, which live as long as the
    // program; the narrow one copies them and el_end never frees the
    // copies.
    edit.el_wset (el_, EL_ADDFN, L"tuk-complete",
             L"Complete a file name, or a command name in command position",
             complete);
    edit.el_set (el_, EL_BIND, "^I", "tuk-complete", (const char *)nullptr);
    // Ctrl-W rubs out the word before the cursor, as on the terminal's
    // own line (libedit's Emacs map kills the region to the mark there).
    edit.el_set (el_, EL_BIND, "^W", "ed-delete-prev-word", (const char *)nullptr);
    // The user's ~/.editrc (lines for "tuk" or for every program) may
    // rebind keys or choose vi.
    edit.el_source (el_, nullptr);
    // With SA_RESTART, so that a resize never cuts short a wait elsewhere
    // in the shell; the new size is taken before the next key.
    set_signal_handler (SIGWINCH, on_window_change, true);
    return true;
  }

  read_result
  read (const char *prompt, std::string *line) override
  {
    locale_scope scope (locale_);
    copy_history ();
    prompt_ = prompt;
    interrupted_ = false;
    read_errno_ = 0;
    line->clear ();
    // Into libedit's modes before the prompt shows: el_gets would print it
    // first and switch after, and what is typed in between is read by the
    // terminal's own line discipline (echoed twice, and cut at its line
    // limit).  el_gets leaves the terminal's own modes back on return.
    edit.el_set (el_, EL_PREP_TERM, 1);
    int count = 0;
    const char *got = edit.el_gets (el_, &count);
    edit.el_set (el_, EL_PREP_TERM, 0); // a no-op unless el_gets left early
    if (interrupted_)
      {
        show_interrupt_key ();
        interrupt_clear ();
        fputc ('\n', stderr);
        return read_result::interrupted;
      }
    if (!got || count <= 0)
      {
        if (read_errno_ != 0)
          {
            errno = read_errno_;
            tuk_sys_error ("tuk: read: ");
          }
        fputc ('\n', stderr);
        return read_result::end;
      }
    line->assign (got, (size_t)count);
    if (!line->empty () && line->back () == '\n')
      line->pop_back ();
    return read_result::line;
  }

private:
  // The user's character set for the calls made inside it.
  class locale_scope
  {
  public:
    explicit locale_scope (locale_t l)
        : old_ (l != (locale_t)0 ? uselocale (l) : (locale_t)0)
    {
    }
    ~locale_scope ()
    {
      if (old_ != (locale_t)0)
        uselocale (old_);
    }
    locale_scope (const locale_scope &) = delete;
    locale_scope &operator= (const locale_scope &) = delete;

  private:
    locale_t old_;
  };

  // libedit reads with echo off, so the terminal did not show the key
  // that dropped the line; show it as the terminal would have, with the
  // modes now back in place.
  static void
  show_interrupt_key ()
  {
    struct termios t;
    if (tcgetattr (0, &t) != 0 || (t.c_lflag & (ECHO | ECHOCTL)) != (ECHO | ECHOCTL))
      return;
    unsigned char key = t.c_cc[pending_interrupt () == SIGQUIT ? VQUIT : VINTR];
    if (key == _POSIX_VDISABLE)
      return;
    if (key < 0x20 || key == 0x7f)
      fprintf (stderr, "^%c", key == 0x7f ? '?' : key + 0x40);
    else
      fputc (key, stderr);
  }

  static edit_reader *
  self (EditLine *el)
  {
    void *data = nullptr;
    edit.el_get (el, EL_CLIENTDATA, &data);
    return static_cast<edit_reader *> (data);
  }

  static char *
  prompt_of (EditLine *el)
  {
    return const_cast<char *> (self (el)->prompt_);
  }

  // Waits until standard input has a byte (or an end, or an error) for
  // read; false when a Ctrl-C or Ctrl-\ is noted first.  The signals are
  // blocked from the check until ppoll waits: one that came between a
  // check and a plain read would leave read waiting for the next key, and
  // that key would then go with the line the signal drops.
  static bool
  key_waiting ()
  {
    sigset_t interrupts, before;
    sigemptyset (&interrupts);
    sigaddset (&interrupts, SIGINT);
    sigaddset (&interrupts, SIGQUIT);
    for (;;)
      {
        sigprocmask (SIG_BLOCK, &interrupts, &before);
        if (interrupt_pending ())
          {
            sigprocmask (SIG_SETMASK, &before, nullptr);
            return false;
          }
        struct pollfd in = { 0, POLLIN, 0 };
        int ready = ppoll (&in, 1, nullptr, &before);
        int error = errno;
        sigprocmask (SIG_SETMASK, &before, nullptr);
        if (ready > 0 || (ready < 0 && error != EINTR))
          return true; // read tells what is there
      }
  }

  // libedit's byte source.  A Ctrl-C or Ctrl-\ noted while it waits ends
  // the line as an error, which el_gets passes back with nothing read; a
  // descriptor a program left non-blocking is waited on instead.
  static int
  read_char (EditLine *el, wchar_t *out)
  {
    edit_reader *r = self (el);
    for (;;)
      {
        if (!key_waiting ())
          {
            r->interrupted_ = true;
            return -1;
          }
        char c;
        ssize_t n = ::read (0, &c, 1);
        if (n == 1)
          {
            if (window_changed)
              {
                window_changed = 0;
                edit.el_resize (el);
              }
            wchar_t wc;
            size_t used = mbrtowc (&wc, &c, 1, &r->shift_);
            if (used == (size_t)-2)
              continue; // the middle of a character
            if (used == (size_t)-1)
              {
                // Not a character here: the byte stands for itself.
                memset (&r->shift_, 0, sizeof r->shift_);
                wc = (wchar_t)(unsigned char)c;
              }
            *out = used == 0 ? L'\0' : wc;
            return 1;
          }
        if (n == 0)
          return 0;
        if (errno == EINTR)
          continue;
        if (errno == EAGAIN)
          {
            struct pollfd in = { 0, POLLIN, 0 };
            poll (&in, 1, -1);
            continue;
          }
        r->read_errno_ = errno;
        return -1;
      }
  }

  static unsigned char
  complete (EditLine *el, int)
  {
    return self (el)->complete_word ();
  }

  unsigned char
  complete_word ()
  {
    const LineInfo *li = edit.el_line (el_);
    size_t before = (size_t)(li->cursor - li->buffer);
    word_at_cursor w = find_word (li->buffer, before);
    std::string raw (li->buffer + w.start, before - w.start);
    size_t parameter = parameter_start (raw);
    bool user = parameter == std::string::npos && !raw.empty ()
                && raw[0] == '~' && raw.find ('/') == std::string::npos;
    bool commands = parameter == std::string::npos && !user && w.command
                    && w.text.find ('/') == std::string::npos;
    // What is typed before the part that is completed, kept as typed, and
    // that part as the names read it.
    std::string kept, typed = w.text;
    std::vector<std::string> names;
    if (parameter != std::string::npos)
      {
        kept = raw.substr (0, parameter);
        typed = raw.substr (parameter);
        names = variable_matches (sh_, typed);
      }
    else if (user)
      {
        typed = raw.substr (1);
        names = user_matches (typed);
        typed = "~" + typed;
      }
    else if (commands)
      names = command_matches (sh_, w.text);
    else
      {
        names = file_matches (w.pattern, w.text);
        // cd takes only directories.
        if (w.command_name == "cd" || w.command_name == "pushd")
          names.erase (std::remove_if (names.begin (), names.end (),
                                       [] (const std::string &n) {
                                         return n.back () != '/';
                                       }),
                       names.end ());
      }
    if (names.empty ())
      return CC_ERROR;
    bool braced = parameter != std::string::npos && raw[parameter - 1] == '{';
    // Names of variables and users are written as they are: they hold
    // nothing the shell would read otherwise.
    auto written = [&] (const std::string &name) {
      return parameter != std::string::npos || user ? kept + name
                                                    : quote_word (name);
    };
    std::string word;
    if (names.size () == 1)
      {
        word = written (names[0]) + (braced ? "}" : "");
        if (names[0].back () != '/')
          word += ' ';
      }
    else
      {
        std::string prefix = common_prefix (names);
        if (prefix.size () > typed.size ()
            && prefix.compare (0, typed.size (), typed) == 0)
          word = written (prefix);
      }
    if (!word.empty ())
      {
        edit.el_deletestr (el_, char_count (li->buffer + w.start, before - w.start));
        edit.el_insertstr (el_, word.c_str ());
      }
    if (names.size () == 1)
      return CC_REFRESH;
    // What they share is on the line before the question about a long
    // listing waits for its answer.
    if (!word.empty () && names.size () >= query_items)
      edit.el_set (el_, EL_REFRESH);
    // A Ctrl-C at the question ends the line as it does anywhere else.
    return list (names) ? CC_REFRESH : CC_EOF;
  }

  // "Display all N possibilities?": true for a yes.  A no ends the
  // question and redraws the line; an interrupt leaves interrupted_ set.
  bool
  display_all (size_t count)
  {
    fprintf (stderr, "\nDisplay all %zu possibilities? (y or n)", count);
    wchar_t answer = 0;
    if (edit.el_wgetc (el_, &answer) != 1)
      return false;
    if (answer == L'y' || answer == L'Y' || answer == L' ')
      return true;
    fputc ('\n', stderr);
    edit.el_set (el_, EL_REFRESH);
    return false;
  }

  // The matches in columns under the line, then the prompt and the line
  // again below them.  More than a screenful is shown only when the user
  // says so.  False when a Ctrl-C came instead of the answer.
  bool
  list (const std::vector<std::string> &names)
  {
    int lines = 0;
    if (edit.el_get (el_, EL_GETTC, "li", &lines, (void *)nullptr) != 0
        || lines <= 0)
      lines = 24;
    // So many that the question comes before anything is measured.
    bool asked = names.size () >= query_items;
    if (asked && !display_all (names.size ()))
      return !interrupted_;
    std::vector<std::string> shown;
    std::vector<size_t> widths;
    size_t widest = 0;
    for (const std::string &n : names)
      {
        shown.push_back (printable_name (shown_name (n)));
        widths.push_back (display_width (shown.back ()));
        widest = std::max (widest, widths.back ());
      }
    int screen = 0;
    if (edit.el_get (el_, EL_GETTC, "co", &screen, (void *)nullptr) != 0
        || screen <= 0)
      screen = 80;
    size_t width = widest + 2;
    size_t columns = std::max<size_t> (1, (size_t)screen / width);
    size_t rows = (shown.size () + columns - 1) / columns;
    if (!asked && rows >= (size_t)lines && !display_all (names.size ()))
      return !interrupted_;
    std::string out = "\n";
    for (size_t row = 0; row < rows; row++)
      {
        for (size_t col = 0; col < columns; col++)
          {
            size_t i = col * rows + row;
            if (i >= shown.size ())
              break;
            out += shown[i];
            if (col + 1 < columns && i + rows < shown.size ())
              out.append (width - widths[i], ' ');
          }
        out += '\n';
      }
    fputs (out.c_str (), stderr);
    // libedit's picture of the screen is now above the cursor: start the
    // prompt afresh where the listing ended.
    edit.el_set (el_, EL_REFRESH);
    return true;
  }

  // Brings libedit's copy of the history up to the shell's: the entries
  // added since, or all of them afresh when older ones changed.
  void
  copy_history ()
  {
    const history_list &h = shell_history ();
    HistEvent ev;
    if (h.generation () != copied_generation_)
      {
        edit.history (history_, &ev, H_CLEAR);
        copied_number_ = 0;
        copied_generation_ = h.generation ();
      }
    for (const history_entry &e : h.entries ())
      if (e.number > copied_number_)
        {
          edit.history (history_, &ev, H_ENTER, e.line.c_str ());
          copied_number_ = e.number;
        }
  }

  EditLine *el_ = nullptr;
  History *history_ = nullptr;
  locale_t locale_ = (locale_t)0;
  mbstate_t shift_ = {};
  const char *prompt_ = "";
  bool interrupted_ = false;
  int read_errno_ = 0;
  const shell *sh_ = nullptr; // variables, aliases, functions
  unsigned copied_generation_ = 0;
  size_t copied_number_ = 0; // the newest entry copied
};

} // namespace

std::unique_ptr<line_editor>
open_edit_line_editor (const shell *sh)
{
  if (!load_libedit ())
    return nullptr;
  auto editor = std::make_unique<edit_reader> (sh);
  if (!editor->open ())
    return nullptr;
  return editor;
}

} // namespace tuk
