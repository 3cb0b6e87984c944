// The shell's expansion and its built-ins' argument parsing on arbitrary
// text, in the process: the text is parsed, and for every simple command
// in it, in order, its assignments are made, its words expanded (with
// whatever IFS the input sets, split, and put in the plug-ins' form), and
// when it names a built-in that touches nothing outside the shell, that
// built-in runs on the fields.  Nothing is started: a word holding a
// command substitution leaves its command out.  Whatever the bytes: no
// crash, no leak, no hang; every field has a flag for each character;
// and every number a built-in may read is read by the one checked reader
// exactly as a careful reading of its digits says.
//
// Input: the first line is IFS (when it is not empty), the rest the text.
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/number.h"
#include "expand/expand.h"
#include "read/parse.h"
#include "shell.h"

namespace
{

[[noreturn]] void
broken (const char *what, const std::string &detail)
{
  fprintf (stderr, "expand_fuzz: broken: %s\n[%s]\n", what, detail.c_str ());
  abort ();
}

// Built-ins that change nothing outside the shell's own state when given
// any words (kill only lists, with -l).
const char *const safe_builtins[]
    = { "test", "[",     "printf", "echo",  "exit",   "shift",   "wait",
        "set",  "unset", "export", "alias", "unalias", "getopts", "true",
        "false", ":",    "type",   "times", "pwd",    "readonly" };

bool
is_safe (const std::vector<std::string> &argv)
{
  if (argv.empty ())
    return false;
  if (argv[0] == "kill")
    return argv.size () >= 2 && argv[1] == "-l";
  for (const char *name : safe_builtins)
    if (argv[0] == name)
      return true;
  return false;
}

bool
runs_something (const tuk::word &w)
{
  for (const tuk::word_piece &p : w)
    {
      if (p.kind == tuk::word_piece::command)
        return true;
      for (const tuk::word &arg : p.args)
        if (runs_something (arg))
          return true;
    }
  return false;
}

// The number in TEXT as a plain reading of it says: digits alone, in
// range, no overflow; compared with the shell's reader in digits form.
void
check_number (const std::string &text)
{
  intmax_t got = 0;
  bool ok = tuk::parse_number (text.c_str (), tuk::number_form::digits, 0,
                               INTMAX_MAX, &got);
  bool digits = !text.empty ()
                && text.find_first_not_of ("0123456789") == std::string::npos;
  errno = 0;
  char *end = nullptr;
  uintmax_t want = digits ? strtoumax (text.c_str (), &end, 10) : 0;
  bool fits = digits && errno == 0 && want <= (uintmax_t)INTMAX_MAX;
  if (ok != fits || (ok && (uintmax_t)got != want))
    broken ("the number reader disagrees with the digits", text);
  intmax_t narrow = 0;
  if (tuk::parse_number (text.c_str (), tuk::number_form::signed_blanks,
                         INT32_MIN, INT32_MAX, &narrow)
      && (narrow < INT32_MIN || narrow > INT32_MAX))
    broken ("a number outside the range it was read in", text);
}

void run_list (tuk::shell &sh, const tuk::command_list &list, int depth);

void
run_command (tuk::shell &sh, const tuk::command &c, int depth)
{
  if (c.kind != tuk::command::simple)
    {
      if (c.body == nullptr || depth > 8)
        return;
      const tuk::compound &b = *c.body;
      run_list (sh, b.condition, depth + 1);
      run_list (sh, b.body, depth + 1);
      for (const tuk::if_branch &br : b.branches)
        {
          run_list (sh, br.condition, depth + 1);
          run_list (sh, br.body, depth + 1);
        }
      for (const tuk::case_item &item : b.items)
        run_list (sh, item.body, depth + 1);
      return;
    }
  for (const tuk::assignment &a : c.assignments)
    if (!runs_something (a.value))
      sh.vars.set (a.name, tuk::expand_assignment_value (sh, a.value));
  std::vector<std::string> argv;
  for (const tuk::word &w : c.words)
    {
      if (runs_something (w))
        return;
      std::vector<tuk::field> fields;
      tuk::expand_fields (sh, w, &fields);
      for (const tuk::field &f : fields)
        {
          if (f.literal.size () != f.chars.size ())
            broken ("a field's flags do not match its characters", f.chars);
          std::string shown = tuk::for_plugins (f);
          if (shown.size () < f.chars.size ())
            broken ("the plug-ins' form lost characters", f.chars);
          check_number (f.chars);
          argv.push_back (f.chars);
        }
    }
  if (!is_safe (argv))
    return;
  const tuk::builtin *b = tuk::find_builtin (argv[0].c_str ());
  if (b == nullptr)
    return;
  std::vector<char *> args;
  for (std::string &a : argv)
    args.push_back (&a[0]);
  args.push_back (nullptr);
  b->function (&sh, args.data ());
  sh.run.exit_requested = false;
}

void
run_list (tuk::shell &sh, const tuk::command_list &list, int depth)
{
  for (const tuk::and_or &ao : list)
    for (const tuk::pipeline &p : ao.pipelines)
      for (const tuk::command &c : p.commands)
        run_command (sh, c, depth);
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  // What the built-ins print is not the fuzzer's business (their
  // messages go too with -close_fd_mask=2, which fuzz/run.sh gives).
  int null = open ("/dev/null", O_WRONLY);
  if (null >= 0)
    {
      dup2 (null, 1);
      close (null);
    }
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string input (reinterpret_cast<const char *> (data), size);
  size_t nl = input.find ('\n');
  std::string ifs = nl == std::string::npos ? std::string () : input.substr (0, nl);
  std::string text = nl == std::string::npos ? input : input.substr (nl + 1);
  text.erase (std::remove (text.begin (), text.end (), '\0'), text.end ());

  tuk::shell sh;
  sh.vars.set ("HOME", "/nonexistent-home");
  if (!ifs.empty ())
    sh.vars.set ("IFS", ifs);
  tuk::command_list list;
  std::string error;
  if (tuk::parse_text (text, true, &list, &error) != tuk::parse_status::ok)
    return 0;
  run_list (sh, list, 0);
  return 0;
}
