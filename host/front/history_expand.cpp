/*
 * Rewrites a typed line by replacing its `!` references, and a leading ^OLD^NEW^, with text from
 * earlier commands. expand_history walks the line, follows its quotes and copies ordinary
 * characters, and hands each live `!` to an expander. That finds the event, narrows it to the
 * chosen words, then applies the modifiers, in this order, because each step starts at the index
 * where the one before stopped and works on the same text. One expander serves the whole line, so
 * a search string or substitution from one `!` is there for the next. The first error stops the
 * work and gives back the line as typed.
 */
#include "front/history_expand.h"

#include <string.h>

#include "builtins/builtin_io.h"

namespace tuk
{

namespace
{

bool
is_space (char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}

// strchr also finds the NUL that ends SET, so '\0' is ruled out first. Callers pass what at ()
// returns, which is '\0' past the end of the line.
bool
is_one_of (char c, const char *set)
{
  return c != '\0' && strchr (set, c) != nullptr;
}

// The shell's operators, words of their own for the designators, and
// where a !STRING ends.
const char operator_chars[] = "|&;<>";
const char search_delimiters[] = ";&()|<>";
// What a word designator other than a number starts with.
const char designator_starts[] = "^$*%-";
// After the event's ':' a word designator starts with one of these or a
// digit; a modifier with one of these.
const char modifier_chars[] = "htrepqxsg&";

// What one `!...` in the line stands for; one per line being expanded.
class expander
{
public:
  // The line and the events are held by reference and the result by pointer, so all three must
  // outlive the expander.
  expander (const std::string &line, const std::vector<std::string> &events,
            unsigned first_number, history_expansion *result)
      : line_ (line), events_ (events), first_ (first_number), result_ (result)
  {
  }

  // The `!` at AT: the text it stands for into result_->line, AT past it.
  // False once an error is set.
  bool expand_bang (size_t *at, bool in_double);

  // ^OLD^NEW^ at the start of the line; AT past it.
  bool quick_substitution (size_t *at);

private:
  // The parsing steps share a contract: they take the index of the next unread character, move it
  // past what they use, and return false only after the error has been set.
  bool event (size_t *at, bool in_double, std::string *text);
  bool number_event (size_t *at, size_t start, std::string *text);
  bool search_event (size_t *at, size_t start, std::string *text);
  bool prefix_event (size_t *at, bool in_double, std::string *text);
  bool designator (size_t *at, std::string *text);
  bool modifiers (size_t *at, std::string *text);
  bool substitute (size_t *at, size_t start, char kind, bool global,
                   std::string *text);
  bool fail (const std::string &what, const char *why);
  // Reading past the end gives '\0', so the parsers can look one character ahead without checking
  // the length.
  char at (size_t i) const { return i < line_.size () ? line_[i] : '\0'; }
  size_t read_number (size_t *at) const;

  const std::string &line_;
  const std::vector<std::string> &events_;
  // The number of events_[0]; later events are taken to be numbered on from it without gaps.
  unsigned first_;
  history_expansion *result_;
  std::string search_;         // the last !?STRING?, for %
  std::string old_, new_;      // the last :s, for :& and an empty OLD
  bool have_substitution_ = false;
};

// Returns false so that a caller can set the error and give up in one statement.
bool
expander::fail (const std::string &what, const char *why)
{
  result_->error = what + ": " + why;
  return false;
}

// Gives 0 when there is no digit at the index.
size_t
expander::read_number (size_t *i) const
{
  size_t n = 0;
  // Digits are still consumed after the value stops growing, so the index ends past the whole
  // number and none of it is left over as text.
  while (is_digit (at (*i)))
    {
      // Far past any history: clamped, found in none.
      if (n < (size_t)1 << 40)
        n = n * 10 + (size_t)(at (*i) - '0');
      (*i)++;
    }
  return n;
}

bool
expander::number_event (size_t *i, size_t start, std::string *text)
{
  bool back = at (*i) == '-';
  if (back)
    (*i)++;
  size_t n = read_number (i);
  size_t count = events_.size ();
  bool found;
  size_t index = 0;
  if (back)
    {
      // `!-1` is the newest event: with 5 events, `!-2` gives index 3. `!-0` is not found.
      found = n >= 1 && n <= count;
      index = count - n;
    }
  else
    {
      // With first_ 10, `!12` gives index 2. The lower bound is tested before the subtraction,
      // which is unsigned and would wrap. An index computed for a number out of range is never
      // used.
      found = n >= first_ && n - first_ < count;
      index = n - first_;
    }
  if (!found)
    return fail (line_.substr (start, *i - start), "event not found");
  *text = events_[index];
  return true;
}

bool
expander::search_event (size_t *i, size_t start, std::string *text)
{
  size_t from = ++*i;
  // The closing '?' is optional: the string also ends at a newline or the end of the line.
  while (at (*i) != '\0' && at (*i) != '?' && at (*i) != '\n')
    (*i)++;
  std::string wanted = line_.substr (from, *i - from);
  if (at (*i) == '?')
    (*i)++;
  if (wanted.empty ())
    wanted = search_;
  search_ = wanted;
  for (size_t k = events_.size (); !wanted.empty () && k-- > 0;)
    if (events_[k].find (wanted) != std::string::npos)
      {
        *text = events_[k];
        return true;
      }
  return fail (line_.substr (start, *i - start), "event not found");
}

bool
expander::prefix_event (size_t *i, bool in_double, std::string *text)
{
  size_t from = *i;
  // One of ^$*% after the first character ends the string, so `!ls$` is the event "ls" with the
  // designator $. A '-' does not: `!ls-2` looks for "ls-2". Inside double quotes the closing quote
  // ends it too and is left for the caller.
  while (at (*i) != '\0' && !is_space (at (*i)) && at (*i) != ':'
         && !is_one_of (at (*i), search_delimiters)
         && !(*i > from && is_one_of (at (*i), "^$*%"))
         && !(in_double && at (*i) == '"'))
    (*i)++;
  std::string wanted = line_.substr (from, *i - from);
  // From the newest event back, so the latest command with that start wins.
  for (size_t k = events_.size (); k-- > 0;)
    if (events_[k].compare (0, wanted.size (), wanted) == 0)
      {
        *text = events_[k];
        return true;
      }
  return fail ("!" + wanted, "event not found");
}

bool
expander::event (size_t *i, bool in_double, std::string *text)
{
  size_t start = *i - 1; // the '!'
  char c = at (*i);
  // `!$` and its like are short for `!!$`: the event is the newest one, and only a second '!' is
  // consumed here. The other characters stay for designator () or modifiers ().
  if (c == '!' || is_one_of (c, "^$*%:"))
    {
      if (c == '!')
        (*i)++;
      if (events_.empty ())
        return fail (line_.substr (start, *i - start + (c != '!')),
                     "event not found");
      *text = events_.back ();
      return true;
    }
  // The text comes from the result, not from the typed line, so references expanded earlier are
  // already replaced in it.
  if (c == '#')
    {
      (*i)++;
      *text = result_->line; // the line as typed so far
      return true;
    }
  // A '-' counts as an offset only before a digit; otherwise it begins the string of a prefix
  // search.
  if (is_digit (c) || (c == '-' && is_digit (at (*i + 1))))
    return number_event (i, start, text);
  if (c == '?')
    return search_event (i, start, text);
  return prefix_event (i, in_double, text);
}

bool
expander::designator (size_t *i, std::string *text)
{
  size_t start = *i;
  bool colon = at (*i) == ':';
  // colon adds 0 or 1, so c is the first character of the designator with or without its ':'.
  char c = at (*i + colon);
  // Without its ':' a designator starts with one of a few characters
  // only; a '-' there must lead to a number (!!-2 is words 0 to 2).
  bool starts = colon ? is_digit (c) || is_one_of (c, designator_starts)
                      : is_one_of (c, "^$*%") || (c == '-' && is_digit (at (*i + 1)));
  // The ':' is left unread here, since it may begin a modifier, as in `!!:h`.
  if (!starts)
    return true; // no designator: the whole event
  *i += colon;
  std::vector<std::string> words = history_words (*text);
  // An event without words also has last 0, so the checks further down ask words.empty () as well.
  size_t last = words.empty () ? 0 : words.size () - 1;
  size_t from = 0, to = 0;
  bool may_be_empty = false; // * of a one-word event is nothing, no error
  if (c == '^' || c == '$' || c == '*' || c == '%')
    {
      (*i)++;
      // Words count from 0, the command. For "echo a b", ^ is word 1 ("a"), $ is word 2 ("b") and
      // * is words 1 to 2.
      if (c == '^')
        from = to = 1;
      else if (c == '$')
        from = to = last;
      else if (c == '*')
        {
          from = 1;
          to = last;
          may_be_empty = true;
        }
      else
        {
          // Starts as an index past the last word, so that when no word contains the search string
          // the range check below reports a bad word specifier.
          from = words.size ();
          for (size_t k = 0; k < words.size () && !search_.empty (); k++)
            if (words[k].find (search_) != std::string::npos)
              {
                from = k;
                break;
              }
          to = from;
        }
    }
  else
    {
      // A designator that starts with '-' has no first number and begins at word 0; the '-' itself
      // is read by the branch below.
      from = is_digit (c) ? read_number (i) : 0;
      if (at (*i) == '*')
        {
          (*i)++;
          to = last;
          may_be_empty = true;
        }
      else if (at (*i) == '-')
        {
          (*i)++;
          // For "cc a b c", last is 3: `1-2` is "a b", `1-$` is "a b c", and `1-` stops at word 2,
          // which is "a b" again.
          if (is_digit (at (*i)))
            to = read_number (i);
          else if (at (*i) == '$')
            {
              (*i)++;
              to = last;
            }
          else if (last == 0)
            return fail (line_.substr (start, *i - start),
                         "bad word specifier");
          else
            to = last - 1; // N- leaves out the last word, as bash
        }
      else
        to = from;
    }
  // This must come before the range check, which would refuse it: `!!*` on "ls" has from 1 and
  // last 0, and expands to nothing.
  if (may_be_empty && (words.empty () || from > last))
    {
      text->clear ();
      return true;
    }
  // Refuses a reversed range such as `3-1` and any word past the last, such as `!!^` on a one-word
  // event.
  if (words.empty () || from > to || to > last)
    return fail (line_.substr (start, *i - start), "bad word specifier");
  // The words are joined by single blanks, so the spacing between them in the event is not kept.
  std::string joined;
  for (size_t k = from; k <= to; k++)
    joined += (k > from ? " " : "") + words[k];
  *text = joined;
  return true;
}

// Does :s and :&, once or, with GLOBAL, throughout TEXT. Only kind 's' reads OLD and NEW from the
// line; '&' uses the stored pair. START is where the modifier began and serves the error text.
bool
expander::substitute (size_t *i, size_t start, char kind, bool global,
                      std::string *text)
{
  if (kind == 's')
    {
      char delimiter = at (*i);
      if (delimiter == '\0')
        return fail (line_.substr (start, *i - start), "bad word specifier");
      (*i)++;
      // OLD and NEW end at the delimiter; a backslash before it makes it
      // theirs.  NEW may run to the end of the line.
      std::string parts[2];
      // If OLD is not closed, NEW stays empty and the substitution deletes OLD: `:s/foo` removes
      // the first "foo".
      for (std::string &part : parts)
        {
          while (at (*i) != '\0' && at (*i) != delimiter && at (*i) != '\n')
            {
              if (at (*i) == '\\' && at (*i + 1) == delimiter)
                (*i)++;
              part += at ((*i)++);
            }
          if (at (*i) == delimiter)
            (*i)++;
          else
            break;
        }
      // An empty OLD keeps the one stored by an earlier :s in this line. old_ is therefore never
      // empty once this passes, and the search below relies on that.
      if (!parts[0].empty ())
        old_ = parts[0];
      else if (!have_substitution_)
        return fail (line_.substr (start, *i - start), "no previous substitution");
      // & in NEW is OLD, \& a plain &.
      new_.clear ();
      // old_ is settled before this loop, so & stands for the OLD of this very substitution:
      // `:s/foo/&bar/` puts "foobar" for "foo". A backslash before anything but & is kept.
      for (size_t k = 0; k < parts[1].size (); k++)
        if (parts[1][k] == '\\' && k + 1 < parts[1].size () && parts[1][k + 1] == '&')
          new_ += parts[1][++k];
        else if (parts[1][k] == '&')
          new_ += old_;
        else
          new_ += parts[1][k];
      have_substitution_ = true;
    }
  else if (!have_substitution_)
    return fail (line_.substr (start, *i - start), "no previous substitution");
  size_t found = text->find (old_);
  if (found == std::string::npos)
    return fail (line_.substr (start, *i - start), "substitution failed");
  while (found != std::string::npos)
    {
      text->replace (found, old_.size (), new_);
      if (!global)
        break;
      // The search goes on after the inserted text, so a NEW that contains OLD cannot loop
      // forever: a to aa throughout "aba" gives "aabaa".
      found = text->find (old_, found + new_.size ());
    }
  return true;
}

bool
expander::modifiers (size_t *i, std::string *text)
{
  // Modifiers apply from left to right, each to the result of the one before. A ':' followed by
  // any other character ends them and is later copied as ordinary text.
  while (at (*i) == ':' && is_one_of (at (*i + 1), modifier_chars))
    {
      size_t start = *i;
      char m = at (*i + 1);
      *i += 2;
      // Both positions are looked up anew on each pass, because the modifier before may have
      // shortened the text.
      size_t slash = text->rfind ('/');
      size_t dot = text->rfind ('.');
      // A dot counts only in the last path component: "a.d/file" has no suffix. For
      // "/usr/lib/x.so", :h gives "/usr/lib", :t "x.so", :r "/usr/lib/x" and :e ".so".
      bool has_suffix = dot != std::string::npos
                        && (slash == std::string::npos || dot > slash);
      switch (m)
        {
        case 'h':
          if (slash != std::string::npos)
            text->erase (slash);
          break;
        case 't':
          if (slash != std::string::npos)
            text->erase (0, slash + 1);
          break;
        case 'r':
          if (has_suffix)
            text->erase (dot);
          break;
        case 'e':
          *text = has_suffix ? text->substr (dot) : std::string ();
          break;
        case 'p':
          // Only a flag for the caller; later modifiers and the rest of the line are still
          // expanded.
          result_->print_only = true;
          break;
        case 'q':
          *text = single_quoted (*text);
          break;
        case 'x':
          {
            // Each word quoted on its own, the words split at blanks.
            std::string quoted_words;
            // The split looks at blanks alone, not at quotes or operators as history_words ()
            // does, so a quoted phrase with a blank in it becomes two words.
            size_t k = 0;
            while (k < text->size ())
              {
                if (is_space ((*text)[k]))
                  {
                    k++;
                    continue;
                  }
                size_t end = k;
                while (end < text->size () && !is_space ((*text)[end]))
                  end++;
                quoted_words += (quoted_words.empty () ? "" : " ")
                                + single_quoted (text->substr (k, end - k));
                k = end;
              }
            *text = quoted_words;
            break;
          }
        case 'g':
          {
            // The index is already past ":g", so this is the letter that g applies to, as in
            // `:gs/a/b/` or `:g&`.
            char kind = at (*i);
            if (kind != 's' && kind != '&')
              return fail (line_.substr (start, *i - start), "bad word specifier");
            (*i)++;
            if (!substitute (i, start, kind, true, text))
              return false;
            break;
          }
        default: // s and &
          if (!substitute (i, start, m, false, text))
            return false;
          break;
        }
    }
  return true;
}

bool
expander::expand_bang (size_t *i, bool in_double)
{
  (*i)++; // the '!'
  std::string text;
  // The result is touched only after all three steps succeed, which also keeps `!#` from seeing
  // part of its own expansion.
  if (!event (i, in_double, &text) || !designator (i, &text)
      || !modifiers (i, &text))
    return false;
  result_->line += text;
  result_->changed = true;
  return true;
}

bool
expander::quick_substitution (size_t *i)
{
  if (events_.empty ())
    return fail ("^", "event not found");
  std::string text = events_.back ();
  // The same as !!:s^OLD^NEW^, and reported so: read as that modifier.
  std::string as_modifier = ":s" + line_;
  // An expander is bound to its line, so reading the rewritten text takes a second one. It shares
  // result_, which is how its error reaches the caller.
  expander spelled (as_modifier, events_, first_, result_);
  // The two characters put in front shift every index by 2: j starts at 2, the '^' at index 0 of
  // the real line, and 2 is taken off again afterwards. What follows the closing '^' is left for
  // expand_history to scan.
  size_t j = 2; // the first '^', the delimiter
  if (!spelled.substitute (&j, 0, 's', false, &text))
    return false;
  *i = j - 2;
  result_->line += text;
  result_->changed = true;
  return true;
}

// Where the word of LINE that starts at I ends.
size_t
word_end (const std::string &line, size_t i)
{
  // Quotes stay part of the word, and an unclosed one runs to the end of the line. A backslash is
  // ordinary inside single quotes; elsewhere the character after it is skipped, so it cannot end
  // the word or a quoted string.
  char quote = '\0';
  for (; i < line.size (); i++)
    {
      char c = line[i];
      if (quote == '\'')
        {
          if (c == '\'')
            quote = '\0';
        }
      else if (c == '\\')
        i++;
      else if (quote == '"')
        {
          if (c == '"')
            quote = '\0';
        }
      else if (c == '\'' || c == '"')
        quote = c;
      else if (is_space (c) || is_one_of (c, operator_chars) || c == '('
               || c == ')')
        break;
    }
  // A backslash at the very end moves i one past the size, so it is brought back: for a word of
  // one letter and a backslash, i reaches 3 and 2 is returned.
  return i < line.size () ? i : line.size ();
}

} // namespace

// Splits LINE into the words that designators count. Adjacent operator characters form one word
// and each parenthesis is its own, so "a 2>&1" gives "a", "2", ">&" and "1".
std::vector<std::string>
history_words (const std::string &line)
{
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size ())
    {
      if (is_space (line[i]))
        {
          i++;
          continue;
        }
      // One character is the least a word can take, and is all a parenthesis takes. word_end () is
      // called only where a word can start, so it moves forward too and the loop ends.
      size_t end = i + 1;
      if (is_one_of (line[i], operator_chars))
        while (end < line.size () && is_one_of (line[end], operator_chars))
          end++;
      else if (line[i] != '(' && line[i] != ')')
        end = word_end (line, i);
      words.push_back (line.substr (i, end - i));
      i = end;
    }
  return words;
}

// Expands LINE against EVENTS, oldest first, with FIRST_NUMBER the number of events[0]. QUOTES may
// be null; otherwise it brings in the quotes still open from text before LINE and takes back those
// open at its end.
history_expansion
expand_history (const std::string &line, const std::vector<std::string> &events,
                unsigned first_number, history_quotes *quotes)
{
  history_expansion result;
  expander ex (line, events, first_number, &result);
  bool in_single = quotes != nullptr && quotes->single;
  bool in_double = quotes != nullptr && quotes->dbl;
  size_t i = 0;
  // A '^' inside a quoted string that is still open is plain text. On success i is past the
  // substitution, and the loop below scans what remains.
  if (!line.empty () && line[0] == '^' && !in_single && !in_double
      && !ex.quick_substitution (&i))
    {
      result.line = line;
      return result;
    }
  while (i < line.size ())
    {
      char c = line[i];
      // Tested before the backslash, which does not escape inside single quotes: there only the
      // closing quote matters, and a `!` is copied as it is.
      if (in_single)
        {
          in_single = c != '\'';
          result.line += line[i++];
          continue;
        }
      // The pair is copied whole, so `\!` is not expanded, an escaped quote does not change the
      // quote state, and the backslash is kept in the result. A backslash that ends the line is
      // copied further down.
      if (c == '\\' && i + 1 < line.size ())
        {
          result.line += line.substr (i, 2);
          i += 2;
          continue;
        }
      // An apostrophe inside double quotes opens nothing, so a `!` after it is still expanded.
      if (c == '\'' && !in_double)
        in_single = true;
      else if (c == '"')
        in_double = !in_double;
      if (c != '!')
        {
          result.line += line[i++];
          continue;
        }
      char next = i + 1 < line.size () ? line[i + 1] : '\0';
      char before = i > 0 ? line[i - 1] : '\0';
      // bash's own exceptions: a ! that the shell reads as an operator
      // (test's !=, a negated extended pattern), $! and ${!NAME}, and
      // one that ends a double-quoted string.
      bool literal = next == '\0' || is_space (next) || next == '='
                     || next == '(' || before == '$'
                     || (before == '{' && i >= 2 && line[i - 2] == '$')
                     || (in_double && next == '"');
      if (literal)
        {
          result.line += line[i++];
          continue;
        }
      // Earlier references may already be in result.line, so the typed line is put back and no
      // half-expanded command is returned. QUOTES keeps its old value.
      if (!ex.expand_bang (&i, in_double))
        {
          result.line = line;
          result.changed = false;
          return result;
        }
    }
  if (quotes != nullptr)
    {
      quotes->single = in_single;
      quotes->dbl = in_double;
    }
  return result;
}

} // namespace tuk
