// getopts: one option of the positional parameters (or of the words
// given) per call, as scripts loop over them.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "builtins/number.h"
#include "shell.h"

namespace tuk
{

namespace
{

// Where the next call goes on inside a word of grouped options (-abc):
// the offset of the next letter, valid while OPTIND is still what the last
// call left.  A script that sets OPTIND (to 1, to start again) starts at
// that word's first letter.
struct position
{
  std::string optind; // as the last call set it
  size_t offset = 1;
};

position where;

void
set_optind (shell *sh, intmax_t index)
{
  where.optind = std::to_string (index);
  sh->vars.set ("OPTIND", where.optind);
}

} // namespace

int
builtin_getopts (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  if (argv[1] == nullptr || argv[2] == nullptr)
    {
      out.message_raw ("getopts: usage: getopts optstring name [arg ...]\n");
      return out.finish (2);
    }
  const char *optstring = argv[1];
  std::string name = argv[2];
  if (!is_shell_name (name))
    {
      out.message ("`%s': not a valid identifier", argv[2]);
      return out.finish (1);
    }
  std::vector<std::string> args;
  if (argv[3] != nullptr)
    for (char **a = argv + 3; *a != nullptr; a++)
      args.push_back (*a);
  else
    args = sh->positional;

  bool silent = optstring[0] == ':';
  if (silent)
    optstring++;
  const std::string *opterr = sh->vars.get ("OPTERR");
  bool report = !silent && (opterr == nullptr || *opterr != "0");

  // OPTIND counts from 1, the first word after the name.
  const std::string *optind_text = sh->vars.get ("OPTIND");
  intmax_t index = 1;
  if (optind_text != nullptr
      && !parse_number (optind_text->c_str (), number_form::signed_blanks, 1,
                        INTMAX_MAX, &index))
    index = 1;
  if (optind_text == nullptr || *optind_text != where.optind)
    where.offset = 1;

  auto finished = [&] (intmax_t next) {
    set_optind (sh, next);
    where.offset = 1;
    if (!sh->vars.set (name, "?"))
      out.report (readonly_message (name));
    sh->vars.unset ("OPTARG");
    return out.finish (1);
  };
  if ((uintmax_t)index > args.size ())
    return finished (index);
  const std::string &word = args[(size_t)index - 1];
  if (where.offset == 1)
    {
      if (word.size () < 2 || word[0] != '-')
        return finished (index);
      if (word == "--")
        return finished (index + 1);
    }
  if (where.offset >= word.size ())
    where.offset = 1; // OPTIND pointed into a word some other way
  char letter = word[where.offset];
  const char *spec = letter != ':' ? strchr (optstring, letter) : nullptr;
  bool last_letter = where.offset + 1 >= word.size ();
  std::string value (1, letter);
  std::string optarg;
  bool has_optarg = false;
  intmax_t next = last_letter ? index + 1 : index;
  size_t next_offset = last_letter ? 1 : where.offset + 1;
  int status = 0;
  if (spec == nullptr)
    {
      if (report)
        out.message_raw (sh->name + ": illegal option -- " + value + "\n");
      if (silent)
        {
          optarg = value;
          has_optarg = true;
        }
      value = "?";
    }
  else if (spec[1] == ':')
    {
      // The argument is the rest of this word, or the next word.
      next_offset = 1;
      if (!last_letter)
        {
          optarg = word.substr (where.offset + 1);
          has_optarg = true;
          next = index + 1;
        }
      else if ((uintmax_t)index < args.size ())
        {
          optarg = args[(size_t)index];
          has_optarg = true;
          next = index + 2;
        }
      else
        {
          if (report)
            out.message_raw (sh->name + ": option requires an argument -- "
                             + value + "\n");
          if (silent)
            {
              optarg = value;
              has_optarg = true;
              value = ":";
            }
          else
            value = "?";
          next = index + 1;
        }
    }
  set_optind (sh, next);
  where.offset = next_offset;
  if (has_optarg)
    {
      if (!sh->vars.set ("OPTARG", optarg))
        status = 1;
    }
  else
    sh->vars.unset ("OPTARG");
  if (!sh->vars.set (name, value))
    {
      out.report (readonly_message (name));
      status = 1;
    }
  return out.finish (status);
}

} // namespace tuk
