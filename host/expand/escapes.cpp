#include "expand/escapes.h"

#include <langinfo.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace tuk
{

namespace
{

const uint32_t largest_code = 0x7fffffff; // what six bytes of UTF-8 hold

int
digit_value (char c, int base)
{
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  // A digit too large for the base is refused too: 9 in base 8 gives -1, which ends the run of
  // digits.
  return d < base ? d : -1;
}

// Up to MOST digits of BASE at TEXT, of N characters; *VALUE gets them,
// the count is returned.
size_t
read_digits (const char *text, size_t n, int base, size_t most,
             uint32_t *value)
{
  size_t count = 0;
  *value = 0;
  // The bound on n is tested before the character is read. Callers ask for at most eight hex
  // digits, which just fill 32 bits, so the value cannot overflow.
  while (count < most && count < n && digit_value (text[count], base) >= 0)
    *value = *value * (uint32_t)base
             + (uint32_t)digit_value (text[count++], base);
  return count;
}

// C must lie from 0x80 to 0x7fffffff, as append_code_point ensures. For 0xE9, extra is 1: the lead
// byte is 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
void
append_utf8 (uint32_t c, std::string *out)
{
  int extra;
  unsigned char lead;
  if (c < 0x800)
    extra = 1, lead = 0xc0;
  else if (c < 0x10000)
    extra = 2, lead = 0xe0;
  else if (c < 0x200000)
    extra = 3, lead = 0xf0;
  else if (c < 0x4000000)
    extra = 4, lead = 0xf8;
  else
    extra = 5, lead = 0xfc;
  *out += (char)(lead | (c >> (6 * extra)));
  for (int i = extra - 1; i >= 0; i--)
    *out += (char)(0x80 | ((c >> (6 * i)) & 0x3f));
}

// The one-letter escapes every reader knows, or 0.
char
control_escape (char c)
{
  switch (c)
    {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'e':
    case 'E':
      return '\033';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    case '\\':
      return '\\';
    default:
      return 0;
    }
}

// A byte the escape gave.
decoded_escape
byte (char c, size_t length, std::string *out)
{
  decoded_escape d;
  d.length = length;
  // The NUL is appended as well as flagged; dollar_quote_decode relies on that when it pops the
  // last byte.
  d.nul = c == '\0';
  *out += c;
  return d;
}

// \cX in $'...', TEXT at the c.
decoded_escape
control_x (const char *text, size_t n, std::string *out)
{
  decoded_escape none;
  if (n < 2)
    return none;
  char x = text[1];
  size_t length = 2;
  // \c\\ is control-backslash, both backslashes taken.
  if (x == '\\' && n > 2 && text[2] == '\\')
    length = 3;
  // Both a and A give 1; @ (0x40) gives 0, which byte flags as a NUL.
  char control = x == '?' ? '\177'
                          : (char)((x >= 'a' && x <= 'z' ? x - 32 : x) & 0x1f);
  return byte (control, length, out);
}

} // namespace

void
append_code_point (uint32_t c, std::string *out)
{
  if (c < 0x80)
    {
      *out += (char)c;
      return;
    }
  if (c > largest_code)
    return;
  if (strcmp (nl_langinfo (CODESET), "UTF-8") == 0)
    {
      append_utf8 (c, out);
      return;
    }
  char bytes[MB_LEN_MAX];
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t n = wcrtomb (bytes, (wchar_t)c, &state);
  if (n != (size_t)-1)
    {
      out->append (bytes, n);
      return;
    }
  // No such character here: the escape stays rather than turning into
  // bytes that mean something else.
  char escape[16];
  snprintf (escape, sizeof escape, c <= 0xffff ? "\\u%04X" : "\\U%08X",
            (unsigned)c);
  *out += escape;
}

decoded_escape
decode_escape (const char *text, size_t n, escape_reader reader,
               std::string *out)
{
  decoded_escape none;
  if (n == 0)
    return none;
  char e = text[0];
  if (char control = control_escape (e))
    return byte (control, 1, out);
  bool c_like = reader == escape_reader::dollar_quote
                || reader == escape_reader::format;
  uint32_t value;
  switch (e)
    {
    case '\'':
    case '"':
    case '?':
      return c_like ? byte (e, 1, out) : none;
    case 'c':
      if (reader == escape_reader::dollar_quote)
        return control_x (text, n, out);
      if (reader == escape_reader::format)
        return none;
      // Length stays 0 here, so a caller has to test stop before taking 0 to mean a plain
      // backslash.
      none.stop = true;
      return none;
    case '0':
      if (!c_like)
        {
          // The leading 0 is not one of the three digits: \0101 takes four characters and gives
          // 65, an A.
          size_t more = read_digits (text + 1, n - 1, 8, 3, &value);
          return byte ((char)(value & 0xff), 1 + more, out);
        }
      [[fallthrough]];
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      {
        if (reader == escape_reader::echo)
          return none;
        // Counting starts at e itself, so \0101 here takes only 010, gives byte 8 and leaves the
        // last 1 as text. The mask keeps the low eight bits: \777 is 511 and becomes 255.
        size_t length = read_digits (text, n, 8, 3, &value);
        return byte ((char)(value & 0xff), length, out);
      }
    case 'x':
    case 'u':
    case 'U':
      {
        size_t most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        size_t digits = read_digits (text + 1, n - 1, 16, most, &value);
        if (digits == 0)
          {
            none.missing_digit = true;
            return none;
          }
        if (e == 'x')
          return byte ((char)value, 1 + digits, out);
        decoded_escape d;
        d.length = 1 + digits;
        // A zero code reaches the string as one NUL byte, so the flag agrees with what was
        // appended.
        d.nul = value == 0;
        append_code_point (value, out);
        return d;
      }
    default:
      return none;
    }
}

} // namespace tuk
