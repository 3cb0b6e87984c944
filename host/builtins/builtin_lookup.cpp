// What a command name stands for: command, type and hash, which look it
// up as the executor would, and alias and unalias, which keep the aliases.
#include <string.h>

#include <string>
#include <vector>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "builtins/builtins.h"
#include "exec/path_search.h"
#include "shell.h"

namespace tuk
{

namespace
{

// The words the grammar reserves, and bash's besides, which `type` names
// as keywords where they would be read as such.
const char *const keywords[]
    = { "!",     "case", "coproc", "do",   "done",   "elif", "else",
        "esac",  "fi",   "for",    "function", "if", "in",   "select",
        "then",  "time", "until",  "while", "{",     "}",    "[[",
        "]]" };

bool
is_keyword (const char *name)
{
  for (const char *k : keywords)
    if (strcmp (k, name) == 0)
      return true;
  return false;
}

enum class kind
{
  none,
  alias,
  keyword,
  function,
  builtin,
  hashed,
  file,
};

struct found
{
  kind what = kind::none;
  std::string text; // the alias's value, or the program's path
};

// NAME as the shell would read it: an alias, a keyword, a function, a
// built-in, a remembered or a found program, in that order.
found
look_up (shell *sh, const char *name, bool programs_only,
         bool skip_functions = false)
{
  found f;
  if (!programs_only)
    {
      auto alias = sh->aliases.find (name);
      if (sh->expand_aliases && alias != sh->aliases.end ())
        return { kind::alias, alias->second };
      if (is_keyword (name))
        return { kind::keyword, "" };
      if (!skip_functions && sh->functions.count (name) > 0)
        return { kind::function, "" };
      if (find_builtin (name) != nullptr)
        return { kind::builtin, "" };
    }
  if (strchr (name, '/') == nullptr)
    if (hashed_program *hashed = hashed_path (sh, name))
      {
        hashed->hits++; // bash counts every look-up as a use
        return { kind::hashed, hashed->path };
      }
  // Looked for without remembering it, as bash's type does.
  std::string path = search_path (shell_search_path (sh), name);
  if (!path.empty () && access (path.c_str (), X_OK) == 0)
    return { kind::file, path };
  return f;
}

// bash's sentence for `type NAME` and `command -V NAME`.
std::string
describe (const char *name, const found &f)
{
  std::string n = name;
  switch (f.what)
    {
    case kind::alias:
      return n + " is aliased to `" + f.text + "'\n";
    case kind::keyword:
      return n + " is a shell keyword\n";
    case kind::function:
      return n + " is a function\n";
    case kind::builtin:
      return n + " is a shell builtin\n";
    case kind::hashed:
      return n + " is hashed (" + f.text + ")\n";
    case kind::file:
      return n + " is " + f.text + "\n";
    case kind::none:
      break;
    }
  return std::string ();
}

const char *
kind_word (kind k)
{
  switch (k)
    {
    case kind::alias:
      return "alias";
    case kind::keyword:
      return "keyword";
    case kind::function:
      return "function";
    case kind::builtin:
      return "builtin";
    case kind::hashed:
    case kind::file:
      return "file";
    case kind::none:
      break;
    }
  return "";
}

bool
has (const std::string &seen, char letter)
{
  return seen.find (letter) != std::string::npos;
}

// Characters that cannot be in an alias's name: what ends a word, quotes,
// expansions and the '=' that ends the name.
bool
valid_alias_name (const std::string &name)
{
  return !name.empty () && name.find_first_of (" \t\n|&;()<>'\"\\`$/=") == std::string::npos;
}

// What type prints of one thing NAME stands for: with -t its kind's word,
// with -p or -P a program's path and nothing for the rest, else the
// sentence that describes it.
std::string
type_line (const char *name, const found &f, bool word, bool paths_only)
{
  if (paths_only)
    return f.what == kind::hashed || f.what == kind::file ? f.text + "\n"
                                                          : std::string ();
  if (word)
    return std::string (kind_word (f.what)) + "\n";
  return describe (name, f);
}

} // namespace

int
builtin_command (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "pvV", "command [-pVv] command [arg ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  bool brief = has (seen, 'v'), verbose = has (seen, 'V');
  if (argv[i] == nullptr)
    return out.finish (0);
  if (!brief && !verbose)
    {
      // The executor runs `command NAME ARGS` itself, past the functions;
      // a built-in reached here runs as it would there.
      if (const builtin *b = find_builtin (argv[i]))
        {
          out.finish (0);
          return run_builtin (sh, b, argv + i);
        }
      out.report (std::string (argv[i]) + ": command not found");
      return out.finish (127);
    }
  // As bash: success when any name was found.
  bool any = false;
  for (; argv[i] != nullptr; i++)
    {
      found f = look_up (sh, argv[i], false);
      if (f.what == kind::none)
        {
          if (verbose)
            out.message ("%s: not found", argv[i]);
          continue;
        }
      any = true;
      std::string line;
      if (verbose)
        line = describe (argv[i], f);
      else if (f.what == kind::alias)
        line = "alias " + std::string (argv[i]) + "=" + single_quoted (f.text) + "\n";
      else if (f.what == kind::hashed || f.what == kind::file)
        line = f.text + "\n";
      else
        line = std::string (argv[i]) + "\n";
      out.put (line.data (), line.size ());
    }
  return out.finish (any ? 0 : 1);
}

// `type -a NAME`: everything NAME stands for, in the order the shell
// would try them, every program on PATH included.
std::vector<found>
look_up_all (shell *sh, const char *name, bool programs_only,
             bool skip_functions)
{
  std::vector<found> all;
  if (!programs_only)
    {
      auto alias = sh->aliases.find (name);
      if (sh->expand_aliases && alias != sh->aliases.end ())
        all.push_back ({ kind::alias, alias->second });
      if (is_keyword (name))
        all.push_back ({ kind::keyword, "" });
      if (!skip_functions && sh->functions.count (name) > 0)
        all.push_back ({ kind::function, "" });
      if (find_builtin (name) != nullptr)
        all.push_back ({ kind::builtin, "" });
    }
  for (const std::string &file : search_path_all (shell_search_path (sh), name))
    all.push_back ({ kind::file, file });
  return all;
}

int
builtin_type (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "afptP", "type [-afptP] name [name ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  bool word = has (seen, 't'), path = has (seen, 'p'), force_path = has (seen, 'P');
  bool every = has (seen, 'a'), skip_functions = has (seen, 'f');
  int status = 0;
  for (; argv[i] != nullptr; i++)
    {
      std::vector<found> all;
      if (every)
        all = look_up_all (sh, argv[i], force_path, skip_functions);
      else
        {
          found f = look_up (sh, argv[i], force_path, skip_functions);
          if (f.what != kind::none)
            all.push_back (f);
        }
      if (all.empty ())
        {
          // -t and -p say nothing of a name that is not found.
          if (!word && !path && !force_path)
            out.message ("%s: not found", argv[i]);
          status = 1;
          continue;
        }
      for (const found &f : all)
        {
          std::string line = type_line (argv[i], f, word, path || force_path);
          out.put (line.data (), line.size ());
        }
    }
  return out.finish (status);
}

int
builtin_hash (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "r", "hash [-r] [name ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  if (has (seen, 'r'))
    sh->hashed.clear ();
  if (argv[i] == nullptr)
    {
      if (has (seen, 'r'))
        return out.finish (0);
      // Drops what an older PATH found before listing.
      hashed_path (sh, "");
      if (sh->hashed.empty ())
        {
          out.put ("hash: hash table empty\n");
          return out.finish (0);
        }
      out.put ("hits\tcommand\n");
      for (const auto &h : sh->hashed)
        {
          char hits[32];
          snprintf (hits, sizeof hits, "%4u\t", h.second.hits);
          out.put (hits);
          out.put (h.second.path.data (), h.second.path.size ());
          out.put ('\n');
        }
      return out.finish (0);
    }
  int status = 0;
  for (; argv[i] != nullptr; i++)
    {
      // A built-in or a path is nothing to remember, and no error.
      if (strchr (argv[i], '/') != nullptr || find_builtin (argv[i]) != nullptr)
        continue;
      if (!hash_program (sh, argv[i]))
        {
          out.message ("%s: not found", argv[i]);
          status = 1;
        }
    }
  return out.finish (status);
}

int
builtin_alias (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "p", "alias [-p] [name[=value] ... ]", &seen, out);
  if (i < 0)
    return out.finish (2);
  auto show = [&] (const std::string &name, const std::string &value) {
    std::string line = "alias " + name + "=" + single_quoted (value) + "\n";
    out.put (line.data (), line.size ());
  };
  if (argv[i] == nullptr || has (seen, 'p'))
    for (const auto &a : sh->aliases)
      show (a.first, a.second);
  int status = 0;
  for (; argv[i] != nullptr; i++)
    {
      const char *eq = strchr (argv[i], '=');
      if (eq == nullptr)
        {
          auto it = sh->aliases.find (argv[i]);
          if (it == sh->aliases.end ())
            {
              out.message ("%s: not found", argv[i]);
              status = 1;
            }
          else
            show (it->first, it->second);
          continue;
        }
      std::string name (argv[i], eq - argv[i]);
      if (!valid_alias_name (name))
        {
          out.message ("`%s': invalid alias name", name.c_str ());
          status = 1;
          continue;
        }
      sh->aliases[name] = eq + 1;
    }
  return out.finish (status);
}

int
builtin_unalias (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "a", "unalias [-a] name [name ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  if (has (seen, 'a'))
    {
      sh->aliases.clear ();
      return out.finish (0);
    }
  if (argv[i] == nullptr)
    {
      out.message_raw ("unalias: usage: unalias [-a] name [name ...]\n");
      return out.finish (2);
    }
  int status = 0;
  for (; argv[i] != nullptr; i++)
    if (sh->aliases.erase (argv[i]) == 0)
      {
        out.message ("%s: not found", argv[i]);
        status = 1;
      }
  return out.finish (status);
}

} // namespace tuk
