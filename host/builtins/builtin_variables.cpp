// export, readonly, unset and local: the built-ins that declare variables.
#include <string.h>

#include <string>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "shell.h"

namespace tuk
{

namespace
{

// NAME[=VALUE] split at the first '='.
struct operand
{
  std::string name;
  const char *value; // null without '='
};

operand
split_operand (const char *word)
{
  const char *eq = strchr (word, '=');
  if (eq == nullptr)
    return { word, nullptr };
  return { std::string (word, eq - word), eq + 1 };
}

bool
valid_operand (const operand &o, const char *word, builtin_output &out)
{
  if (is_shell_name (o.name))
    return true;
  out.message ("`%s': not a valid identifier", word);
  return false;
}

// Gives NAME its value, reporting a readonly NAME without the built-in's
// name, as bash does.
bool
assign (shell *sh, const operand &o, builtin_output &out)
{
  if (o.value == nullptr || sh->vars.set (o.name, o.value))
    return true;
  out.report (readonly_message (o.name));
  return false;
}

// export's and readonly's operands from ARGV on: each one's value given,
// then the name marked by MARK.  1 when an operand was no name or could
// not take its value (it is not marked), else 0.
template <typename marker>
int
declare_each (shell *sh, char **argv, builtin_output &out, marker mark)
{
  int status = 0;
  for (; *argv != nullptr; argv++)
    {
      operand o = split_operand (*argv);
      if (!valid_operand (o, *argv, out) || !assign (sh, o, out))
        {
          status = 1;
          continue;
        }
      mark (o.name);
    }
  return status;
}

} // namespace

int
builtin_export (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "pn", "export [-n] [name[=value] ...] or export -p",
                             &seen, out);
  if (i < 0)
    return out.finish (2);
  bool unexport = seen.find ('n') != std::string::npos;
  if (argv[i] == nullptr && !unexport)
    {
      std::string text = sh->vars.exported_listing ();
      out.put (text.data (), text.size ());
      return out.finish (0);
    }
  return out.finish (declare_each (sh, argv + i, out, [&] (const std::string &name) {
    sh->vars.set_exported (name, !unexport);
  }));
}

int
builtin_readonly (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "p", "readonly [name[=value] ...] or readonly -p",
                             &seen, out);
  if (i < 0)
    return out.finish (2);
  if (argv[i] == nullptr)
    {
      std::string text = sh->vars.readonly_listing ();
      out.put (text.data (), text.size ());
      return out.finish (0);
    }
  return out.finish (declare_each (sh, argv + i, out, [&] (const std::string &name) {
    sh->vars.set_readonly (name);
  }));
}

int
builtin_unset (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "fv", "unset [-f] [-v] [name ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  bool functions = seen.find ('f') != std::string::npos;
  bool variables_only = seen.find ('v') != std::string::npos;
  int status = 0;
  for (; argv[i] != nullptr; i++)
    {
      std::string name = argv[i];
      if (!is_shell_name (name))
        {
          // dash's way, and POSIX's: bash takes such a name silently.
          out.message ("`%s': not a valid identifier", argv[i]);
          status = 1;
          continue;
        }
      if (functions && !variables_only)
        {
          sh->functions.erase (name);
          continue;
        }
      // Without -v or -f a name that is no variable may be a function's,
      // as in bash.
      bool is_variable = sh->vars.get (name) != nullptr
                         || sh->vars.is_exported (name)
                         || sh->vars.is_readonly (name);
      if (!is_variable && !variables_only && sh->functions.erase (name) > 0)
        continue;
      if (!sh->vars.unset (name))
        {
          out.message ("%s: cannot unset: readonly variable", argv[i]);
          status = 1;
        }
    }
  return out.finish (status);
}

int
builtin_local (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  if (sh->vars.scope_depth () == 0)
    {
      out.message ("can only be used in a function");
      return out.finish (1);
    }
  std::string seen;
  int i = builtin_options (argv, "", "local [name[=value] ...]", &seen, out);
  if (i < 0)
    return out.finish (2);
  if (argv[i] == nullptr)
    {
      out.put (sh->vars.local_listing ().c_str ());
      return out.finish (0);
    }
  int status = 0;
  for (; argv[i] != nullptr; i++)
    {
      operand o = split_operand (argv[i]);
      if (!valid_operand (o, argv[i], out))
        {
          status = 1;
          continue;
        }
      if (!sh->vars.make_local (o.name))
        {
          out.message ("%s", readonly_message (o.name).c_str ());
          status = 1;
          continue;
        }
      if (!assign (sh, o, out))
        status = 1;
    }
  return out.finish (status);
}

} // namespace tuk
