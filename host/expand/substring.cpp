/*
 * Turns offsets and lengths counted in characters or list items into ranges, and cuts strings or
 * vectors by them. Both slicing functions let select do the arithmetic on a plain count; substring
 * then maps the resulting character indexes to byte offsets through the table from
 * character_starts, while sublist uses them directly.
 */
#include "expand/substring.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace tuk
{

namespace
{

// The range [*FROM, *TO) of COUNT things that OFFSET and LENGTH select;
// false with *ERROR for a negative end before the offset.  NONE: nothing
// at all (an offset before the start).
bool
select (uint64_t count, int64_t offset, bool has_length, int64_t length,
        uint64_t *from, uint64_t *to, std::string *error)
{
  *from = *to = 0;
  if (offset < 0)
    {
      // Negated as unsigned, so that even INT64_MIN has a defined magnitude, 2^63.
      uint64_t back = 0 - (uint64_t)offset;
      // The range stays empty and LENGTH is never looked at, so a negative one is no error here.
      if (back > count)
        return true;
      *from = count - back;
    }
  else
    *from = (uint64_t)offset < count ? (uint64_t)offset : count;
  *to = count;
  if (!has_length)
    return true;
  if (length >= 0)
    {
      // Compared with what is left rather than added to *FROM first, so a huge LENGTH cannot
      // overflow.
      if ((uint64_t)length < *to - *from)
        *to = *from + (uint64_t)length;
      return true;
    }
  uint64_t back = 0 - (uint64_t)length;
  // With COUNT 5 and OFFSET 3, LENGTH -2 ends at 3 and gives an empty range; -3 would end at 2 and
  // fails.
  if (back > count || count - back < *from)
    {
      *error = std::to_string (length) + ": substring expression < 0";
      return false;
    }
  *to = count - back;
  return true;
}

} // namespace

std::vector<size_t>
character_starts (const std::string &text)
{
  std::vector<size_t> starts;
  starts.reserve (text.size () + 1);
  if (MB_CUR_MAX == 1)
    {
      for (size_t i = 0; i <= text.size (); i++)
        starts.push_back (i);
      return starts;
    }
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t i = 0;
  while (i < text.size ())
    {
      starts.push_back (i);
      size_t n = mbrtowc (nullptr, text.data () + i, text.size () - i, &state);
      // After an error the state is unspecified, so it starts afresh; a NUL byte returns 0 and
      // must still advance by one, or the loop would never end.
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
        {
          memset (&state, 0, sizeof state);
          n = 1;
        }
      i += n;
    }
  starts.push_back (text.size ());
  return starts;
}

size_t
character_count (const std::string &value)
{
  if (MB_CUR_MAX == 1)
    return value.size ();
  return character_starts (value).size () - 1;
}

bool
substring (const std::string &value, int64_t offset, bool has_length,
           int64_t length, std::string *out, std::string *error)
{
  std::vector<size_t> starts = character_starts (value);
  uint64_t from, to;
  if (!select (starts.size () - 1, offset, has_length, length, &from, &to,
               error))
    return false;
  *out = value.substr (starts[from], starts[to] - starts[from]);
  return true;
}

bool
sublist (const std::vector<std::string> &items, int64_t offset,
         bool has_length, int64_t length, std::vector<std::string> *out,
         std::string *error)
{
  out->clear ();
  // A list takes no end counted from its end.
  if (has_length && length < 0)
    {
      *error = std::to_string (length) + ": substring expression < 0";
      return false;
    }
  uint64_t from, to;
  if (!select (items.size (), offset, has_length, length, &from, &to, error))
    return false;
  out->assign (items.begin () + (long)from, items.begin () + (long)to);
  return true;
}

} // namespace tuk
