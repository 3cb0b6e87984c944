#include "expand/variables.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace tuk
{

namespace
{

bool
name_start (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool
name_char (char c)
{
  return name_start (c) || (c >= '0' && c <= '9');
}

// Characters that mean nothing to the shell anywhere in a word.
bool
plain_char (char c)
{
  return name_char (c) || strchr ("-./:,+=@%", c) != nullptr;
}

bool
has_control_byte (const std::string &text)
{
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f)
      return true;
  return false;
}

// $'...' with C escapes, for a value that single quotes would keep
// readable only across several lines.
std::string
c_quoted (const std::string &text)
{
  std::string out = "$'";
  for (unsigned char c : text)
    switch (c)
      {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\033':
        out += "\\E";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          {
            char octal[8];
            snprintf (octal, sizeof octal, "\\%03o", c);
            out += octal;
          }
        else
          out += (char)c;
      }
  return out + "'";
}

} // namespace

bool
is_shell_name (const std::string &text)
{
  if (text.empty () || !name_start (text[0]))
    return false;
  for (char c : text)
    if (!name_char (c))
      return false;
  return true;
}

std::string
quoted_for_reuse (const std::string &text)
{
  bool plain = !text.empty ();
  for (char c : text)
    plain = plain && plain_char (c);
  if (plain)
    return text;
  if (has_control_byte (text))
    return c_quoted (text);
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
  return out + "'";
}

std::string
readonly_message (const std::string &name)
{
  return name + ": readonly variable";
}

void
variables::import (char **environ_strings)
{
  for (char **e = environ_strings; e != nullptr && *e != nullptr; e++)
    {
      const char *eq = strchr (*e, '=');
      if (eq == nullptr)
        continue;
      std::string name (*e, eq - *e);
      if (!is_shell_name (name))
        continue;
      // The environment's names are new ones: no search of recent_ first.
      value &v = table_[name];
      v.text = eq + 1;
      v.exported = true;
      v.set = true;
      changed (name, &v);
    }
}

variables::entry *
variables::find (const std::string &name) const
{
  // The string's place picks the slot: its low bits are the same for
  // every string, as strings are aligned.
  recent_lookup &r = recent_[((uintptr_t)&name >> 5) % recent_slots];
  if (r.asked == &name && r.generation == generation_ && r.found->first == name)
    return r.found;
  auto it = table_.find (name);
  if (it == table_.end ())
    return nullptr;
  // The table is const here, its entries not: set writes through them.
  entry *e = const_cast<entry *> (&*it);
  r = { &name, generation_, e };
  return e;
}

variables::value &
variables::entry_for (const std::string &name)
{
  if (entry *e = find (name))
    return e->second;
  return table_[name];
}

void
variables::erase (
    std::unordered_map<std::string, value, name_hash>::iterator it)
{
  table_.erase (it);
  generation_++;
}

namespace
{

// One string for every call of ifs (), so that recent_ finds IFS's entry
// again by its place.
const std::string ifs_name = "IFS";

} // namespace

const std::string *
variables::ifs () const
{
  return get (ifs_name);
}

const std::string *
variables::get (const std::string &name) const
{
  const entry *e = find (name);
  return e == nullptr || !e->second.set ? nullptr : &e->second.text;
}

// Everything that follows a change to NAME, which now is NOW (null: gone):
// the environment, the process's HOME, the programs found on PATH.
void
variables::changed (const std::string &name, const value *now)
{
  if (now == nullptr || now->exported)
    environment_stale_ = true;
  // Most names are neither: their length alone says so, without a
  // comparison of their bytes (this runs at every assignment).
  if (name.size () != 4)
    return;
  if (memcmp (name.data (), "PATH", 4) == 0)
    path_generation_++;
  else if (memcmp (name.data (), "HOME", 4) == 0)
    {
      // The plug-ins' glob reads HOME from the process environment.
      if (now != nullptr && now->set)
        setenv ("HOME", now->text.c_str (), 1);
      else
        unsetenv ("HOME");
    }
}

bool
variables::set (const std::string &name, const std::string &text)
{
  value &v = entry_for (name);
  if (v.readonly)
    return false;
  v.text = text;
  v.set = true;
  if (allexport_ != nullptr && *allexport_)
    v.exported = true;
  changed (name, &v);
  return true;
}

void
variables::set_exported (const std::string &name, bool exported)
{
  value &v = entry_for (name);
  if (v.exported == exported)
    return;
  v.exported = exported;
  if (v.set)
    environment_stale_ = true;
}

void
variables::set_readonly (const std::string &name)
{
  entry_for (name).readonly = true;
}

bool
variables::unset (const std::string &name)
{
  auto it = table_.find (name);
  if (it == table_.end ())
    return true;
  if (it->second.readonly)
    return false;
  bool was_exported = it->second.exported && it->second.set;
  for (size_t depth = scopes_.size (); depth-- > 0;)
    for (size_t i = 0; i < scopes_[depth].size (); i++)
      if (scopes_[depth][i].name == name)
        {
          if (depth + 1 == scopes_.size ())
            {
              it->second.set = false;
              it->second.text.clear ();
              changed (name, &it->second);
            }
          else
            {
              // As bash does: a local of a caller is taken away, and what
              // it hid shows again.
              hidden h = scopes_[depth][i];
              scopes_[depth].erase (scopes_[depth].begin () + (long)i);
              put_back (h);
            }
          if (was_exported)
            environment_stale_ = true;
          return true;
        }
  erase (it);
  changed (name, nullptr);
  return true;
}

bool
variables::is_exported (const std::string &name) const
{
  auto it = table_.find (name);
  return it != table_.end () && it->second.exported;
}

bool
variables::is_readonly (const std::string &name) const
{
  auto it = table_.find (name);
  return it != table_.end () && it->second.readonly;
}

void
variables::push_scope ()
{
  scopes_.emplace_back ();
}

variables::hidden
variables::saved (const std::string &name) const
{
  auto it = table_.find (name);
  return { name, it != table_.end (), it != table_.end () ? it->second : value () };
}

void
variables::put_back (const hidden &h)
{
  if (h.existed)
    {
      value &v = entry_for (h.name);
      // What is put back may be unexported where the variable is now
      // exported: the environment loses it then.
      if (v.exported)
        environment_stale_ = true;
      v = h.was;
      changed (h.name, &v);
    }
  else
    {
      auto it = table_.find (h.name);
      if (it != table_.end ())
        erase (it);
      changed (h.name, nullptr);
    }
}

void
variables::pop_scope ()
{
  if (scopes_.empty ())
    return;
  std::vector<hidden> frame = std::move (scopes_.back ());
  scopes_.pop_back ();
  // Backwards: a name made local twice in one scope is saved once, but
  // keep the order right should that ever change.
  for (size_t i = frame.size (); i-- > 0;)
    put_back (frame[i]);
}

bool
variables::make_local (const std::string &name)
{
  auto it = table_.find (name);
  if (it != table_.end () && it->second.readonly)
    return false;
  if (scopes_.empty ())
    return true;
  for (const hidden &h : scopes_.back ())
    if (h.name == name)
      return true;
  scopes_.back ().push_back (saved (name));
  value &v = entry_for (name);
  // A local shadowing an exported variable is exported too, as in bash.
  bool exported = v.exported;
  v = value ();
  v.exported = exported;
  changed (name, &v);
  return true;
}

std::vector<const variables::entry *>
variables::sorted_entries () const
{
  std::vector<const entry *> entries;
  entries.reserve (table_.size ());
  for (const entry &e : table_)
    entries.push_back (&e);
  std::sort (entries.begin (), entries.end (),
             [] (const entry *a, const entry *b) { return a->first < b->first; });
  return entries;
}

char *const *
variables::environment ()
{
  if (environment_stale_)
    {
      environment_strings_.clear ();
      environment_pointers_.clear ();
      for (const entry *e : sorted_entries ())
        if (e->second.exported && e->second.set)
          environment_strings_.push_back (e->first + "=" + e->second.text);
      for (std::string &s : environment_strings_)
        environment_pointers_.push_back (&s[0]);
      environment_pointers_.push_back (nullptr);
      environment_stale_ = false;
    }
  return environment_pointers_.data ();
}

void
variables::environment (
    const std::vector<std::pair<std::string, std::string> > &overrides,
    std::vector<std::string> *storage) const
{
  storage->clear ();
  for (const auto &o : overrides)
    storage->push_back (o.first + "=" + o.second);
  for (const entry *e : sorted_entries ())
    {
      if (!e->second.exported || !e->second.set)
        continue;
      bool overridden = false;
      for (const auto &o : overrides)
        overridden = overridden || o.first == e->first;
      if (!overridden)
        storage->push_back (e->first + "=" + e->second.text);
    }
}

std::string
variables::declared_listing (const char *prefix, bool value::*which) const
{
  std::string out;
  for (const entry *e : sorted_entries ())
    {
      if (!(e->second.*which))
        continue;
      out += prefix;
      out += e->first;
      if (e->second.set)
        {
          out += "='";
          for (char c : e->second.text)
            out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
          out += "'";
        }
      out += "\n";
    }
  return out;
}

std::string
variables::exported_listing () const
{
  return declared_listing ("export ", &value::exported);
}

std::string
variables::readonly_listing () const
{
  return declared_listing ("readonly ", &value::readonly);
}

std::string
variables::local_listing () const
{
  if (scopes_.empty ())
    return "";
  std::vector<std::string> names;
  for (const hidden &h : scopes_.back ())
    names.push_back (h.name);
  std::sort (names.begin (), names.end ());
  std::string out;
  for (const std::string &name : names)
    {
      auto it = table_.find (name);
      if (it == table_.end ())
        continue; // unset in its own scope after all
      const value &v = it->second;
      std::string flags = std::string (v.readonly ? "r" : "") + (v.exported ? "x" : "");
      out += "declare -" + (flags.empty () ? std::string ("-") : flags) + " " + name;
      if (v.set)
        {
          out += '=';
          if (has_control_byte (v.text))
            out += c_quoted (v.text);
          else
            {
              out += '"';
              for (char c : v.text)
                {
                  if (strchr ("\\\"$`", c) != nullptr)
                    out += '\\';
                  out += c;
                }
              out += '"';
            }
        }
      out += '\n';
    }
  return out;
}

std::string
variables::listing () const
{
  std::string out;
  for (const entry *e : sorted_entries ())
    if (e->second.set)
      {
        out += e->first;
        out += '=';
        // bash writes an empty value as nothing at all after the '='.
        if (!e->second.text.empty ())
          out += quoted_for_reuse (e->second.text);
        out += '\n';
      }
  return out;
}

std::vector<std::string>
variables::names () const
{
  std::vector<std::string> out;
  for (const entry *e : sorted_entries ())
    if (e->second.set)
      out.push_back (e->first);
  return out;
}

} // namespace tuk
