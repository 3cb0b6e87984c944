#include "expand/expand.h"

#include <glob.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include "jobs/jobs.h"

namespace tuk
{

namespace
{

bool
is_ifs_white (char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

// Builds fields character by character; OPEN says whether the current
// field exists even while empty (it had quotes).
struct field_builder
{
  std::vector<field> *out;
  std::string ifs = " \t\n";
  field current;
  bool open = false;
  // A field has just been ended by IFS white space: a delimiter other
  // than white space right after it belongs to the same separator.
  bool absorbed = false;

  void add (char c, bool literal)
  {
    current.chars += c;
    current.literal += literal ? '1' : '0';
    open = true;
    absorbed = false;
  }
  void add_literal (const std::string &text)
  {
    current.chars += text;
    current.literal.append (text.size (), '1');
    open = true;
    absorbed = false;
  }
  void end ()
  {
    if (open)
      out->push_back (std::move (current));
    current = field ();
    open = false;
  }
  // An unquoted expansion: split on IFS as sh splits, and its pattern
  // characters stay active, a backslash too, which escapes the next
  // character of a pattern as in bash and dash (for_plugins).  A ~ in a
  // value is only itself.
  void add_split (const std::string &text)
  {
    for (char c : text)
      {
        if (ifs.find (c) == std::string::npos)
          {
            add (c, c == '~');
            continue;
          }
        if (is_ifs_white (c))
          {
            if (open)
              {
                end ();
                absorbed = true;
              }
            continue;
          }
        // A delimiter that is not white space ends a field, an empty one
        // too.
        if (!open && !absorbed)
          open = true;
        if (open)
          end ();
        absorbed = false;
      }
  }
};

std::string
parameter_value (const shell &sh, const std::string &name)
{
  if (name == "?")
    return std::to_string (sh.run.status);
  if (name == "$")
    return std::to_string (sh.pid);
  if (name == "-")
    return option_letters (sh);
  if (name == "!")
    {
      pid_t pid = last_background_pid ();
      return pid > 0 ? std::to_string (pid) : std::string ();
    }
  if (name == "#")
    return std::to_string (sh.positional.size ());
  if (name == "0")
    return sh.name;
  if (name.size () == 1 && name[0] >= '1' && name[0] <= '9')
    {
      size_t i = (size_t)(name[0] - '1');
      return i < sh.positional.size () ? sh.positional[i] : std::string ();
    }
  if (name == "@" || name == "*")
    {
      // Joined by the first character of IFS, as sh joins "$*".
      const std::string *ifs = sh.vars.get ("IFS");
      std::string separator = ifs == nullptr ? " " : ifs->substr (0, 1);
      std::string joined;
      for (size_t i = 0; i < sh.positional.size (); i++)
        {
          if (i > 0)
            joined += separator;
          joined += sh.positional[i];
        }
      return joined;
    }
  const std::string *value = sh.vars.get (name);
  return value != nullptr ? *value : std::string ();
}

void
expand_into (const shell &sh, const word &w, field_builder *b, bool split)
{
  for (const word_piece &p : w)
    {
      if (p.kind == word_piece::tilde)
        {
          // The plug-ins and with_home expand it, as an unquoted ~.
          b->add ('~', false);
          for (char c : p.text)
            b->add (c, false);
          continue;
        }
      if (p.kind == word_piece::command || p.kind == word_piece::arithmetic)
        continue; // not expanded yet
      if (p.kind == word_piece::literal)
        {
          for (char c : p.text)
            b->add (c, p.quoted);
          if (p.quoted)
            b->open = true;
          continue;
        }
      // "$@", and $@ or $* unquoted: each parameter a field of its own.
      if ((p.text == "@" || (p.text == "*" && !p.quoted)) && split)
        {
          for (size_t i = 0; i < sh.positional.size (); i++)
            {
              if (i > 0 && p.quoted)
                b->end ();
              if (p.quoted)
                b->add_literal (sh.positional[i]);
              else
                {
                  if (i > 0)
                    b->end ();
                  b->add_split (sh.positional[i]);
                }
            }
          continue;
        }
      std::string value = parameter_value (sh, p.text);
      if (p.quoted || !split)
        b->add_literal (value);
      else
        b->add_split (value);
    }
}

} // namespace

void
expand_fields (const shell &sh, const word &w, std::vector<field> *out)
{
  field_builder b;
  b.out = out;
  // Only what an unquoted parameter gives is split; most words have none,
  // and every word of every command comes through here.
  bool splits = false;
  for (const word_piece &p : w)
    splits = splits
             || (p.kind != word_piece::literal && p.kind != word_piece::tilde
                 && !p.quoted);
  if (splits)
    if (const std::string *ifs = sh.vars.get ("IFS"))
      b.ifs = *ifs;
  expand_into (sh, w, &b, true);
  b.end ();
}

field
expand_single (const shell &sh, const word &w)
{
  std::vector<field> one;
  field_builder b;
  b.out = &one;
  expand_into (sh, w, &b, false);
  return b.current;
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
  std::string out;
  out.reserve (f.chars.size ());
  for (size_t i = 0; i < f.chars.size (); i++)
    {
      char c = f.chars[i];
      if ((all || f.literal[i] == '1') && strchr (special, c) != nullptr)
        out += '\\';
      out += c;
    }
  return out;
}

} // namespace

std::string
for_plugins (const field &f)
{
  bool bracket = false, pattern = false, backslash = false;
  for (size_t i = 0; i < f.chars.size (); i++)
    if (f.literal[i] == '0')
      {
        char c = f.chars[i];
        bracket = bracket || c == '[';
        pattern = pattern || c == '*' || c == '?' || c == '[';
        backslash = backslash || c == '\\';
      }
  // After an active [, a quoted ] - ! or ^ would be read as bracket syntax
  // ([a"-"c] is a, - or c).
  const char *special = bracket ? "\\*?[~]-!^" : "\\*?[~";
  std::string out = escaped (f, special, false);
  // A backslash from an unquoted expansion escapes in a pattern; but a
  // word that matches nothing (or has no pattern) stays as the expansion
  // gave it, backslash and all, where the plug-in would take the escapes
  // out of a word it keeps.
  if (backslash && (!pattern || matches_nothing (out)))
    {
      field whole = f;
      whole.literal.assign (f.chars.size (), '1');
      if (f.chars[0] == '~')
        whole.literal[0] = f.literal[0]; // a leading ~ stays a home
      return escaped (whole, special, false);
    }
  return out;
}

std::string
with_home (const field &f)
{
  if (f.chars.empty () || f.chars[0] != '~' || f.literal[0] == '1')
    return f.chars;
  size_t end = 1;
  while (end < f.chars.size () && f.chars[end] != '/')
    {
      if (f.literal[end] == '1')
        return f.chars; // ~'x' names no user
      end++;
    }
  std::string user = f.chars.substr (1, end - 1);
  struct passwd *pw
      = user.empty () ? getpwuid (getuid ()) : getpwnam (user.c_str ());
  if (pw == nullptr)
    return f.chars;
  // The real user's home replaces just the ~, as the plug-in does.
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
  if (f.chars[at] != '~' || f.literal[at] == '1')
    return false;
  size_t e = at + 1;
  while (e < f.chars.size () && f.chars[e] != '/'
         && !(at_colon && f.chars[e] == ':'))
    {
      if (f.literal[e] == '1')
        return false; // ~'x' names no user
      e++;
    }
  std::string user = f.chars.substr (at + 1, e - at - 1);
  *end = e;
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

std::string
expand_assignment_value (const shell &sh, const word &w)
{
  field f = expand_single (sh, w);
  std::string out;
  size_t i = 0;
  while (i < f.chars.size ())
    {
      // A ~ counts at the start and after each unquoted :, as in
      // PATH=$PATH:~/bin.
      bool at_part
          = i == 0 || (f.chars[i - 1] == ':' && f.literal[i - 1] == '0');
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
  return !f.chars.empty () && f.chars[0] == '~' && f.literal[0] == '1';
}

} // namespace tuk
