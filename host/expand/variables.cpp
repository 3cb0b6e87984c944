#include "expand/variables.h"

#include <string.h>

namespace tuk
{

void
variables::import (char **environ_strings)
{
  for (char **e = environ_strings; e != nullptr && *e != nullptr; e++)
    {
      const char *eq = strchr (*e, '=');
      if (eq == nullptr || eq == *e)
        continue;
      value &v = table_[std::string (*e, eq - *e)];
      v.text = eq + 1;
      v.exported = true;
      v.set = true;
    }
}

const std::string *
variables::get (const std::string &name) const
{
  auto it = table_.find (name);
  return it == table_.end () || !it->second.set ? nullptr : &it->second.text;
}

void
variables::set (const std::string &name, const std::string &text)
{
  value &v = table_[name];
  v.text = text;
  v.set = true;
}

void
variables::set_exported (const std::string &name, bool exported)
{
  table_[name].exported = exported;
}

void
variables::unset (const std::string &name)
{
  table_.erase (name);
}

void
variables::environment (
    const std::vector<std::pair<std::string, std::string> > &overrides,
    std::vector<std::string> *storage) const
{
  storage->clear ();
  for (const auto &o : overrides)
    storage->push_back (o.first + "=" + o.second);
  for (const auto &entry : table_)
    {
      if (!entry.second.exported || !entry.second.set)
        continue;
      bool overridden = false;
      for (const auto &o : overrides)
        overridden = overridden || o.first == entry.first;
      if (!overridden)
        storage->push_back (entry.first + "=" + entry.second.text);
    }
}

std::string
variables::exported_listing () const
{
  std::string out;
  for (const auto &entry : table_)
    {
      if (!entry.second.exported)
        continue;
      out += "export " + entry.first;
      if (entry.second.set)
        {
          out += "='";
          for (char c : entry.second.text)
            out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
          out += "'";
        }
      out += "\n";
    }
  return out;
}

} // namespace tuk
