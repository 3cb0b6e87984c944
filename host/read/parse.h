// The language: lists of pipelines of simple commands, read into a tree.
//
// Words keep which of their characters were quoted until expansion, since
// only then is it known what the plug-ins may treat as a pattern.
#ifndef TUK_HOST_PARSE_H
#define TUK_HOST_PARSE_H

#include <string>
#include <vector>

namespace tuk
{

struct word_piece
{
  enum kind_t
  {
    literal,  // characters as they stand
    parameter // $NAME, ${NAME} or a special one; text is the name
  };
  kind_t kind;
  std::string text;
  bool quoted; // inside quotes or after a backslash
};

using word = std::vector<word_piece>;

enum class redirection_op
{
  input,  // N< file
  output, // N> file
  append, // N>> file
  dup     // N>&M or N<&M: N becomes a copy of M
};

struct redirection
{
  int fd;
  redirection_op op;
  word target; // the file name; empty for dup
  int from_fd; // dup only
};

struct assignment
{
  std::string name;
  word value;
};

struct simple_command
{
  std::vector<assignment> assignments;
  std::vector<word> words;
  std::vector<redirection> redirections; // in the order written
};

struct pipeline
{
  std::vector<simple_command> commands;
  std::string text; // as typed, for the job table
};

enum class connector
{
  none,     // the first pipeline of an and-or list
  and_then, // &&
  or_else   // ||
};

struct and_or
{
  std::vector<connector> connectors; // one per pipeline
  std::vector<pipeline> pipelines;
  bool background = false;
};

using command_list = std::vector<and_or>;

// What separates words outside quotes, here and for the line editor's idea
// of a word.
inline bool
is_blank (char c)
{
  return c == ' ' || c == '\t';
}

enum class parse_status
{
  ok,
  error,     // *error says what is wrong
  incomplete // more input could complete it: an open quote, a trailing
             // operator or backslash; *error says what, as for an error
};

// Parses TEXT, which may hold several lines.  AT_END: no more input comes,
// so a backslash that ends TEXT is an ordinary character, as in sh.
parse_status parse_text (const std::string &text, bool at_end,
                         command_list *out, std::string *error);

// The tree as text that parses back into the same tree (used to check the
// parser against itself).
std::string format_list (const command_list &list);

} // namespace tuk

#endif
