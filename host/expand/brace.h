// Brace expansion: a{b,c}d is abd acd, {1..3} is 1 2 3, in the order and
// with the rules of bash.
//
// It works on a word as written, before any other expansion.  Only
// characters that are "active" can be brace syntax: those outside quotes,
// not escaped, and not inside $(...), ${...} or backquotes, which pass
// through whole.  A list needs a comma at its own level ({a} stays as it
// is); a sequence is {X..Y} or {X..Y..STEP} with X and Y both integers
// (zero-padded to the wider when either is written with a leading zero)
// or both single characters.  What is not a list or a sequence is left as
// written and the rest of the word still expands.
#ifndef TUK_HOST_BRACE_H
#define TUK_HOST_BRACE_H

#include <stddef.h>

#include <string>
#include <vector>

namespace tuk
{

// The most words one expansion may give: a{1..100000}{1..100000} is an
// error, not the whole memory.
constexpr size_t brace_max_words = 1000000;

// The deepest nesting of braces (and the longest chain of brace groups in
// one word) expanded: each level costs stack.
constexpr size_t brace_max_depth = 1024;

// A piece of one resulting word: characters [BEGIN, END) of the input
// word, or (BEGIN == END) the text a sequence made.
struct brace_part
{
  size_t begin, end;
  std::string made;
};

using brace_words = std::vector<std::vector<brace_part> >;

// The words TEXT expands to, ACTIVE[i] != 0 saying whether TEXT[i] may be
// brace syntax.  A word with nothing to expand gives itself, as one part.
// Returns false with *ERROR set (without the shell's prefix) beyond
// brace_max_words or brace_max_depth.
bool brace_expand (const std::string &text, const std::vector<bool> &active,
                   brace_words *out, std::string *error);

// Which characters of SOURCE, a word as the shell reads it, are active:
// not quoted, not escaped, not inside $(...), $((...)), ${...} or
// backquotes.
std::vector<bool> brace_active_in_source (const std::string &source);

// SOURCE's words as strings, for a word written as the shell reads it.
bool brace_expand_source (const std::string &source,
                          std::vector<std::string> *out, std::string *error);

} // namespace tuk

#endif
