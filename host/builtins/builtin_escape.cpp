#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "builtins/builtin_io.h"

namespace tuk
{

namespace
{

int
hex_value (char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Up to MAX digits of BASE at TEXT; *VALUE gets them, the count is returned.
size_t
digits (const char *text, int base, size_t max, unsigned long *value)
{
  size_t n = 0;
  *value = 0;
  while (n < max)
    {
      int d = base == 16 ? hex_value (text[n])
                         : (text[n] >= '0' && text[n] <= '7' ? text[n] - '0' : -1);
      if (d < 0)
        break;
      *value = *value * (unsigned long)base + (unsigned long)d;
      n++;
    }
  return n;
}

// A code point in the locale's encoding; one the locale cannot encode keeps
// its escape, in a normalised spelling, rather than turning into bytes that
// mean something else.
void
put_code_point (unsigned long c, std::string &out)
{
  if (c < 0x80)
    {
      out += (char)c;
      return;
    }
  char bytes[MB_LEN_MAX];
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t n = c <= WCHAR_MAX ? wcrtomb (bytes, (wchar_t)c, &state) : (size_t)-1;
  if (n != (size_t)-1)
    {
      out.append (bytes, n);
      return;
    }
  char text[16];
  snprintf (text, sizeof text, c <= 0xffff ? "\\u%04lX" : "\\U%08lX", c);
  out += text;
}

} // namespace

size_t
expand_escape (const char *text, escape_style style, std::string &out,
               bool *stop, builtin_output &messages)
{
  unsigned long value;
  size_t n;
  switch (text[0])
    {
    case 'a': out += '\a'; return 1;
    case 'b': out += '\b'; return 1;
    case 'e':
    case 'E': out += '\033'; return 1;
    case 'f': out += '\f'; return 1;
    case 'n': out += '\n'; return 1;
    case 'r': out += '\r'; return 1;
    case 't': out += '\t'; return 1;
    case 'v': out += '\v'; return 1;
    case '\\': out += '\\'; return 1;
    case '\'':
    case '"':
    case '?':
      // Only the format, which may come from a C-like string, drops the
      // backslash of these.
      if (style != escape_style::format)
        return 0;
      out += text[0];
      return 1;
    case 'c':
      if (style == escape_style::format)
        return 0;
      *stop = true;
      return 0;
    case '0':
      if (style != escape_style::format)
        {
          // \0 and up to three more digits: echo's and %b's octal.
          n = digits (text + 1, 8, 3, &value);
          out += (char)(value & 0xff);
          return 1 + n;
        }
      [[fallthrough]];
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      if (style == escape_style::echo)
        return 0;
      n = digits (text, 8, 3, &value);
      out += (char)(value & 0xff);
      return n;
    case 'x':
      n = digits (text + 1, 16, 2, &value);
      if (n == 0)
        {
          if (style != escape_style::echo)
            messages.message ("missing hex digit for \\x");
          return 0;
        }
      out += (char)value;
      return 1 + n;
    case 'u':
    case 'U':
      n = digits (text + 1, 16, text[0] == 'u' ? 4 : 8, &value);
      if (n == 0)
        {
          if (style != escape_style::echo)
            messages.message ("missing unicode digit for \\%c", text[0]);
          return 0;
        }
      put_code_point (value, out);
      return 1 + n;
    default:
      return 0;
    }
}

} // namespace tuk
