#include "front/prompt.h"

#include <pwd.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "expand/expand.h"
#include "jobs/jobs.h"
#include "read/parse.h"
#include "shell.h"

namespace tuk
{

namespace
{

// Room for a host name; POSIX leaves its limit to the system, Linux says 64.
constexpr size_t host_name_size = 256;
// Room for one strftime result of \D{...}.
constexpr size_t time_text_size = 256;
// \NNN reads at most this many octal digits, as bash.
constexpr size_t octal_digits = 3;

const char *
variable_of (prompt_kind kind)
{
  switch (kind)
    {
    case prompt_kind::primary:
      return "PS1";
    case prompt_kind::continuation:
      return "PS2";
    case prompt_kind::trace:
      break;
    }
  return "PS4";
}

const char *
default_of (prompt_kind kind)
{
  switch (kind)
    {
    case prompt_kind::primary:
      return "tuk> ";
    case prompt_kind::continuation:
      return "> ";
    case prompt_kind::trace:
      break;
    }
  return "+ ";
}

// TEXT as it reads inside double quotes: only $ ` " \ need a backslash.
std::string
quoted (const std::string &text)
{
  std::string out;
  for (char c : text)
    {
      if (c == '$' || c == '`' || c == '"' || c == '\\')
        out += '\\';
      out += c;
    }
  return out;
}

// \w: the directory with $HOME at its start shown as ~, as bash does for
// a HOME longer than "/".
std::string
polite_directory (const std::string &pwd, const std::string &home)
{
  if (home.size () > 1 && pwd.compare (0, home.size (), home) == 0
      && (pwd.size () == home.size () || pwd[home.size ()] == '/'))
    return "~" + pwd.substr (home.size ());
  return pwd;
}

// \W: the last step of the directory, ~ for HOME itself.
std::string
directory_base (const std::string &pwd, const std::string &home)
{
  if (!home.empty () && pwd == home)
    return "~";
  if (pwd == "/" || pwd.empty ())
    return pwd;
  std::string trimmed = pwd;
  while (trimmed.size () > 1 && trimmed.back () == '/')
    trimmed.pop_back ();
  size_t slash = trimmed.rfind ('/');
  return slash == std::string::npos ? trimmed : trimmed.substr (slash + 1);
}

std::string
time_text (long long now, const char *format)
{
  time_t t = (time_t)now;
  struct tm local;
  char out[time_text_size];
  if (localtime_r (&t, &local) == nullptr)
    return std::string ();
  // An empty format is the locale's time, as bash gives \D{}.
  size_t n = strftime (out, sizeof out, *format ? format : "%X", &local);
  return std::string (out, n);
}

bool
is_octal (char c)
{
  return c >= '0' && c <= '7';
}

// INNER, text for between double quotes, expanded.  Text that does not
// parse (an unclosed ${) shows as it stands, as a prompt must show
// something.
std::string
expand_quoted (shell *sh, const std::string &inner)
{
  command_list list;
  std::string error;
  if (parse_text ("x=\"" + inner + "\"", true, &list, &error) != parse_status::ok
      || list.size () != 1 || list[0].pipelines.size () != 1
      || list[0].pipelines[0].commands.size () != 1
      || list[0].pipelines[0].commands[0].assignments.size () != 1)
    return inner;
  return expand_single (*sh, list[0].pipelines[0].commands[0].assignments[0].value)
      .chars;
}

// The double quote that would end the word early is escaped; one after a
// backslash already is.
std::string
for_double_quotes (const std::string &text)
{
  std::string out;
  for (size_t i = 0; i < text.size (); i++)
    {
      if (text[i] == '\\' && i + 1 < text.size ())
        {
          out += text[i];
          out += text[++i];
          continue;
        }
      if (text[i] == '"' || (text[i] == '\\' && i + 1 == text.size ()))
        out += '\\';
      out += text[i];
    }
  return out;
}

} // namespace

std::string
expand_text (shell *sh, const std::string &text)
{
  return expand_quoted (sh, for_double_quotes (text));
}

std::string
decode_prompt (const std::string &text, const prompt_facts &facts, bool quote)
{
  auto give = [quote] (const std::string &s) { return quote ? quoted (s) : s; };
  std::string out;
  for (size_t i = 0; i < text.size (); i++)
    {
      char c = text[i];
      if (c == '\002')
        c = prompt_invisible; // readline's end marker: one toggle here
      if (c != '\\' || i + 1 == text.size ())
        {
          out += c;
          continue;
        }
      char e = text[++i];
      switch (e)
        {
        case 'a':
          out += '\a';
          break;
        case 'e':
          out += '\033';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case '[':
        case ']':
          out += prompt_invisible;
          break;
        case '\\':
          out += quote ? "\\\\" : "\\";
          break;
        case '$':
          out += facts.root ? "#" : give ("$");
          break;
        case 'u':
          out += give (facts.user);
          break;
        case 'H':
          out += give (facts.host);
          break;
        case 'h':
          out += give (facts.host.substr (0, facts.host.find ('.')));
          break;
        case 'w':
          out += give (polite_directory (facts.pwd, facts.home));
          break;
        case 'W':
          out += give (directory_base (facts.pwd, facts.home));
          break;
        case 's':
          out += give (facts.shell_name);
          break;
        case 'V':
          out += give (facts.version);
          break;
        case 'v':
          {
            size_t dot = facts.version.find ('.');
            dot = dot == std::string::npos ? dot : facts.version.find ('.', dot + 1);
            out += give (facts.version.substr (0, dot));
            break;
          }
        case 'l':
          out += give (facts.terminal);
          break;
        case 'j':
          out += std::to_string (facts.jobs);
          break;
        case '!':
          out += std::to_string (facts.history);
          break;
        case '#':
          out += std::to_string (facts.command);
          break;
        case 't':
          out += time_text (facts.now, "%H:%M:%S");
          break;
        case 'T':
          out += time_text (facts.now, "%I:%M:%S");
          break;
        case '@':
          out += time_text (facts.now, "%I:%M %p");
          break;
        case 'A':
          out += time_text (facts.now, "%H:%M");
          break;
        case 'd':
          out += time_text (facts.now, "%a %b %d");
          break;
        case 'D':
          {
            size_t close = text.find ('}', i + 1);
            if (i + 1 < text.size () && text[i + 1] == '{'
                && close != std::string::npos)
              {
                out += give (time_text (
                    facts.now, text.substr (i + 2, close - i - 2).c_str ()));
                i = close;
              }
            else
              out += "\\D";
            break;
          }
        default:
          if (is_octal (e))
            {
              // Exactly the digits that fit: \01x is no escape, as bash
              // reads it, and stays as typed.
              size_t n = 0;
              int value = 0;
              while (n < octal_digits && i + n < text.size ()
                     && is_octal (text[i + n]))
                value = value * 8 + (text[i + n++] - '0');
              if (n == octal_digits || i + n == text.size ())
                {
                  char byte = (char)value;
                  if (byte == '\002')
                    byte = prompt_invisible;
                  out += quote && (byte == '$' || byte == '`' || byte == '"'
                                   || byte == '\\')
                             ? std::string ("\\") + byte
                             : std::string (1, byte);
                  i += n - 1;
                }
              else
                {
                  out += quote ? "\\\\" : "\\";
                  out += e;
                }
              break;
            }
          // Not an escape of the prompt's: the backslash stays for the
          // expansion after, which keeps it before most characters.
          out += '\\';
          out += e;
          break;
        }
    }
  return out;
}

prompt_facts
current_prompt_facts (shell *sh)
{
  prompt_facts facts;
  if (struct passwd *pw = getpwuid (getuid ()))
    facts.user = pw->pw_name;
  char host[host_name_size];
  if (gethostname (host, sizeof host) == 0)
    {
      host[sizeof host - 1] = '\0';
      facts.host = host;
    }
  if (const std::string *pwd = sh->vars.get ("PWD"))
    facts.pwd = *pwd;
  if (const std::string *home = sh->vars.get ("HOME"))
    facts.home = *home;
  size_t slash = sh->name.rfind ('/');
  facts.shell_name = slash == std::string::npos ? sh->name : sh->name.substr (slash + 1);
  // A login shell's $0 starts with '-'; its name does not.
  if (!facts.shell_name.empty () && facts.shell_name[0] == '-')
    facts.shell_name.erase (0, 1);
  facts.root = geteuid () == 0;
  facts.version = TUK_VERSION;
  // bash's \l: the last step of the terminal's name (3 for /dev/pts/3),
  // "tty" without one.
  const char *tty = ttyname (0);
  const char *last = tty != nullptr ? strrchr (tty, '/') : nullptr;
  facts.terminal = tty == nullptr ? "tty" : last != nullptr ? last + 1 : tty;
  facts.jobs = (unsigned)jobs_count ();
  facts.history = sh->history_number;
  facts.command = sh->command_number;
  facts.now = (long long)time (nullptr);
  return facts;
}

void
init_prompt_variables (shell *sh)
{
  for (prompt_kind kind : { prompt_kind::primary, prompt_kind::continuation })
    {
      const char *name = variable_of (kind);
      if (!sh->interactive)
        sh->vars.unset (name);
      else if (sh->vars.get (name) == nullptr)
        sh->vars.set (name, default_of (kind));
    }
  if (sh->vars.get ("PS4") == nullptr)
    sh->vars.set ("PS4", default_of (prompt_kind::trace));
}

std::string
prompt_text (shell *sh, prompt_kind kind)
{
  const std::string *value = sh->vars.get (variable_of (kind));
  std::string text = value != nullptr ? *value : default_of (kind);
  if (text.empty ())
    return text;
  std::string decoded = decode_prompt (text, current_prompt_facts (sh), true);
  // A $(...) in the prompt sets $? as it runs; the next command must still
  // see the status of the one before, as in bash.
  int status = sh->run.status;
  std::string shown = expand_quoted (sh, for_double_quotes (decoded));
  sh->run.status = status;
  return shown;
}

} // namespace tuk
