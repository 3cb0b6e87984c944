// history and fc -l, over the shell's history (history.h).
#include "front/history.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "builtins/core_builtins.h"
#include "builtins/number.h"
#include "report.h"

namespace tuk
{

namespace
{

// fc's default range: the commands before it, this many.
constexpr size_t fc_default_count = 16;
constexpr intmax_t largest_entry_number = 1000000000;

// Turns the outcome of one write to standard output into an exit status, so a built-in can end
// with it. Callers gather their whole output first, which makes a failed write one message.
int
put (const char *name, const std::string &text)
{
  if (write_all (1, text.data (), text.size ()))
    return 0;
  report_error ((std::string (name) + ": write error").c_str ());
  return 1;
}

// The entry that fc's SPEC names, counting back from the fc command
// (numbered CURRENT): a number, a negative offset, or the newest command
// before it that starts with SPEC.  0 when there is none.
size_t
fc_entry (const std::deque<history_entry> &entries, size_t current,
          const char *spec)
{
  intmax_t n;
  if (parse_number (spec, number_form::signed_blanks, -largest_entry_number,
                    largest_entry_number, &n))
    {
      // With CURRENT 20, "-3" gives 17. The sum is signed, so an offset larger than CURRENT goes
      // below zero instead of wrapping.
      if (n < 0)
        n = (intmax_t)current + n;
      // Zero, or an offset reaching back past the first command, means the oldest entry kept,
      // whose number is above 1 once older ones were dropped. With no entries it gives 0, which
      // the caller reads as none found.
      if (n <= 0)
        n = entries.empty () ? 0 : (intmax_t)entries.front ().number;
      // A positive number is not looked up: builtin_fc uses it only as a bound of its range, so it
      // need not belong to an entry.
      return (size_t)n;
    }
  // Newest first, and the fc command is passed over by its number; otherwise `fc -l fc` would find
  // itself.
  for (auto e = entries.rbegin (); e != entries.rend (); ++e)
    if (e->number < current
        && e->line.compare (0, strlen (spec), spec) == 0)
      return e->number;
  return 0;
}

} // namespace

int
builtin_history (shell *, char **argv)
{
  history_list &h = shell_history ();
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp (*arg, "--") == 0)
    arg++;
  else if (*arg != nullptr && strcmp (*arg, "-c") == 0)
    {
      h.clear ();
      return 0;
    }
  else if (*arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0')
    {
      report_raw (message_line (std::string ("history: ") + *arg
                                + ": invalid option")
                  + "history: usage: history [-c] [n]\n");
      return 2;
    }
  size_t count = h.entries ().size ();
  if (*arg != nullptr)
    {
      intmax_t n;
      if (!parse_number (*arg, number_form::signed_blanks, 0,
                         largest_entry_number, &n))
        {
          report (std::string ("history: ") + *arg
               + ": numeric argument required");
          return 1;
        }
      if (arg[1] != nullptr)
        {
          report ("history: too many arguments");
          return 1;
        }
      // The clamp keeps the start index below from wrapping. With 5 entries, 2 starts at index 3,
      // 9 lists all five and 0 lists none.
      count = std::min (count, (size_t)n);
    }
  std::string out;
  const std::deque<history_entry> &entries = h.entries ();
  for (size_t i = entries.size () - count; i < entries.size (); i++)
    {
      char number[32];
      snprintf (number, sizeof number, "%5zu  ", entries[i].number);
      out += number + entries[i].line + "\n";
    }
  return put ("history", out);
}

int
builtin_fc (shell *, char **argv)
{
  bool list = false, numbers = true, reverse = false;
  char **arg = argv + 1;
  // Letters may be joined, as in -lnr. A lone "-" ends the options and is taken as an operand.
  for (; *arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0'; arg++)
    {
      if (strcmp (*arg, "--") == 0)
        {
          arg++;
          break;
        }
      // A negative number is an operand, not options.
      if ((*arg)[1] >= '0' && (*arg)[1] <= '9')
        break;
      for (const char *o = *arg + 1; *o != '\0'; o++)
        if (*o == 'l')
          list = true;
        else if (*o == 'n')
          numbers = false;
        else if (*o == 'r')
          reverse = true;
        else
          {
            report_raw (message_line (std::string ("fc: -") + *o
                                      + ": invalid option")
                        + "fc: usage: fc -l [-nr] [first [last]]\n");
            return 2;
          }
    }
  if (!list)
    {
      report ("fc: only listing (-l) is supported");
      return 2;
    }
  const std::deque<history_entry> &entries = shell_history ().entries ();
  // The fc command itself is the newest entry; the range is counted back
  // from it and does not take it in by default.
  size_t current = entries.empty () ? 1 : entries.back ().number;
  size_t first, last;
  if (*arg == nullptr)
    {
      last = current > 1 ? current - 1 : current;
      // With the fc command numbered 20, last is 19 and first is 19 - 16 + 1 = 4, which makes 16
      // entries. The test comes first because the subtraction is unsigned.
      first = last > fc_default_count ? last - fc_default_count + 1 : 1;
    }
  else
    {
      first = fc_entry (entries, current, arg[0]);
      last = arg[1] != nullptr ? fc_entry (entries, current, arg[1])
                               : (current > 1 ? current - 1 : current);
      if (first == 0 || last == 0)
        {
          report ("fc: no command found");
          return 1;
        }
    }
  // A range given backwards is listed backwards: `fc -l 10 5` runs from 10 down to 5, and adding
  // -r turns it round again.
  if (first > last)
    {
      std::swap (first, last);
      reverse = !reverse;
    }
  // These point into the shell's own entries, so nothing may add or clear history until the output
  // is built.
  std::deque<const history_entry *> chosen;
  for (const history_entry &e : entries)
    if (e.number >= first && e.number <= last)
      {
        if (reverse)
          chosen.push_front (&e);
        else
          chosen.push_back (&e);
      }
  std::string out;
  // With -n only the number goes; the tab and the blank stay in front of the line.
  for (const history_entry *e : chosen)
    out += (numbers ? std::to_string (e->number) : std::string ()) + "\t "
           + e->line + "\n";
  return put ("fc", out);
}

} // namespace tuk
