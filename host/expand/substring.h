// ${#NAME} and ${NAME:OFFSET:LENGTH}: lengths and slices of values, in
// characters of the locale, as bash counts them.
#ifndef TUK_HOST_SUBSTRING_H
#define TUK_HOST_SUBSTRING_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace tuk
{

// The characters in VALUE (a byte that starts none counts as one).
size_t character_count (const std::string &value);

// Where each character of TEXT starts, and TEXT's end last, so that
// character K is [starts[K], starts[K + 1]).  A byte that starts no valid
// character counts as one, as the shells count it.
std::vector<size_t> character_starts (const std::string &text);

// ${NAME:OFFSET} (HAS_LENGTH false) or ${NAME:OFFSET:LENGTH} of VALUE, in
// characters.  A negative OFFSET counts from the end, and one before the
// start gives nothing; a negative LENGTH is an end counted from the end.
// Returns false with *ERROR bash's `-3: substring expression < 0' when
// that end lies before the offset.
bool substring (const std::string &value, int64_t offset, bool has_length,
                int64_t length, std::string *out, std::string *error);

// The same for ${@:OFFSET:LENGTH} and ${*:...}: ITEMS are $0 and then the
// positional parameters, so OFFSET 0 starts at $0 and 1 at $1; a negative
// OFFSET counts back from the last parameter ($0 the farthest).  A
// negative LENGTH is an error here.
bool sublist (const std::vector<std::string> &items, int64_t offset,
              bool has_length, int64_t length,
              std::vector<std::string> *out, std::string *error);

} // namespace tuk

#endif
