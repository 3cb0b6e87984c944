#include "expand/dollar_quote.h"

#include <langinfo.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace tuk
{

namespace
{

int
hex_digit (char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// UTF-8 as it was first defined, up to six bytes, as bash writes it: a
// surrogate or a code above U+10FFFF is still encoded, one above
// 0x7FFFFFFF gives nothing.
std::string
utf8 (uint32_t c)
{
  std::string out;
  int extra;
  unsigned char lead;
  if (c < 0x80)
    return std::string (1, (char)c);
  if (c < 0x800)
    extra = 1, lead = 0xc0;
  else if (c < 0x10000)
    extra = 2, lead = 0xe0;
  else if (c < 0x200000)
    extra = 3, lead = 0xf0;
  else if (c < 0x4000000)
    extra = 4, lead = 0xf8;
  else if (c < 0x80000000)
    extra = 5, lead = 0xfc;
  else
    return out;
  out += (char)(lead | (c >> (6 * extra)));
  for (int i = extra - 1; i >= 0; i--)
    out += (char)(0x80 | ((c >> (6 * i)) & 0x3f));
  return out;
}

// The character with code C in the locale's encoding.
std::string
in_locale (uint32_t c)
{
  if (c < 0x80)
    return std::string (1, (char)c);
  if (strcmp (nl_langinfo (CODESET), "UTF-8") == 0)
    return utf8 (c);
  char buffer[MB_LEN_MAX];
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t n = wcrtomb (buffer, (wchar_t)c, &state);
  if (n != (size_t)-1)
    return std::string (buffer, n);
  // No such character here: the escape stays, as bash leaves it.
  char escape[16];
  if (c <= 0xffff)
    snprintf (escape, sizeof escape, "\\u%04X", (unsigned)c);
  else
    snprintf (escape, sizeof escape, "\\U%08X", (unsigned)c);
  return escape;
}

char
simple_escape (char c)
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
    case '\'':
    case '"':
    case '?':
      return c;
    default:
      return 0;
    }
}

} // namespace

std::string
dollar_quote_decode (const std::string &body)
{
  std::string out;
  size_t i = 0, n = body.size ();
  while (i < n)
    {
      char c = body[i];
      if (c != '\\' || i + 1 == n)
        {
          out += c;
          i++;
          continue;
        }
      char e = body[i + 1];
      i += 2;
      if (char simple = simple_escape (e))
        {
          out += simple;
          continue;
        }
      if (e >= '0' && e <= '7')
        {
          unsigned value = (unsigned)(e - '0');
          for (int k = 1; k < 3 && i < n && body[i] >= '0' && body[i] <= '7';
               k++)
            value = value * 8 + (unsigned)(body[i++] - '0');
          if ((value & 0xff) == 0)
            return out;
          out += (char)(value & 0xff);
          continue;
        }
      if (e == 'x' || e == 'u' || e == 'U')
        {
          int most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          uint32_t value = 0;
          int digits = 0;
          while (digits < most && i < n && hex_digit (body[i]) >= 0)
            {
              value = value * 16 + (uint32_t)hex_digit (body[i++]);
              digits++;
            }
          if (digits == 0)
            {
              out += '\\';
              out += e;
              continue;
            }
          if (value == 0)
            return out;
          if (e == 'x')
            out += (char)value;
          else
            out += in_locale (value);
          continue;
        }
      if (e == 'c' && i < n)
        {
          char x = body[i++];
          // \c\\ is control-backslash, both backslashes taken.
          if (x == '\\' && i < n && body[i] == '\\')
            i++;
          char control = x == '?' ? '\177'
                                  : (char)((x >= 'a' && x <= 'z' ? x - 32 : x)
                                           & 0x1f);
          if (control == 0)
            return out;
          out += control;
          continue;
        }
      out += '\\';
      out += e;
    }
  return out;
}

} // namespace tuk
