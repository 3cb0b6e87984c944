#include "expand/brace.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "stack_guard.h"

namespace tuk
{

namespace
{

struct too_many
{
  std::string message;
};

bool
is_brace_blank (char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

class expander
{
public:
  expander (const std::string &text, const std::vector<bool> &active)
      : text_ (text), active_ (active)
  {
    match_braces ();
  }

  brace_words
  expand (size_t b, size_t e, size_t depth)
  {
    if (depth > brace_max_depth || stack_exhausted ())
      throw too_many{ "brace expansion: nested too deeply (more than "
                      + std::to_string (brace_max_depth) + " levels)" };
    size_t open = find_open (b, e);
    if (open == e)
      return { range (b, e) };
    size_t start = open + 1;
    size_t close = find_close (open, e);

    brace_words alternatives;
    if (close == e || !has_comma (open))
      {
        if (close == e || nested_[open]
            || !sequence (start, close, &alternatives))
          {
            // Unclosed, or neither a list nor a sequence: the { stands for
            // itself, and what follows it may still expand, as in {a}{b,c}
            // or {{a,b}.
            brace_words rest = expand (start, e, depth + 1);
            std::vector<brace_part> head = range (b, start);
            for (std::vector<brace_part> &word : rest)
              word.insert (word.begin (), head.begin (), head.end ());
            return rest;
          }
      }
    else
      for (size_t from = start, comma = first_comma_[open];;
           comma = next_comma_[comma])
        {
          if (comma == none)
            comma = close;
          brace_words some = expand (from, comma, depth + 1);
          check (alternatives.size () + some.size ());
          for (std::vector<brace_part> &word : some)
            alternatives.push_back (std::move (word));
          if (comma == close)
            break;
          from = comma + 1;
        }

    std::vector<brace_part> head = range (b, open);
    if (close + 1 == e)
      {
        for (std::vector<brace_part> &word : alternatives)
          word.insert (word.begin (), head.begin (), head.end ());
        return alternatives;
      }
    brace_words tails = expand (close + 1, e, depth + 1);
    check_product (alternatives.size (), tails.size ());
    brace_words out;
    out.reserve (alternatives.size () * tails.size ());
    for (const std::vector<brace_part> &middle : alternatives)
      for (const std::vector<brace_part> &tail : tails)
        {
          std::vector<brace_part> word = head;
          word.insert (word.end (), middle.begin (), middle.end ());
          word.insert (word.end (), tail.begin (), tail.end ());
          out.push_back (std::move (word));
        }
    return out;
  }

private:
  static constexpr size_t none = (size_t)-1;

  const std::string &text_;
  const std::vector<bool> &active_;
  // Found in one pass before expanding, so that no level scans the rest of
  // the word again.  Indexed by position: for each active {, the } that
  // closes it (none when it never closes) and the first comma of its own
  // level; for each such comma, the next one of the same level.
  std::vector<size_t> close_, first_comma_, next_comma_;
  // For each active {, whether another active { opens inside it: such a
  // group cannot be a sequence, whose ends hold no braces.
  std::vector<bool> nested_;

  bool on (size_t i) const { return active_[i]; }

  std::vector<brace_part>
  range (size_t b, size_t e) const
  {
    if (b == e)
      return {};
    return { brace_part{ b, e, std::string () } };
  }

  static void
  check (size_t words)
  {
    if (words > brace_max_words)
      throw too_many{ "brace expansion: more than "
                      + std::to_string (brace_max_words) + " words" };
  }

  static void
  check_product (size_t a, size_t b)
  {
    if (a != 0 && b > brace_max_words / a)
      check (brace_max_words + 1);
  }

  // The first { that opens a group.  One with blanks (or the word's
  // start) before it and a blank or } after it is only itself, as in bash.
  size_t
  find_open (size_t b, size_t e) const
  {
    for (size_t i = b; i < e; i++)
      {
        if (!on (i) || text_[i] != '{')
          continue;
        bool blank_before = i == b || is_brace_blank (text_[i - 1]);
        char next = i + 1 < e ? text_[i + 1] : '\0';
        if (blank_before && (is_brace_blank (next) || next == '}'))
          continue;
        return i;
      }
    return e;
  }

  // Every active { with its }, and the commas of each group's own level.
  // A } with no { open is only itself, as is a { never closed; braces that
  // stand for themselves (such as "{ ") still count in the nesting, so
  // that the groups are those a scan from each { would find.
  void
  match_braces ()
  {
    size_t n = text_.size ();
    close_.assign (n, none);
    first_comma_.assign (n, none);
    next_comma_.assign (n, none);
    nested_.assign (n, false);
    std::vector<size_t> open;
    // The last comma found so far of each open {.
    std::vector<size_t> last_comma (n, none);
    for (size_t i = 0; i < n; i++)
      {
        if (!on (i))
          continue;
        char c = text_[i];
        if (c == '{')
          {
            if (!open.empty ())
              nested_[open.back ()] = true;
            open.push_back (i);
          }
        else if (c == '}' && !open.empty ())
          {
            close_[open.back ()] = i;
            open.pop_back ();
          }
        else if (c == ',' && !open.empty ())
          {
            size_t group = open.back ();
            if (last_comma[group] == none)
              first_comma_[group] = i;
            else
              next_comma_[last_comma[group]] = i;
            last_comma[group] = i;
          }
      }
  }

  // The } that closes the group opened at OPEN, or E when it does not
  // close before E.
  size_t
  find_close (size_t open, size_t e) const
  {
    size_t close = close_[open];
    return close == none || close >= e ? e : close;
  }

  bool has_comma (size_t open) const { return first_comma_[open] != none; }

  // An integer as a sequence's end or step: an optional sign and digits
  // that fit in 64 bits.
  static bool
  integer (const std::string &s, int64_t *value)
  {
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i == s.size ())
      return false;
    for (size_t k = i; k < s.size (); k++)
      if (s[k] < '0' || s[k] > '9')
        return false;
    errno = 0;
    char *end;
    long long v = strtoll (s.c_str (), &end, 10);
    if (errno != 0)
      return false;
    *value = v;
    return true;
  }

  static bool
  letter (const std::string &s)
  {
    return s.size () == 1
           && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
  }

  // Written with a leading zero: 01, -01 (not 0 alone, nor -0 or +01).
  static bool
  zero_padded (const std::string &s)
  {
    return (s[0] == '0' && s.size () > 1)
           || (s[0] == '-' && s.size () > 2 && s[1] == '0');
  }

  // {X..Y} or {X..Y..STEP} between B and E, into *OUT.
  bool
  sequence (size_t b, size_t e, brace_words *out) const
  {
    for (size_t i = b; i < e; i++)
      if (!on (i))
        return false;
    std::string amble = text_.substr (b, e - b);
    size_t dots = amble.find ("..");
    if (dots == std::string::npos || dots == 0)
      return false;
    std::string first = amble.substr (0, dots);
    std::string rest = amble.substr (dots + 2);
    std::string last = rest, step_text;
    size_t more = rest.find ("..");
    if (more != std::string::npos)
      {
        last = rest.substr (0, more);
        step_text = rest.substr (more + 2);
        if (step_text.empty ())
          return false;
      }
    if (last.empty ())
      return false;
    int64_t step = 1;
    if (!step_text.empty () && !integer (step_text, &step))
      return false;
    // The step's sign does not matter: the ends give the direction.
    uint64_t stride = step < 0 ? 0 - (uint64_t)step : (uint64_t)step;
    if (stride == 0)
      stride = 1;

    int64_t from, to;
    bool letters = false;
    if (integer (first, &from) && integer (last, &to))
      ;
    else if (letter (first) && letter (last))
      {
        from = (unsigned char)first[0];
        to = (unsigned char)last[0];
        letters = true;
      }
    else
      return false;

    bool down = to < from;
    uint64_t span = down ? (uint64_t)from - (uint64_t)to
                         : (uint64_t)to - (uint64_t)from;
    // span / stride + 1 words, computed so that the whole 64-bit range does
    // not wrap around to none.
    check (std::min<uint64_t> (span / stride, brace_max_words) + 1);
    uint64_t count = span / stride + 1;
    int width = 0;
    if (!letters && (zero_padded (first) || zero_padded (last)))
      width = (int)std::max (first.size (), last.size ());
    out->reserve (count);
    for (uint64_t k = 0; k < count; k++)
      {
        uint64_t offset = k * stride;
        int64_t v = (int64_t)(down ? (uint64_t)from - offset
                                   : (uint64_t)from + offset);
        std::string made;
        if (letters)
          made = std::string (1, (char)v);
        else
          {
            char buffer[32];
            snprintf (buffer, sizeof buffer, "%0*lld", width, (long long)v);
            made = buffer;
          }
        out->push_back ({ brace_part{ 0, 0, std::move (made) } });
      }
    return true;
  }
};

// The last character of the quoting that starts at S[I], a backslash, ' or
// ": the character escaped, the closing quote (or past the end, for a "
// that does not close); npos for a ' that does not close.
size_t
quoting_end (const std::string &s, size_t i)
{
  if (s[i] == '\\')
    return i + 1;
  if (s[i] == '\'')
    return s.find ('\'', i + 1);
  for (i++; i < s.size () && s[i] != '"'; i++)
    if (s[i] == '\\')
      i++;
  return i;
}

// The end of the $(...) or $((...)) whose ( is at OPEN in S: parentheses
// counted outside quotes.  npos when it does not close.
size_t
substitution_end (const std::string &s, size_t open)
{
  size_t depth = 0;
  for (size_t i = open; i < s.size (); i++)
    {
      char c = s[i];
      if (c == '\\' || c == '\'' || c == '"')
        {
          i = quoting_end (s, i);
          if (i == std::string::npos)
            return i;
        }
      else if (c == '(')
        depth++;
      else if (c == ')' && --depth == 0)
        return i;
    }
  return std::string::npos;
}

// The end of the ${...} whose { is at OPEN.
size_t
parameter_end (const std::string &s, size_t open)
{
  size_t depth = 0;
  for (size_t i = open; i < s.size (); i++)
    {
      char c = s[i];
      if (c == '\\' || c == '\'' || c == '"')
        {
          i = quoting_end (s, i);
          if (i == std::string::npos)
            return i;
        }
      else if (c == '$' && i + 1 < s.size () && s[i + 1] == '(')
        {
          i = substitution_end (s, i + 1);
          if (i == std::string::npos)
            return i;
        }
      else if (c == '{')
        depth++;
      else if (c == '}' && --depth == 0)
        return i;
    }
  return std::string::npos;
}

} // namespace

bool
brace_expand (const std::string &text, const std::vector<bool> &active,
              brace_words *out, std::string *error)
{
  try
    {
      *out = expander (text, active).expand (0, text.size (), 0);
      return true;
    }
  catch (too_many &e)
    {
      *error = std::move (e.message);
      return false;
    }
}

std::vector<bool>
brace_active_in_source (const std::string &s)
{
  std::vector<bool> active (s.size (), true);
  auto quiet = [&] (size_t from, size_t to) {
    for (size_t k = from; k <= to && k < s.size (); k++)
      active[k] = false;
  };
  for (size_t i = 0; i < s.size (); i++)
    {
      char c = s[i];
      size_t end = std::string::npos;
      if (c == '\\')
        end = i + 1;
      else if (c == '\'')
        end = s.find ('\'', i + 1);
      else if (c == '"')
        {
          // Inside double quotes nothing is brace syntax; a $(...) there
          // may hold quotes of its own.
          size_t k = i + 1;
          while (k < s.size () && s[k] != '"')
            {
              if (s[k] == '\\')
                k++;
              else if (s[k] == '$' && k + 1 < s.size () && s[k + 1] == '(')
                {
                  k = substitution_end (s, k + 1);
                  if (k == std::string::npos)
                    break;
                }
              else if (s[k] == '`')
                {
                  k = s.find ('`', k + 1);
                  if (k == std::string::npos)
                    break;
                }
              k++;
            }
          end = k;
        }
      else if (c == '`')
        end = s.find ('`', i + 1);
      else if (c == '$' && i + 1 < s.size () && s[i + 1] == '(')
        end = substitution_end (s, i + 1);
      else if (c == '$' && i + 1 < s.size () && s[i + 1] == '{')
        end = parameter_end (s, i + 1);
      else
        continue;
      if (end == std::string::npos)
        end = s.size ();
      quiet (i, end);
      i = end;
    }
  return active;
}

bool
brace_expand_source (const std::string &source,
                     std::vector<std::string> *out, std::string *error)
{
  brace_words words;
  if (!brace_expand (source, brace_active_in_source (source), &words, error))
    return false;
  out->clear ();
  out->reserve (words.size ());
  for (const std::vector<brace_part> &word : words)
    {
      std::string text;
      for (const brace_part &part : word)
        if (part.begin == part.end)
          text += part.made;
        else
          text.append (source, part.begin, part.end - part.begin);
      out->push_back (std::move (text));
    }
  return true;
}

} // namespace tuk
