#include "expand/substring.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace tuk
{

namespace
{

// Where each character of VALUE starts, then VALUE's end.
std::vector<size_t>
starts_of (const std::string &value)
{
  std::vector<size_t> starts;
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t i = 0;
  while (i < value.size ())
    {
      starts.push_back (i);
      size_t n = MB_CUR_MAX == 1 ? 1
                                 : mbrtowc (nullptr, value.data () + i,
                                            value.size () - i, &state);
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
        {
          memset (&state, 0, sizeof state);
          n = 1;
        }
      i += n;
    }
  starts.push_back (value.size ());
  return starts;
}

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
      uint64_t back = 0 - (uint64_t)offset;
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
      if ((uint64_t)length < *to - *from)
        *to = *from + (uint64_t)length;
      return true;
    }
  uint64_t back = 0 - (uint64_t)length;
  if (back > count || count - back < *from)
    {
      *error = std::to_string (length) + ": substring expression < 0";
      return false;
    }
  *to = count - back;
  return true;
}

} // namespace

size_t
character_count (const std::string &value)
{
  if (MB_CUR_MAX == 1)
    return value.size ();
  return starts_of (value).size () - 1;
}

bool
substring (const std::string &value, int64_t offset, bool has_length,
           int64_t length, std::string *out, std::string *error)
{
  std::vector<size_t> starts = starts_of (value);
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
