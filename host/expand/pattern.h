// Patterns matched against values: `case`, and the parameter expansions
// that remove or replace what a pattern matches.
//
// A pattern comes in the form the plug-ins get: a character that was
// quoted, and so stands for itself, is escaped with a backslash.  It is
// matched with fnmatch(3) without FNM_PATHNAME or FNM_PERIOD, so * and ?
// match / and a leading dot as sh wants for these expansions.  Under a
// multibyte locale the positions tried are those of whole characters, and
// ? matches one character, not one byte.
#ifndef TUK_HOST_PATTERN_H
#define TUK_HOST_PATTERN_H

#include <string>

namespace tuk
{

// Whether PATTERN matches the whole of VALUE.
bool pattern_matches (const std::string &pattern, const std::string &value);

// Which part of the value a removal looks at: ${N#p} ${N##p} take a
// prefix, ${N%p} ${N%%p} a suffix.
enum class pattern_side
{
  prefix,
  suffix
};

// VALUE without the shortest (or LONGEST) prefix or suffix that PATTERN
// matches; VALUE itself when none matches.
std::string pattern_remove (const std::string &value,
                            const std::string &pattern, pattern_side side,
                            bool longest);

// Where a replacement goes: ${N/p/r} the first match, ${N//p/r} every
// match, ${N/#p/r} a match at the start, ${N/%p/r} one at the end.
enum class pattern_where
{
  first,
  all,
  prefix,
  suffix
};

// VALUE with the longest match of PATTERN at each place WHERE says put in
// place of REPLACEMENT.  REPLACEMENT is in the escaped form too: an
// unescaped & in it stands for the text matched, as in bash; \& is an &.
// An empty PATTERN matches nothing, except at the start or the end for
// prefix and suffix, where it inserts REPLACEMENT.
std::string pattern_replace (const std::string &value,
                             const std::string &pattern,
                             const std::string &replacement,
                             pattern_where where);

} // namespace tuk

#endif
