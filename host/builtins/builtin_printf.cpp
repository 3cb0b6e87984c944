#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#include <string>

#include "builtins/builtin_io.h"

namespace tuk
{

namespace
{

struct printf_state
{
  builtin_output out{ "printf" };
  char **args;     // the arguments not yet used
  bool used = false; // whether this pass over the format took any
  int status = 0;
  bool stop = false; // \c in a %b argument: no more output at all

  const char *next ()
  {
    if (*args == nullptr)
      return nullptr;
    used = true;
    return *args++;
  }
};

// 'c and "c stand for the character's value, in the locale's encoding
// where it has one, otherwise the byte's; what follows the character is
// ignored.
bool
character_constant (const char *text, long double *value)
{
  if (text[0] != '\'' && text[0] != '"')
    return false;
  wchar_t wc;
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t n = mbrtowc (&wc, text + 1, strlen (text + 1), &state);
  if (n != (size_t)-1 && n != (size_t)-2)
    *value = (long double)wc;
  else
    *value = (unsigned char)text[1];
  return true;
}

// A number the argument does not spell wholly is reported, and what was
// read of it is used; the output goes on and the status becomes 1.
void
bad_number (printf_state &st, const char *text)
{
  // The kind the text looks like it meant, as the diagnostic names it.
  bool word = text[0] == '0' && text[1] != '\0';
  for (const char *p = text; word && *p != '\0'; p++)
    word = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z')
           || (*p >= 'A' && *p <= 'Z');
  const char *kind = !word                                  ? "number"
                     : (text[1] == 'x' || text[1] == 'X') ? "hex number"
                                                            : "octal number";
  st.out.message ("%s: invalid %s", text, kind);
  st.status = 1;
}

void
out_of_range (printf_state &st, const char *text)
{
  st.out.message ("warning: %s: %s", text, strerror (ERANGE));
}

intmax_t
signed_argument (printf_state &st, const char *text)
{
  long double c;
  if (text == nullptr || text[0] == '\0')
    return 0;
  if (character_constant (text, &c))
    return (intmax_t)c;
  char *end;
  errno = 0;
  intmax_t v = strtoimax (text, &end, 0);
  if (end == text || *end != '\0')
    bad_number (st, text);
  else if (errno == ERANGE)
    out_of_range (st, text);
  return v;
}

uintmax_t
unsigned_argument (printf_state &st, const char *text)
{
  long double c;
  if (text == nullptr || text[0] == '\0')
    return 0;
  if (character_constant (text, &c))
    return (uintmax_t)c;
  char *end;
  errno = 0;
  uintmax_t v = strtoumax (text, &end, 0);
  if (end == text || *end != '\0')
    bad_number (st, text);
  else if (errno == ERANGE)
    out_of_range (st, text);
  return v;
}

long double
float_argument (printf_state &st, const char *text)
{
  long double v;
  if (text == nullptr || text[0] == '\0')
    return 0;
  if (character_constant (text, &v))
    return v;
  char *end;
  errno = 0;
  v = strtold (text, &end);
  if (end == text || *end != '\0')
    {
      st.out.message ("%s: invalid number", text);
      st.status = 1;
    }
  else if (errno == ERANGE)
    out_of_range (st, text);
  return v;
}

// A * for width or precision takes the next argument, clamped to an int.
int
star_argument (printf_state &st)
{
  intmax_t v = signed_argument (st, st.next ());
  if (v > INT_MAX)
    return INT_MAX;
  if (v < -INT_MAX)
    return -INT_MAX;
  return (int)v;
}

void
put_padded (printf_state &st, const char *text, size_t length, bool left,
            int width)
{
  size_t pad = width > 0 && (size_t)width > length ? (size_t)width - length : 0;
  if (!left)
    for (size_t i = 0; i < pad; i++)
      st.out.put (' ');
  st.out.put (text, length);
  if (left)
    for (size_t i = 0; i < pad; i++)
      st.out.put (' ');
}

// DIRECTIVE is a complete C directive ("%-08.3jd"); the value goes through
// snprintf as it would in C, however wide the field.
template <typename T>
void
put_formatted (printf_state &st, const std::string &directive, T value)
{
  char small[128];
  int n = snprintf (small, sizeof small, directive.c_str (), value);
  if (n < 0)
    return;
  if ((size_t)n < sizeof small)
    {
      st.out.put (small, (size_t)n);
      return;
    }
  std::string big ((size_t)n + 1, '\0');
  snprintf (&big[0], big.size (), directive.c_str (), value);
  st.out.put (big.data (), (size_t)n);
}

// The escapes of a %b argument; \c ends the output there.
std::string
expand_argument (printf_state &st, const char *text)
{
  std::string result;
  while (*text != '\0')
    {
      const char *backslash = strchr (text, '\\');
      if (backslash == nullptr)
        {
          result += text;
          break;
        }
      result.append (text, (size_t)(backslash - text));
      size_t used = expand_escape (backslash + 1, escape_style::argument,
                                   result, &st.stop, st.out);
      if (st.stop)
        break;
      if (used == 0)
        {
          result += '\\';
          if (backslash[1] == '\0')
            break;
          result += backslash[1];
          used = 1;
        }
      text = backslash + 1 + used;
    }
  return result;
}

// One directive after its '%'; returns where the format goes on, or null
// when the format is bad and printf must stop.
const char *
directive (printf_state &st, const char *p)
{
  std::string flags;
  while (*p != '\0' && strchr ("-+ #0'", *p) != nullptr)
    flags += *p++;
  bool left = flags.find ('-') != std::string::npos;

  bool has_width = false;
  int width = 0;
  if (*p == '*')
    {
      p++;
      has_width = true;
      width = star_argument (st);
      if (width < 0)
        {
          left = true;
          flags += '-';
          width = -width;
        }
    }
  else
    for (; *p >= '0' && *p <= '9'; p++)
      {
        has_width = true;
        width = width > (INT_MAX - 9) / 10 ? INT_MAX : width * 10 + (*p - '0');
      }

  int precision = -1;
  if (*p == '.')
    {
      p++;
      if (*p == '*')
        {
          p++;
          precision = star_argument (st);
        }
      else
        {
          precision = 0;
          for (; *p >= '0' && *p <= '9'; p++)
            precision = precision > (INT_MAX - 9) / 10
                            ? INT_MAX
                            : precision * 10 + (*p - '0');
        }
    }

  // C's length modifiers mean nothing here: every integer is intmax_t and
  // every floating value long double.
  while (*p != '\0' && strchr ("hlLjtz", *p) != nullptr)
    p++;

  char conversion = *p;
  if (conversion == '\0')
    {
      st.out.message ("`%s': missing format character", "%");
      st.status = 1;
      return nullptr;
    }
  p++;

  std::string directive = "%" + flags;
  if (has_width)
    directive += std::to_string (width);
  if (precision >= 0)
    directive += "." + std::to_string (precision);

  switch (conversion)
    {
    case 's':
    case 'b':
      {
        const char *arg = st.next ();
        if (arg == nullptr)
          arg = "";
        std::string expanded;
        size_t length;
        if (conversion == 'b')
          {
            expanded = expand_argument (st, arg);
            arg = expanded.data ();
            length = expanded.size ();
          }
        else
          length = strlen (arg);
        if (precision >= 0 && (size_t)precision < length)
          length = (size_t)precision;
        put_padded (st, arg, length, left, width);
        break;
      }
    case 'c':
      {
        const char *arg = st.next ();
        char c = arg != nullptr ? arg[0] : '\0';
        put_padded (st, &c, 1, left, width);
        break;
      }
    case 'd':
    case 'i':
      put_formatted (st, directive + "j" + conversion,
                     signed_argument (st, st.next ()));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      put_formatted (st, directive + "j" + conversion,
                     unsigned_argument (st, st.next ()));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      put_formatted (st, directive + "L" + conversion,
                     float_argument (st, st.next ()));
      break;
    default:
      st.out.message ("`%c': invalid format character", conversion);
      st.status = 1;
      return nullptr;
    }
  return p;
}

const char printf_usage[] = "printf: usage: printf format [arguments]\n";

} // namespace

// The format is used again while arguments are left and each pass takes
// some; a missing argument is an empty string or zero.
int
builtin_printf (char **argv)
{
  printf_state st;
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp (*arg, "--") == 0)
    arg++;
  else if (*arg != nullptr && (*arg)[0] == '-' && (*arg)[1] != '\0')
    {
      st.out.usage_error (printf_usage, "%s: invalid option", *arg);
      return 2;
    }
  if (*arg == nullptr)
    {
      st.out.message_raw (printf_usage);
      return 2;
    }
  const char *format = *arg++;
  st.args = arg;

  std::string escaped;
  do
    {
      st.used = false;
      const char *p = format;
      while (*p != '\0' && !st.stop)
        {
          const char *special = strpbrk (p, "\\%");
          if (special == nullptr)
            {
              st.out.put (p);
              break;
            }
          st.out.put (p, (size_t)(special - p));
          p = special + 1;
          if (*special == '%')
            {
              if (*p == '%')
                {
                  st.out.put ('%');
                  p++;
                  continue;
                }
              p = directive (st, p);
              if (p == nullptr)
                return st.out.finish (st.status);
              continue;
            }
          escaped.clear ();
          bool unused = false;
          size_t used = expand_escape (p, escape_style::format, escaped,
                                       &unused, st.out);
          if (used == 0)
            {
              st.out.put ('\\');
              continue;
            }
          st.out.put (escaped.data (), escaped.size ());
          p += used;
        }
    }
  while (!st.stop && st.used && *st.args != nullptr);
  return st.out.finish (st.status);
}

} // namespace tuk
