/*
 * Turns one command line into a parsed_line in two passes. The first cuts the text into word and
 * operator tokens, taking quotes and backslashes away as it goes; the second walks the tokens,
 * gathers words into commands at each pipe and takes out the redirections. No state outlives a
 * call, and the first error ends the parse with its message in the caller's string.
 */
#include "parse.h"

namespace tuk
{

namespace
{

enum class token_kind
{
  word,
  pipe,
  input,
  output
};

// The kind, not the text, tells an operator from a word: a quoted '|' has the same text as a pipe
// but stays an ordinary argument.
struct token
{
  token_kind kind;
  std::string text;
};

bool
is_blank (char c)
{
  return c == ' ' || c == '\t';
}

bool
is_operator (char c)
{
  return c == '|' || c == '<' || c == '>';
}

// Reads the word that starts at LINE[*POS] into *WORD.  Quotes only group
// characters into the word; they leave no mark on it.
bool
read_word (const std::string &line, size_t *pos, std::string *word,
           std::string *error)
{
  size_t i = *pos;
  const size_t n = line.size ();
  while (i < n && !is_blank (line[i]) && !is_operator (line[i]))
    {
      char c = line[i];
      if (c == '\'')
        {
          size_t close = line.find ('\'', i + 1);
          if (close == std::string::npos)
            {
              *error = "unterminated single quote";
              return false;
            }
          // Appending, not assigning, joins adjacent pieces: a'b c'd becomes the one word "ab cd",
          // and '' alone gives an empty word that still counts as an argument.
          word->append (line, i + 1, close - i - 1);
          i = close + 1;
        }
      else if (c == '"')
        {
          i++;
          for (;;)
            {
              if (i >= n)
                {
                  *error = "unterminated double quote";
                  return false;
                }
              c = line[i];
              if (c == '"')
                {
                  i++;
                  break;
                }
              // Only \" and \\ are escapes here; any other backslash is an
              // ordinary character, as in the other shells.
              if (c == '\\' && i + 1 < n
                  && (line[i + 1] == '"' || line[i + 1] == '\\'))
                {
                  *word += line[i + 1];
                  i += 2;
                  continue;
                }
              *word += c;
              i++;
            }
        }
      else if (c == '\\')
        {
          if (i + 1 >= n)
            {
              *error = "backslash at end of line";
              return false;
            }
          *word += line[i + 1];
          i += 2;
        }
      else
        {
          *word += c;
          i++;
        }
    }
  *pos = i;
  return true;
}

bool
tokenize (const std::string &line, std::vector<token> *tokens,
          std::string *error)
{
  size_t i = 0;
  const size_t n = line.size ();
  for (;;)
    {
      while (i < n && is_blank (line[i]))
        i++;
      // A # starts a comment only here, where a token would begin; inside a word, as in a#b,
      // read_word takes it as an ordinary character.
      if (i >= n || line[i] == '#')
        return true;
      switch (line[i])
        {
        case '|':
          tokens->push_back ({ token_kind::pipe, "|" });
          i++;
          continue;
        case '<':
          tokens->push_back ({ token_kind::input, "<" });
          i++;
          continue;
        case '>':
          tokens->push_back ({ token_kind::output, ">" });
          i++;
          continue;
        default:
          break;
        }
      // The character here is neither blank nor operator, so read_word consumes at least one
      // character or fails, and the loop cannot stall.
      token t{ token_kind::word, std::string () };
      if (!read_word (line, &i, &t.text, error))
        return false;
      tokens->push_back (std::move (t));
    }
}

} // namespace

bool
parse_line (const std::string &line, parsed_line *out, std::string *error)
{
  // The result is built in a local and moved to *OUT at the end, so a syntax error leaves *OUT as
  // it was.
  std::vector<token> tokens;
  if (!tokenize (line, &tokens, error))
    return false;

  parsed_line result;
  std::vector<std::string> current;
  bool saw_pipe = false;
  for (size_t i = 0; i < tokens.size (); i++)
    {
      const token &t = tokens[i];
      switch (t.kind)
        {
        case token_kind::word:
          current.push_back (t.text);
          break;
        case token_kind::pipe:
          if (current.empty ())
            {
              *error = "missing command before '|'";
              return false;
            }
          result.commands.push_back (std::move (current));
          // A moved-from vector has no guaranteed contents; clearing it makes the next command
          // start empty.
          current.clear ();
          saw_pipe = true;
          break;
        case token_kind::input:
        case token_kind::output:
          {
            std::optional<std::string> &path = t.kind == token_kind::input
                                                   ? result.input_path
                                                   : result.output_path;
            if (i + 1 >= tokens.size ()
                || tokens[i + 1].kind != token_kind::word)
              {
                *error = "missing file name after '" + t.text + "'";
                return false;
              }
            // The paths belong to the whole line, not to one command, so a second < or > is an
            // error even on the other side of a pipe.
            if (path)
              {
                *error = "second '" + t.text + "'";
                return false;
              }
            // Stepping over the file name keeps it out of the arguments: cat < in x gives the
            // words cat and x.
            path = tokens[++i].text;
            break;
          }
        }
    }
  // No words are left: an error after a pipe or a redirection, but a blank or comment-only line
  // succeeds with no commands.
  if (current.empty ())
    {
      if (saw_pipe)
        {
          *error = "missing command after '|'";
          return false;
        }
      // A redirection alone has no program to give the file to.
      if (result.input_path || result.output_path)
        {
          *error = "missing command";
          return false;
        }
    }
  else
    result.commands.push_back (std::move (current));
  *out = std::move (result);
  return true;
}

} // namespace tuk
