#include <string.h>

#include "builtins/builtin_io.h"
#include "expand/escapes.h"

namespace tuk
{

size_t
expand_escape (const char *text, escape_style style, std::string &out,
               bool *stop, builtin_output &messages)
{
  escape_reader reader = style == escape_style::echo     ? escape_reader::echo
                         : style == escape_style::format ? escape_reader::format
                                                         : escape_reader::argument;
  // No escape reads past \UHHHHHHHH: measuring the rest of a long
  // argument at every backslash would make it quadratic.
  decoded_escape d = decode_escape (text, strnlen (text, 9), reader, &out);
  if (d.stop)
    *stop = true;
  if (d.missing_digit && style != escape_style::echo)
    {
      if (text[0] == 'x')
        messages.message ("missing hex digit for \\x");
      else
        messages.message ("missing unicode digit for \\%c", text[0]);
    }
  return d.length;
}

} // namespace tuk
