// The language, read into a tree: lists of and-or lists of pipelines of
// simple and compound commands, and words as pieces.
//
// Words keep which of their characters were quoted until expansion, since
// only then is it known what the plug-ins may treat as a pattern.  A
// piece that expands (a parameter, a command substitution, an arithmetic
// expansion) holds what it needs already parsed: its argument words, or
// the list of commands inside, so that a loop body is read once however
// often it runs.
//
// The parser pulls its input: it asks a line_reader for another line only
// while a construct (a quote, a compound command, an operator that wants
// more, a here-document's body) is open, so a command that spans lines is
// read and parsed once.
//
// The tree's vectors take their memory from an arena of the command being
// parsed (each call of next_command has one), freed as a whole once the
// last part of the tree that needs it is gone: every and_or, and every
// part that the tree hands out by shared_ptr (a function's body, a loop's
// compound, a here-document), shares the ownership of its arena.  A copy
// of any part takes its memory from the heap, as a copy made outside the
// parser always did.
#ifndef TUK_HOST_PARSE_H
#define TUK_HOST_PARSE_H

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace tuk
{

// The tree's vectors: in the arena of their command while it is parsed,
// on the heap when made or copied anywhere else.
template <typename T> using tree_vector = std::pmr::vector<T>;

struct and_or;
// A list: and-or lists run one after the other (or in the background).
using command_list = std::vector<and_or>;

struct word_piece;
using word = tree_vector<word_piece>;
using word_list = tree_vector<word>;

// What a ${NAME...} does with the parameter.
enum class parameter_op
{
  none,              // ${NAME} or $NAME
  length,            // ${#NAME}
  use_default,       // ${NAME-w}, ${NAME:-w}
  assign_default,    // ${NAME=w}, ${NAME:=w}
  error_if_unset,    // ${NAME?w}, ${NAME:?w}
  use_alternative,   // ${NAME+w}, ${NAME:+w}
  remove_small_suffix, // ${NAME%p}
  remove_large_suffix, // ${NAME%%p}
  remove_small_prefix, // ${NAME#p}
  remove_large_prefix, // ${NAME##p}
  replace_first,     // ${NAME/p/r}
  replace_all,       // ${NAME//p/r}
  replace_prefix,    // ${NAME/#p/r}
  replace_suffix,    // ${NAME/%p/r}
  substring          // ${NAME:offset} and ${NAME:offset:length}
};

struct word_piece
{
  enum kind_t
  {
    literal,    // characters as they stand; text holds them
    parameter,  // $NAME, ${NAME...} or a special one; text is the name
    command,    // $(...) or `...`; text is the source between the quotes
    arithmetic, // $((...)); args[0] is the expression as a word
    tilde       // an unquoted ~ or ~NAME starting a word or an assignment
                // value's part; text is NAME (empty: $HOME)
  };
  word_piece () = default;
  word_piece (kind_t k, std::string t, bool q)
      : kind (k), text (std::move (t)), quoted (q)
  {
  }
  // The N characters at T as its text.
  word_piece (kind_t k, const char *t, size_t n, bool q)
      : kind (k), text (t, n), quoted (q)
  {
  }

  kind_t kind = literal;
  std::string text;
  bool quoted = false; // inside quotes or after a backslash; for an expansion:
               // inside double quotes (or a here-document), so unsplit
  // A parameter's operator.  COLON: the :-, :=, :?, :+ forms, which treat
  // a parameter set to the empty string as unset.
  parameter_op op = parameter_op::none;
  bool colon = false;
  // The operator's words: one (w or p); two for the replacements (p and
  // r; r absent when not written) and substring (offset, length); the
  // expression of an arithmetic expansion.
  word_list args;
  // A command substitution's commands, parsed.
  std::shared_ptr<const command_list> body;
  bool backquoted = false; // written `...`
};

enum class redirection_op
{
  input,       // N< file
  output,      // N> file
  append,      // N>> file
  dup,         // N>&M, N<&M (from_fd), or N>&WORD, N<&WORD (target)
  read_write,  // N<> file
  clobber,     // N>| file: writes even under set -C
  close,       // N>&-, N<&-
  here_doc,    // N<< delimiter, N<<- delimiter: the body in here_body
  here_string, // N<<< word
  output_both, // &> file: 1 and 2
  append_both  // &>> file
};

struct redirection
{
  redirection () = default;
  redirection (int f, redirection_op o, word t, int from)
      : fd (f), op (o), target (std::move (t)), from_fd (from)
  {
  }

  int fd = 0;
  redirection_op op = redirection_op::input;
  word target; // the file name, the here-string, the dup's word, or the
               // here-document's delimiter as written
  int from_fd = -1; // dup of a plain digit; -1 when target says
  bool input_dup = false;  // dup or close written with <&
  bool strip_tabs = false; // <<-
  bool body_literal = false; // the delimiter was quoted: no expansion
  // A here-document's body: one quoted literal piece when body_literal,
  // otherwise pieces that expand as inside double quotes.  Its own block,
  // since the body is read after the rest of the line.
  std::shared_ptr<word> here_body;
};

struct assignment
{
  std::string name;
  word value;
};

struct compound;

struct command
{
  enum kind_t
  {
    simple,
    brace_group,        // { list; }
    subshell,           // ( list )
    for_loop,           // for NAME [in WORD...]; do list; done
    case_clause,        // case WORD in ... esac
    if_clause,          // if list; then list; [elif ...] [else list;] fi
    while_loop,         // while list; do list; done
    until_loop,         // until list; do list; done
    function_definition // NAME () compound, function NAME compound
  };
  kind_t kind = simple;
  int line = 0; // where it starts, for $LINENO
  // A simple command's parts.
  tree_vector<assignment> assignments;
  word_list words;
  // A simple command's, or those written after a compound command (or a
  // function definition's, which belong to the function's body).
  tree_vector<redirection> redirections;
  // Everything of a compound command, shared: a function's body outlives
  // the input it was read from.
  std::shared_ptr<const compound> body;
};

// The simple commands' name for a command, from when there were no others.
using simple_command = command;

enum class case_end
{
  stop,      // ;;
  fall_into, // ;& runs the next item's list too
  test_next  // ;;& goes on testing the next patterns
};

struct case_item
{
  word_list patterns;
  command_list body;
  case_end end = case_end::stop;
};

struct if_branch
{
  command_list condition; // empty for the else branch
  command_list body;
};

struct compound
{
  command_list body;      // brace group, subshell, the loops' do ... done
  command_list condition; // while and until
  std::string name;       // for's variable, the function's name
  bool has_in = false;    // for: `in` written (otherwise "$@")
  word_list words;         // for's words after `in`
  word subject;            // case's word
  tree_vector<case_item> items;
  tree_vector<if_branch> branches; // if, elif..., then else (no condition)
  std::shared_ptr<const command> function_body;
};

struct pipeline
{
  tree_vector<command> commands;
  // One per command but the last: |& joins standard error to the pipe.
  tree_vector<bool> with_errors;
  bool negated = false; // !
  bool timed = false;   // time
  std::string text;     // as typed, for the job table
  int line = 0;
};

enum class connector
{
  none,     // the first pipeline of an and-or list
  and_then, // &&
  or_else   // ||
};

struct and_or
{
  // The arena the parts below were parsed into, or null; first, so that it
  // outlives them.
  std::shared_ptr<const void> arena;
  tree_vector<connector> connectors; // one per pipeline
  tree_vector<pipeline> pipelines;
  bool background = false;
};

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

// Where the parser gets its lines.
class line_reader
{
public:
  virtual ~line_reader () = default;
  // Appends the next line, with its newline when it has one, to *TEXT;
  // false at the end of input.  CONTINUED: a command is open and this line
  // goes on with it (an interactive reader prompts with PS2).
  virtual bool next_line (std::string *text, bool continued) = 0;
};

// Whether TEXT from START on ends in a backslash that escapes what would
// follow it: the last of an odd number.  Input that ends so keeps it as
// itself, with no newline added after it that it would take away.
bool ends_in_escape (const std::string &text, size_t start = 0);

// The whole of a string as input, line by line (NUL bytes dropped, as the
// shell's readers drop them).  TEXT must outlive the reader.
class text_reader : public line_reader
{
public:
  explicit text_reader (const std::string &text) : text_ (text) {}
  bool next_line (std::string *text, bool continued) override;

private:
  const std::string &text_;
  size_t pos_ = 0;
};

// Reads commands one complete command (a list up to a newline) at a time.
class command_parser
{
public:
  // FIRST_LINE: the number of the reader's first line.
  explicit command_parser (line_reader *reader, int first_line = 1);
  ~command_parser ();
  command_parser (const command_parser &) = delete;
  command_parser &operator= (const command_parser &) = delete;

  // The next complete command into *OUT (cleared first; the list the
  // last call gave, handed back as it was, lends its parts to the new
  // tree when nothing else holds them): ok, or error
  // with *ERROR (one line: bash's wording), or incomplete when the input
  // ended inside a construct (*ERROR says what).  At the end of input: ok
  // with *OUT empty and at_end () true.  After an error the rest of the
  // line that failed is dropped, so that an interactive shell reads on.
  parse_status next_command (command_list *out, std::string *error);

  bool at_end () const;
  // The line of input the last error was found on.
  int error_line () const;
  // The text of the last command read, all its lines: what history keeps.
  // Good until the next command is read.
  std::string command_text () const;
  // The text of the line the last error was found on, without newline.
  std::string error_text () const;

  // AT_END false: a construct left open by the end of the text is
  // incomplete, not an error (for the parse fuzzer and the line editor).
  void set_incomplete_at_end (bool incomplete);
  // Aliases are looked up in command position through LOOKUP (null when
  // NAME is no alias).
  using alias_lookup = const std::string *(*) (const std::string &name,
                                                void *data);
  void set_aliases (alias_lookup lookup, void *data);

  class impl;

private:
  impl *impl_;
};

// Where the parser's warnings go (a here-document that the end of the
// input closed): TEXT is one line without the shell's prefix or a newline.
// The shell hands them to its messages (report.h); until a sink is set
// they are dropped, as a parser on its own (the fuzz target) has nowhere
// to say them.
using parse_warning_sink = void (*) (const std::string &text);
void set_parse_warning_sink (parse_warning_sink sink);

// Parses all of TEXT, which may hold several lines.  AT_END: no more input
// comes, so a backslash that ends TEXT is an ordinary character, as in sh,
// and an open construct is an error rather than incomplete.
parse_status parse_text (const std::string &text, bool at_end,
                         command_list *out, std::string *error);

// Where the name of the assignment NAME=value that W is ends, at its '=';
// 0 when W is no assignment (its first piece is not NAME= unquoted).
size_t assignment_name_end (const word &w);

// The assignment that *W is, its name ending at EQ (assignment_name_end),
// into *OUT; *W is left empty.
void take_assignment (word *w, size_t eq, assignment *out);

// Whether W, a simple command's first word, is a plain `export`,
// `readonly` or `local`: their NAME=value arguments are read and expanded
// as assignments, with ~ after the '=' and each ':', and not split.
bool is_declaration_utility (const word &w);

// The tree as text that parses back to the same tree (used to check the
// parser against itself).
std::string format_list (const command_list &list);

// A word as text that reads back as the same word.
std::string format_word (const word &w);

} // namespace tuk

#endif
