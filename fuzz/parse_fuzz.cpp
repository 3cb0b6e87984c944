// The shell's parser on arbitrary text.  Whatever the bytes: no crash, no
// leak, and an error is one line of plain text.  A text that parses prints
// back (format_list) as text that parses into the same meaning: printing
// that again gives the very same text.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "read/parse.h"

namespace
{

[[noreturn]] void
broken (const char *what, const std::string &a, const std::string &b)
{
  fprintf (stderr, "%s\n--- first\n%s\n--- second\n%s\n", what, a.c_str (), b.c_str ());
  abort ();
}

void
check_message (const std::string &text, const std::string &error)
{
  if (error.empty ())
    broken ("an error without a message", text, error);
  for (unsigned char c : error)
    if (c < 0x20 || c == 0x7f)
      broken ("a control character in an error message", text, error);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // The reader drops NUL bytes before the parser sees a line.
  std::string text;
  for (size_t i = 0; i < size; i++)
    if (data[i] != 0)
      text += (char)data[i];

  tuk::command_list list;
  std::string error;
  tuk::parse_status status = tuk::parse_text (text, true, &list, &error);
  if (status != tuk::parse_status::ok)
    {
      check_message (text, error);
      // Text that is complete at the end of input is no better before it.
      tuk::command_list partial;
      std::string partial_error;
      if (tuk::parse_text (text, false, &partial, &partial_error) == tuk::parse_status::ok)
        broken ("parses only while more input may come", text, partial_error);
      return 0;
    }
  std::string printed = tuk::format_list (list);
  tuk::command_list again;
  if (tuk::parse_text (printed, true, &again, &error) != tuk::parse_status::ok)
    broken (("the printed text does not parse: " + error).c_str (), text, printed);
  std::string reprinted = tuk::format_list (again);
  if (reprinted != printed)
    broken ("the printed text means something else", printed, reprinted);
  return 0;
}
