#include "builtins/number.h"

namespace tuk
{

namespace
{

bool
is_blank (char c)
{
  return c == ' ' || c == '\t';
}

// strtol's white space, in the C locale: sh takes a number operand's
// leading white space as strtol does and only blanks after it.
bool
is_space (char c)
{
  return is_blank (c) || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool
parse_number (const char *text, number_form form, intmax_t min,
              intmax_t max, intmax_t *value, int base)
{
  const char *s = text;
  bool negative = false;
  if (form == number_form::signed_blanks)
    {
      while (is_space (*s))
        s++;
      if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    }
  // Accumulated towards the sign's side, so that INTMAX_MIN, whose
  // magnitude no intmax_t holds, reads as well as INTMAX_MAX.
  intmax_t n = 0;
  const char *digits = s;
  for (; *s >= '0' && *s < '0' + base; s++)
    {
      int digit = *s - '0';
      if (__builtin_mul_overflow (n, base, &n)
          || (negative ? __builtin_sub_overflow (n, digit, &n)
                       : __builtin_add_overflow (n, digit, &n)))
        return false;
    }
  if (s == digits)
    return false;
  if (form == number_form::signed_blanks)
    while (is_blank (*s))
      s++;
  if (*s != '\0' || n < min || n > max)
    return false;
  *value = n;
  return true;
}

} // namespace tuk
