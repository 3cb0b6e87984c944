// Splitting one command line into a pipeline: words, `|`, `<` and `>`.
#ifndef TUK_HOST_PARSE_H
#define TUK_HOST_PARSE_H

#include <optional>
#include <string>
#include <vector>

namespace tuk
{

struct parsed_line
{
  std::vector<std::vector<std::string> > commands; // empty for a blank line
  std::optional<std::string> input_path;
  std::optional<std::string> output_path;
};

// Parses LINE (without its newline).  On a syntax error returns false and
// leaves what is wrong in *ERROR, for "tuk: syntax error: " to precede.
bool parse_line (const std::string &line, parsed_line *out,
                 std::string *error);

} // namespace tuk

#endif
