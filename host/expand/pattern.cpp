#include "expand/pattern.h"
#include "expand/substring.h"

#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

namespace tuk
{

namespace
{

// The length of the character at TEXT[I], at least 1.
size_t
character_length (const std::string &text, size_t i)
{
  if (MB_CUR_MAX == 1)
    return 1;
  mbstate_t state;
  memset (&state, 0, sizeof state);
  size_t n = mbrtowc (nullptr, text.data () + i, text.size () - i, &state);
  return n == (size_t)-1 || n == (size_t)-2 || n == 0 ? 1 : n;
}

// PATTERN against the whole of TEXT as fnmatch(3) with no flags answers,
// when the answer needs no locale: a pattern of plain characters, *, ? and
// backslash escapes, and a text, all of ASCII bytes, where a byte is a
// character in every locale.  Under a multibyte locale fnmatch turns both
// into wide characters on every call, which made a `case` in a loop over
// file names spend most of its time converting them.  1 for a match, 0
// for none, -1 when fnmatch must say: a bracket expression (its ranges
// and classes are the locale's), a byte past ASCII, a trailing lone
// backslash.
int
plain_match (const char *pattern, const char *text)
{
  bool escaped = false;
  for (const char *p = pattern; *p != '\0'; p++)
    {
      unsigned char c = (unsigned char)*p;
      if (c >= 0x80 || (c == '[' && !escaped))
        return -1;
      escaped = c == '\\' && !escaped;
    }
  if (escaped)
    return -1;
  for (const char *t = text; *t != '\0'; t++)
    if ((unsigned char)*t >= 0x80)
      return -1;

  // Without brackets a * need only be retried from the last one seen: a
  // later * can take whatever an earlier one would have had to.
  const char *p = pattern, *t = text;
  const char *star_p = nullptr, *star_t = nullptr;
  for (;;)
    {
      if (*p == '*')
        {
          do
            p++;
          while (*p == '*');
          if (*p == '\0')
            return 1;
          star_p = p;
          star_t = t;
          continue;
        }
      if (*t == '\0')
        return *p == '\0';
      bool same;
      if (*p == '\0')
        same = false;
      else if (*p == '?')
        {
          same = true;
          p++;
        }
      else
        {
          char c = *p == '\\' ? *++p : *p;
          same = c == *t;
          p++;
        }
      if (same)
        {
          t++;
          continue;
        }
      if (star_p == nullptr)
        return 0;
      p = star_p;
      t = ++star_t;
    }
}

bool
matches_whole (const char *pattern, const char *text)
{
  int quick = plain_match (pattern, text);
  return quick >= 0 ? quick == 1 : fnmatch (pattern, text, 0) == 0;
}

// What a pattern's shape tells before any matching: the fewest characters
// it can match, whether that is also the most (no *), and the text its
// first and last items must be when they are plain characters.  These
// leave out most places a value could match at, so that removing or
// replacing in a long value does not try every one of them.
struct pattern_shape
{
  size_t fewest = 0;
  bool has_star = false;
  bool ends_with_star = false;
  bool starts_with_star = false;
  bool regular = true; // false: a trailing lone backslash
  std::string first_literal, last_literal;
};

// The end of the bracket expression opening at P[I], or npos when the [
// stands for itself.
size_t
bracket_end (const std::string &p, size_t i)
{
  size_t j = i + 1;
  if (j < p.size () && (p[j] == '!' || p[j] == '^'))
    j++;
  if (j < p.size () && p[j] == ']')
    j++;
  while (j < p.size () && p[j] != ']')
    {
      if (p[j] == '[' && j + 1 < p.size ()
          && (p[j + 1] == ':' || p[j + 1] == '=' || p[j + 1] == '.'))
        {
          char kind = p[j + 1];
          size_t close = j + 2;
          while (close + 1 < p.size ()
                 && !(p[close] == kind && p[close + 1] == ']'))
            close++;
          if (close + 1 >= p.size ())
            return std::string::npos;
          j = close + 2;
          continue;
        }
      if (p[j] == '\\' && j + 1 < p.size ())
        j++;
      j++;
    }
  return j < p.size () ? j : std::string::npos;
}

pattern_shape
shape_of (const std::string &p)
{
  pattern_shape s;
  size_t i = 0;
  bool first = true;
  while (i < p.size ())
    {
      std::string literal;
      bool star = false;
      if (p[i] == '*')
        {
          star = true;
          i++;
        }
      else if (p[i] == '?')
        i++;
      else if (p[i] == '[' && bracket_end (p, i) != std::string::npos)
        i = bracket_end (p, i) + 1;
      else if (p[i] == '\\')
        {
          if (i + 1 == p.size ())
            {
              s.regular = false;
              return s;
            }
          size_t n = character_length (p, i + 1);
          literal = p.substr (i + 1, n);
          i += 1 + n;
        }
      else
        {
          size_t n = character_length (p, i);
          literal = p.substr (i, n);
          i += n;
        }
      if (star)
        s.has_star = true;
      else
        s.fewest++;
      if (first)
        {
          s.starts_with_star = star;
          s.first_literal = literal;
        }
      s.ends_with_star = star;
      s.last_literal = literal;
      first = false;
    }
  return s;
}

// Matches a pattern against pieces of one value: TEXT is the value in a
// buffer of its own, so that a piece can be ended by a NUL for fnmatch.
class matcher
{
public:
  matcher (const std::string &pattern, const std::string &value)
      : pattern_ (pattern), value_ (value), text_ (value),
        starts_ (character_starts (value)), shape_ (shape_of (pattern))
  {
    with_star_after_ = pattern + "*";
    with_star_before_ = "*" + pattern;
    const std::string &last = shape_.last_literal;
    if (!last.empty ())
      for (size_t at = value.find (last); at != std::string::npos;
           at = value.find (last, at + 1))
        {
          size_t end = at + last.size ();
          auto it = std::lower_bound (starts_.begin (), starts_.end (), end);
          if (*it == end)
            last_ends_.push_back ((size_t)(it - starts_.begin ()));
        }
  }

  // Characters in the value.
  size_t length () const { return starts_.size () - 1; }
  size_t offset (size_t c) const { return starts_[c]; }

  // Whether the pattern matches characters [FROM, TO) of the value.
  bool
  matches (size_t from, size_t to)
  {
    if (to - from < shape_.fewest
        || (!shape_.has_star && to - from != shape_.fewest))
      return false;
    size_t b = starts_[from], e = starts_[to];
    if (!shape_.first_literal.empty ()
        && value_.compare (b, shape_.first_literal.size (),
                           shape_.first_literal)
               != 0)
      return false;
    const std::string &last = shape_.last_literal;
    if (!last.empty ()
        && (e - b < last.size ()
            || value_.compare (e - last.size (), last.size (), last) != 0))
      return false;
    return run (pattern_, b, e);
  }

  // Whether some match starts at character FROM (or, with AT_END, some
  // match ends at the end): one call that rules out a place at once.
  bool
  may_match_from (size_t from)
  {
    if (!shape_.regular)
      return true;
    if (length () - from < shape_.fewest)
      return false;
    return run (with_star_after_, starts_[from], value_.size ());
  }
  bool
  may_match_suffix ()
  {
    return !shape_.regular
           || run (with_star_before_, 0, value_.size ());
  }

  const pattern_shape &shape () const { return shape_; }

  // Whether the pattern's first item, when a plain character, is the
  // character at FROM.
  bool
  first_literal_at (size_t from) const
  {
    const std::string &first = shape_.first_literal;
    return first.empty ()
           || value_.compare (starts_[from], first.size (), first) == 0;
  }

  // The greatest end of a match below character BEFORE and at least the
  // pattern's fewest characters after FROM: the ends of the occurrences
  // of the pattern's last plain character, or every end when it has none.
  // npos when there is none.
  size_t
  previous_end (size_t before, size_t from) const
  {
    size_t least = from + shape_.fewest;
    if (shape_.last_literal.empty ())
      return before > least ? before - 1 : std::string::npos;
    auto it = std::lower_bound (last_ends_.begin (), last_ends_.end (),
                                before);
    if (it == last_ends_.begin () || *(it - 1) < least)
      return std::string::npos;
    return *(it - 1);
  }

private:
  const std::string &pattern_;
  const std::string &value_;
  std::string text_;
  std::vector<size_t> starts_;
  pattern_shape shape_;
  std::string with_star_after_, with_star_before_;
  // Where the occurrences of the pattern's last plain character end, in
  // characters, in order.
  std::vector<size_t> last_ends_;

  bool
  run (const std::string &pattern, size_t b, size_t e)
  {
    char saved = text_[e];
    text_[e] = '\0';
    bool hit = matches_whole (pattern.c_str (), text_.c_str () + b);
    text_[e] = saved;
    return hit;
  }
};

// The longest match starting at character FROM: its end, or npos.
size_t
longest_from (matcher &m, size_t from)
{
  const pattern_shape &shape = m.shape ();
  size_t n = m.length ();
  if (!m.first_literal_at (from))
    return std::string::npos;
  if (!shape.has_star)
    {
      size_t to = from + shape.fewest;
      return to <= n && m.matches (from, to) ? to : std::string::npos;
    }
  // Cheap refusals first: no place for the last character, then one
  // fnmatch over the rest.
  size_t last_end = m.previous_end (n + 1, from);
  if (last_end == std::string::npos || !m.may_match_from (from))
    return std::string::npos;
  // A pattern ending in * that matches at all matches up to the end.
  if (shape.ends_with_star && shape.regular)
    return n;
  for (size_t to = last_end; to != std::string::npos;
       to = m.previous_end (to, from))
    if (m.matches (from, to))
      return to;
  return std::string::npos;
}

// REPLACEMENT with its escapes undone and each unescaped & the MATCHED
// text.
std::string
replacement_text (const std::string &replacement, const std::string &matched)
{
  std::string out;
  for (size_t i = 0; i < replacement.size (); i++)
    {
      char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size ())
        out += replacement[++i];
      else if (c == '&')
        out += matched;
      else
        out += c;
    }
  return out;
}

} // namespace

bool
pattern_matches (const std::string &pattern, const std::string &value)
{
  return matches_whole (pattern.c_str (), value.c_str ());
}

std::string
pattern_remove (const std::string &value, const std::string &pattern,
                pattern_side side, bool longest)
{
  matcher m (pattern, value);
  size_t n = m.length ();
  if (side == pattern_side::prefix)
    {
      if (!m.may_match_from (0))
        return value;
      if (longest)
        {
          size_t to = longest_from (m, 0);
          return to == std::string::npos ? value : value.substr (m.offset (to));
        }
      for (size_t to = 0; to <= n; to++)
        if (m.matches (0, to))
          return value.substr (m.offset (to));
      return value;
    }
  if (!m.may_match_suffix ())
    return value;
  if (longest)
    {
      if (m.shape ().starts_with_star && m.shape ().regular)
        return std::string ();
      for (size_t from = 0; from <= n; from++)
        if (m.matches (from, n))
          return value.substr (0, m.offset (from));
      return value;
    }
  for (size_t from = n + 1; from-- > 0;)
    if (m.matches (from, n))
      return value.substr (0, m.offset (from));
  return value;
}

std::string
pattern_replace (const std::string &value, const std::string &pattern,
                 const std::string &replacement, pattern_where where)
{
  if (pattern.empty ())
    {
      if (where == pattern_where::prefix)
        return replacement_text (replacement, "") + value;
      if (where == pattern_where::suffix)
        return value + replacement_text (replacement, "");
      return value;
    }
  matcher m (pattern, value);
  size_t n = m.length ();
  if (where == pattern_where::prefix)
    {
      size_t to = longest_from (m, 0);
      if (to == std::string::npos)
        return value;
      std::string matched = value.substr (0, m.offset (to));
      return replacement_text (replacement, matched)
             + value.substr (m.offset (to));
    }
  if (where == pattern_where::suffix)
    {
      if (!m.may_match_suffix ())
        return value;
      for (size_t from = 0; from <= n; from++)
        if (m.matches (from, n))
          return value.substr (0, m.offset (from))
                 + replacement_text (replacement,
                                     value.substr (m.offset (from)));
      return value;
    }
  std::string out;
  size_t copied = 0; // characters of the value already in OUT
  size_t from = 0;
  // An empty value still matches a pattern like *, once.
  while (from < n || (n == 0 && from == 0))
    {
      size_t to = longest_from (m, from);
      if (to == std::string::npos)
        {
          from++;
          if (n == 0)
            break;
          continue;
        }
      out += value.substr (m.offset (copied),
                           m.offset (from) - m.offset (copied));
      out += replacement_text (
          replacement,
          value.substr (m.offset (from), m.offset (to) - m.offset (from)));
      // An empty match replaces nothing of the value: step over one
      // character so that the next place is tried.
      copied = to;
      if (where == pattern_where::first)
        break;
      if (to == from)
        {
          if (from < n)
            out += value.substr (m.offset (from),
                                 m.offset (from + 1) - m.offset (from));
          copied = from + 1;
          to = from + 1;
        }
      from = to;
      if (n == 0)
        break;
    }
  if (copied < n)
    out += value.substr (m.offset (copied));
  return out;
}

} // namespace tuk
