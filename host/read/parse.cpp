#include "read/parse.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "expand/dollar_quote.h"
#include "stack_guard.h"

namespace tuk
{

namespace
{

parse_warning_sink warning_sink = nullptr;

void
warn (const std::string &text)
{
  if (warning_sink != nullptr)
    warning_sink (text);
}

enum class token_kind
{
  word,
  pipe,       // |
  pipe_both,  // |&
  and_if,     // &&
  or_if,      // ||
  semicolon,  // ;
  case_stop,  // ;;
  case_fall,  // ;&
  case_next,  // ;;&
  ampersand,  // &
  newline,
  lparen,     // (
  rparen,     // )
  redirect,
  end
};

// The words that sh reads as the start or part of a compound command,
// where a command name could be.
enum class reserved_word : unsigned char
{
  none,
  if_word,
  then_word,
  else_word,
  elif_word,
  fi_word,
  case_word,
  esac_word,
  for_word,
  while_word,
  until_word,
  do_word,
  done_word,
  in_word,
  open_brace,   // {
  close_brace,  // }
  bang,         // !
  open_test,    // [[
  close_test,   // ]]
  function_word,
  select_word,
  time_word
};

// Whether W is spelled R, W being as long as R: a comparison of a known
// size, which the compiler makes a few loads.
template <size_t N>
bool
spelled (const char *w, const char (&r)[N])
{
  return memcmp (w, r, N - 1) == 0;
}

// What the text of a plain word is as a reserved word.  Every word in
// command position is looked up, so the length and the first character
// decide before any comparison of the rest.
reserved_word
reserved_word_of (const char *w, size_t n)
{
  auto is = [w] (const auto &r) { return spelled (w, r); };
  switch (n)
    {
    case 1:
      return w[0] == '{'   ? reserved_word::open_brace
             : w[0] == '}' ? reserved_word::close_brace
             : w[0] == '!' ? reserved_word::bang
                           : reserved_word::none;
    case 2:
      switch (w[0])
        {
        case 'i':
          return w[1] == 'f'   ? reserved_word::if_word
                 : w[1] == 'n' ? reserved_word::in_word
                               : reserved_word::none;
        case 'f':
          return w[1] == 'i' ? reserved_word::fi_word : reserved_word::none;
        case 'd':
          return w[1] == 'o' ? reserved_word::do_word : reserved_word::none;
        case '[':
          return w[1] == '[' ? reserved_word::open_test : reserved_word::none;
        case ']':
          return w[1] == ']' ? reserved_word::close_test : reserved_word::none;
        }
      return reserved_word::none;
    case 3:
      return w[0] == 'f' && is ("for") ? reserved_word::for_word
                                       : reserved_word::none;
    case 4:
      switch (w[0])
        {
        case 't':
          return is ("then")   ? reserved_word::then_word
                 : is ("time") ? reserved_word::time_word
                               : reserved_word::none;
        case 'e':
          return is ("else")   ? reserved_word::else_word
                 : is ("elif") ? reserved_word::elif_word
                 : is ("esac") ? reserved_word::esac_word
                               : reserved_word::none;
        case 'c':
          return is ("case") ? reserved_word::case_word : reserved_word::none;
        case 'd':
          return is ("done") ? reserved_word::done_word : reserved_word::none;
        }
      return reserved_word::none;
    case 5:
      return w[0] == 'w' && is ("while")   ? reserved_word::while_word
             : w[0] == 'u' && is ("until") ? reserved_word::until_word
                                           : reserved_word::none;
    case 6:
      return w[0] == 's' && is ("select") ? reserved_word::select_word
                                          : reserved_word::none;
    case 8:
      return w[0] == 'f' && is ("function") ? reserved_word::function_word
                                            : reserved_word::none;
    }
  return reserved_word::none;
}

reserved_word
reserved_word_of (const std::string &w)
{
  return reserved_word_of (w.data (), w.size ());
}

// Those that end a list inside a compound command.
bool
ends_a_list (reserved_word r)
{
  switch (r)
    {
    case reserved_word::then_word:
    case reserved_word::else_word:
    case reserved_word::elif_word:
    case reserved_word::fi_word:
    case reserved_word::do_word:
    case reserved_word::done_word:
    case reserved_word::esac_word:
    case reserved_word::close_brace:
      return true;
    default:
      return false;
    }
}

struct token
{
  token () = default;
  explicit token (std::pmr::memory_resource *memory) : value (memory) {}

  token_kind kind = token_kind::end;
  size_t start = 0; // offset in the buffer; the token's text is up to END
  size_t end = 0;
  word value;         // a word
  bool plain = false; // a word without quotes or expansions: may be reserved
  // A plain word of one piece as a reserved word.
  reserved_word reserved = reserved_word::none;
  // A redirection's operator (its target is the next token).
  redirection_op redirect_op = redirection_op::input;
  int redirect_fd = 0;
  bool input_dup = false;
  bool strip_tabs = false;
};

// What the lexer needs to know of a character, looked up rather than
// tested against lists: it asks for every character of the input.
enum : unsigned char
{
  ends_a_word = 1,     // a blank, a newline, the end, an operator's start
  special_in_word = 2, // a quote, a backslash or an expansion's start
  may_be_longer = 4,   // an operator's start that may have more after it
  starts_a_name = 8,   // a letter or '_'
  digit = 16,
  starts_reserved = 32 // the first character of a reserved word
};

struct char_classes
{
  unsigned char of[256];
};

constexpr char_classes
make_char_classes ()
{
  char_classes t{};
  for (unsigned char c : { ' ', '\t', '\n', '\0', '|', '&', ';', '<', '>', '(',
                           ')' })
    t.of[c] |= ends_a_word;
  for (unsigned char c : { '\\', '\'', '"', '$', '`' })
    t.of[c] |= special_in_word;
  for (unsigned char c : { '|', '&', ';', '<', '>' })
    t.of[c] |= may_be_longer;
  for (int c = 0; c < 256; c++)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
      t.of[c] |= starts_a_name;
  for (int c = '0'; c <= '9'; c++)
    t.of[c] |= digit;
  for (unsigned char c : { '{', '}', '!', '[', ']', 'i', 'f', 'd', 't', 'e',
                           'c', 'w', 'u', 's' })
    t.of[c] |= starts_reserved;
  return t;
}

constexpr char_classes char_class = make_char_classes ();

bool
ends_word (char c)
{
  return (char_class.of[(unsigned char)c] & ends_a_word) != 0;
}

// A character that a word takes as it stands: no end of the word, no
// quote, no expansion.
bool
ordinary_in_word (char c)
{
  return (char_class.of[(unsigned char)c] & (ends_a_word | special_in_word))
         == 0;
}

bool
is_name_start (char c)
{
  return (char_class.of[(unsigned char)c] & starts_a_name) != 0;
}

bool
is_name_char (char c)
{
  return (char_class.of[(unsigned char)c] & (starts_a_name | digit)) != 0;
}

// TEXT when it is short plain text, else INSTEAD: messages are one line.
std::string
shown_or (const std::string &text, const char *instead)
{
  bool printable = text.size () <= 40;
  for (unsigned char ch : text)
    printable = printable && ch >= 0x20 && ch != 0x7f;
  return printable ? text : instead;
}

bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}

bool
is_special_parameter (char c)
{
  return c != '\0' && strchr ("?$!#@*-", c) != nullptr;
}

using string_reader = text_reader;

// Whether the line TEXT[START, END) ends in a backslash that escapes its
// newline: the last of an odd number of them.
bool
ends_in_continuation (const std::string &text, size_t start, size_t end)
{
  size_t backslashes = 0;
  while (end > start && text[end - 1] == '\\')
    {
      backslashes++;
      end--;
    }
  return backslashes % 2 == 1;
}

// Whether TEXT holds any of the characters of SET: a search of the whole
// text for each, where find_first_of would look each character up in SET.
bool
has_any_of (const std::string &text, const char *set)
{
  for (const char *c = set; *c != '\0'; c++)
    if (memchr (text.data (), *c, text.size ()) != nullptr)
      return true;
  return false;
}

// A command's memory: a bump allocator over blocks of its own, which
// frees nothing until the whole command goes.  Each block starts with its
// header, so that a leak checker sees every block from the list.
class tree_memory final : public std::pmr::memory_resource
{
public:
  tree_memory () { restart (); }
  ~tree_memory () override { free_blocks (first_); }
  tree_memory (const tree_memory &) = delete;
  tree_memory &operator= (const tree_memory &) = delete;

  // All of it free again for the next command, but for what lies before
  // KEEP (a place position () gave while nothing was beyond the inline
  // part).  The blocks are kept for it, up to a bound, so that one huge
  // command does not pin its memory.
  void release (char *keep = nullptr)
  {
    size_t kept = 0;
    block **link = &first_;
    while (*link != nullptr && kept + (*link)->size <= kept_memory)
      {
        kept += (*link)->size;
        link = &(*link)->next;
      }
    free_blocks (*link);
    *link = nullptr;
    restart ();
    if (keep != nullptr)
      next_ = keep;
  }

  // Where the next allocation would start, when it is in the inline part;
  // null otherwise.
  char *position () const { return current_ == nullptr ? next_ : nullptr; }

private:
  // A line of several words fits in the part that comes with the arena,
  // after the skeleton (some 600 bytes), at some 120 bytes a word.
  static const size_t inline_size = 2048;
  static const size_t first_block_size = 4096;
  static const size_t kept_memory = 64 * 1024;

  struct alignas (std::max_align_t) block
  {
    block *next;
    size_t size; // of the room after the header
  };

  static char *room_of (block *b) { return reinterpret_cast<char *> (b + 1); }

  static void free_blocks (block *b)
  {
    while (b != nullptr)
      {
        block *next = b->next;
        ::operator delete (b);
        b = next;
      }
  }

  void restart ()
  {
    current_ = nullptr;
    next_ = inline_;
    end_ = inline_ + sizeof inline_;
  }

  void *do_allocate (size_t bytes, size_t alignment) override
  {
    // Every vector of the tree comes here: what fits where the last one
    // ended is kept apart from the finding of a block, so that the common
    // case needs no registers saved.
    uintptr_t at = ((uintptr_t)next_ + alignment - 1)
                   & ~(uintptr_t)(alignment - 1);
    if (__builtin_expect (at + bytes <= (uintptr_t)end_, 1))
      {
        next_ = reinterpret_cast<char *> (at + bytes);
        return reinterpret_cast<void *> (at);
      }
    return allocate_in_next_block (bytes, alignment);
  }
  __attribute__ ((noinline)) void *allocate_in_next_block (size_t bytes,
                                                            size_t alignment)
  {
    for (;;)
      {
        block **link = current_ == nullptr ? &first_ : &current_->next;
        if (*link == nullptr || (*link)->size < bytes + alignment)
          {
            // Each new block twice the one before: a large command takes
            // few of them.
            size_t size = current_ == nullptr ? first_block_size
                                              : 2 * current_->size;
            if (size < bytes + alignment)
              size = bytes + alignment;
            block *b = static_cast<block *> (::operator new (sizeof (block)
                                                             + size));
            b->next = *link;
            b->size = size;
            *link = b;
          }
        current_ = *link;
        next_ = room_of (current_);
        end_ = next_ + current_->size;
        uintptr_t at = ((uintptr_t)next_ + alignment - 1)
                       & ~(uintptr_t)(alignment - 1);
        if (at + bytes <= (uintptr_t)end_)
          {
            next_ = reinterpret_cast<char *> (at + bytes);
            return reinterpret_cast<void *> (at);
          }
      }
  }
  void do_deallocate (void *, size_t, size_t) override {}
  bool do_is_equal (const std::pmr::memory_resource &other) const
      noexcept override
  {
    return this == &other;
  }

  alignas (std::max_align_t) char inline_[inline_size];
  block *first_ = nullptr;   // the blocks beyond inline_, in order of use
  block *current_ = nullptr; // the one next_ is in; null: inline_
  char *next_;
  char *end_;
};

// The new last element of V, made in place from ARGS.  An empty vector
// is given room for the one first: growing it from nothing takes the
// general path of a reallocation, dearer than the element itself, and
// most parts of a line's tree have one element.
template <typename T, typename... Args>
T &
append_in_place (tree_vector<T> *v, Args &&...args)
{
  if (v->capacity () == 0)
    v->reserve (1);
  return v->emplace_back (std::forward<Args> (args)...);
}

// The part N of *V to parse into: the one the skeleton has ready, or a
// new last one.
template <typename T>
T &
next_part (tree_vector<T> *v, size_t n)
{
  return n < v->size () ? (*v)[n] : append_in_place (v);
}

// V without its elements and its memory.
template <typename T>
void
drop_storage (tree_vector<T> *v)
{
  tree_vector<T> (v->get_allocator ()).swap (*v);
}

// The memory of one command's tree.
struct tree_arena
{
  tree_memory memory;
};

// The arena of the command being parsed, while one is: the parser's own
// hold on it, which lasts the parse.  A parser started inside another
// one's parse (for a substitution's text) puts its tree there too, since
// its tree becomes part of the outer one.
const std::shared_ptr<tree_arena> *parsing_arena = nullptr;

// While a command is parsed its arena is the default memory of every
// tree_vector made, wherever it is made: the parser's functions need not
// hand it down, and a vector copied or made outside any parse is on the
// heap as before.
class parsing_in
{
public:
  explicit parsing_in (const std::shared_ptr<tree_arena> &arena)
      : outer_arena_ (parsing_arena),
        outer_memory_ (std::pmr::set_default_resource (&arena->memory))
  {
    parsing_arena = &arena;
  }
  ~parsing_in ()
  {
    std::pmr::set_default_resource (outer_memory_);
    parsing_arena = outer_arena_;
  }
  parsing_in (const parsing_in &) = delete;
  parsing_in &operator= (const parsing_in &) = delete;

private:
  const std::shared_ptr<tree_arena> *outer_arena_;
  std::pmr::memory_resource *outer_memory_;
};

// A new part of the tree that the tree hands out by shared_ptr (a
// compound command, a function's body, a here-document, a substitution's
// commands): it keeps the arena it is parsed into for as long as it lives,
// which may be long after its line (a function's body).
template <typename T>
std::shared_ptr<T>
kept_part ()
{
  struct holder
  {
    std::shared_ptr<const void> arena; // first, so that it outlives the part
    T part;
  };
  auto h = std::make_shared<holder> ();
  h->arena = *parsing_arena;
  return std::shared_ptr<T> (h, &h->part);
}

struct pending_here_doc
{
  int depth; // of command substitution it was written at
  std::shared_ptr<word> body;
  bool literal;
  bool strip_tabs;
  std::string delimiter;
  int line;
};

} // namespace

void split_tilde (word *w, size_t i, bool stop_at_colon);

// Whether W's piece I is literal text that starts with an unquoted ~: the
// question split_tilde asks first, of nearly every word, answered where
// it is asked.
inline bool
starts_with_tilde (const word &w, size_t i)
{
  return i < w.size () && w[i].kind == word_piece::literal && !w[i].quoted
         && !w[i].text.empty () && w[i].text[0] == '~';
}

// The words a simple command has room for from its first: most have no
// more.
const size_t words_at_once = 8;

// The deepest $((...)) inside $((...)) read; no script comes near it.
const int max_arithmetic_nesting = 64;

class command_parser::impl
{
public:
  impl (line_reader *reader, int first_line)
      : reader_ (reader), base_line_ (first_line)
  {
  }

  parse_status next_command (command_list *out, std::string *error);
  // All commands up to the end of input.
  parse_status parse_all (command_list *out, std::string *error);

  // The arena of the last command read; first, so that what is below and
  // may hold its memory (tok_) goes before it.
  std::shared_ptr<tree_arena> arena_;
  // Most commands of a script are one simple command, so the top of each
  // command's tree (an and-or list of a pipeline of a command, room for
  // its words) is made before it is parsed, at the start of the arena,
  // where the arena's release leaves it: when the caller hands the tree
  // back with nothing else holding the arena, the next command is parsed
  // into the same parts, emptied, rather than into new ones.  What the
  // parts' vectors held when made, to know them again; END: where they
  // end in the arena, null when there are none.
  struct skeleton
  {
    const void *connectors;
    const void *pipelines;
    const void *commands;
    const void *assignments;
    const void *words;
    char *end;
  };
  skeleton skeleton_{};
  line_reader *reader_;
  std::string buf_;
  size_t i_ = 0;
  // $(( inside $(( this parser is for: each level parses a copy of the
  // text inside it, so the nesting is bounded before the copies add up.
  int arithmetic_depth_ = 0;
  int base_line_;          // the line that buf_ starts on
  size_t line_cache_pos_ = 0; // line_of's last answer, to go on from
  int line_cache_line_ = 0;
  bool eof_ = false;
  bool continued_ = false; // a line was read for the current command
  bool incomplete_at_end_ = false;
  bool hit_end_ = false; // a construct wanted more input than there was
  // Line continuations are taken out of buf_ as the lexer first looks at
  // them, so that every reader sees the text joined. Up to JOINED_TO_ the
  // text is settled; past it a backslash-newline is still to be removed
  // unless a reader that keeps the text as written (LITERAL_) is at it.
  size_t joined_to_ = 0;
  int literal_ = 0;
  // Where each removed newline stood (before the character now there), so
  // that line numbers still count it.
  std::vector<size_t> joined_lines_;
  parse_status status_ = parse_status::ok;
  std::string error_;
  int error_line_ = 0;
  // The last command's text is buf_ up to here, until the next is read.
  size_t command_end_ = 0;
  size_t command_start_ = 0;
  token tok_;
  std::vector<pending_here_doc> here_docs_;
  // Command substitutions open around the lexer: a here-document's body
  // follows a newline at the depth its operator was written at.
  int substitution_depth_ = 0;
  alias_lookup aliases_ = nullptr;
  void *alias_data_ = nullptr;
  // Aliases being expanded, each until the input passes where its text
  // ends, so that an alias does not expand inside itself.
  struct active_alias
  {
    std::string name;
    size_t end;
  };
  std::vector<active_alias> active_aliases_;
  // Where the text of an alias that ended in a blank ends: the word that
  // starts there is looked up too.
  size_t alias_blank_end_ = std::string::npos;

  // ---- Input ---------------------------------------------------------------
  bool ensure (size_t p)
  {
    while (p >= buf_.size ())
      {
        if (eof_)
          return false;
        if (!reader_->next_line (&buf_, continued_))
          {
            eof_ = true;
            return false;
          }
        continued_ = true;
      }
    return true;
  }
  // The character at P, or '\0' past the end of input (the reader drops
  // NUL bytes, so none is input).
  __attribute__ ((always_inline)) char at (size_t p)
  {
    // The lexer asks for every character: the common case, a character
    // already read, is kept apart from the reading so that it is inlined.
    if (__builtin_expect (p < joined_to_, 1))
      return buf_[p];
    return at_unsettled (p);
  }
  __attribute__ ((noinline)) char at_unsettled (size_t p)
  {
    while (joined_to_ <= p)
      if (!settle_next ())
        {
          hit_end_ = true;
          return '\0';
        }
    return buf_[p];
  }
  // Settles the character at JOINED_TO_: removes the continuations that
  // start there, and takes a backslash together with the character it
  // quotes, so that an escaped backslash never starts one. False at the
  // end of input.
  bool settle_next ()
  {
    size_t q = joined_to_;
    if (!ensure (q))
      return false;
    if (literal_ > 0 || buf_[q] != '\\')
      {
        // Only a backslash needs a look, and only when a reader comes to
        // it: what is before the next one is settled as it stands.
        const char *data = buf_.data ();
        const void *backslash
            = memchr (data + q + 1, '\\', buf_.size () - q - 1);
        joined_to_ = backslash == nullptr
                         ? buf_.size ()
                         : (size_t)((const char *)backslash - data);
        return true;
      }
    if (!ensure (q + 1))
      {
        joined_to_++;
        return true;
      }
    if (buf_[q + 1] == '\n')
      {
        buf_.erase (q, 2);
        joined_lines_.insert (std::upper_bound (joined_lines_.begin (),
                                                joined_lines_.end (), q),
                              q);
        if (q < line_cache_pos_)
          {
            line_cache_pos_ = 0;
            line_cache_line_ = 0;
          }
        return true;
      }
    joined_to_ += 2;
    return true;
  }
  // For the life of one: the text is read as written (single quotes, a
  // comment, a here-document's lines).
  struct literal_text
  {
    explicit literal_text (impl *parser) : parser_ (parser)
    {
      parser_->literal_++;
    }
    ~literal_text () { parser_->literal_--; }
    literal_text (const literal_text &) = delete;
    literal_text &operator= (const literal_text &) = delete;
    impl *parser_;
  };
  // Where the line that P is on ends: at its newline, or at the end of
  // the input (where at () is '\0').
  size_t end_of_line (size_t p)
  {
    while (at (p) != '\0')
      {
        const void *newline = memchr (buf_.data () + p, '\n', buf_.size () - p);
        if (newline != nullptr)
          return (size_t)((const char *)newline - buf_.data ());
        p = buf_.size ();
      }
    return p;
  }
  int line_of (size_t p)
  {
    // Asked again where it was last asked: a pipeline's line, then its
    // first command's.
    if (p == line_cache_pos_ && joined_lines_.empty ())
      return base_line_ + line_cache_line_;
    return line_counted_to (p);
  }
  // The rest of line_of, apart so that the answer from the cache costs no
  // call where it is asked.
  __attribute__ ((noinline)) int line_counted_to (size_t p)
  {
    if (p < line_cache_pos_)
      {
        line_cache_pos_ = 0;
        line_cache_line_ = 0;
      }
    const char *data = buf_.data ();
    size_t stop = std::min (p, buf_.size ());
    for (size_t k = line_cache_pos_; k < stop; k++)
      if (data[k] == '\n')
        line_cache_line_++;
    line_cache_pos_ = p;
    if (joined_lines_.empty ())
      return base_line_ + line_cache_line_;
    // The newlines removed before P: each removal was at or before
    // JOINED_TO_, so the list is in order.
    size_t removed = (size_t)(std::upper_bound (joined_lines_.begin (),
                                                joined_lines_.end (), p)
                              - joined_lines_.begin ());
    return base_line_ + line_cache_line_ + (int)removed;
  }

  // ---- Errors --------------------------------------------------------------
  // AT: where the error is, for its line number (npos: where the input
  // stands).
  bool fail (const std::string &what, bool at_eof = false,
             size_t at = std::string::npos)
  {
    if (status_ == parse_status::ok)
      {
        status_ = at_eof && incomplete_at_end_ ? parse_status::incomplete
                                               : parse_status::error;
        error_ = what;
        if (at == std::string::npos)
          at = i_;
        error_line_ = line_of (at < buf_.size () ? at : buf_.size ());
      }
    return false;
  }
  bool fail_eof (const std::string &what, size_t at = std::string::npos)
  {
    return fail (what, true, at);
  }
  // A quote or ${ opened at AT was never closed: bash names the line it
  // was opened on.
  bool unclosed (const char *quote, size_t at)
  {
    return fail_eof (std::string ("unexpected EOF while looking for matching `")
                         + quote + "'",
                     at);
  }
  bool unexpected ()
  {
    if (tok_.kind == token_kind::end)
      return fail_eof ("syntax error: unexpected end of file");
    std::string shown = spelling_of (tok_);
    // The message is one line of plain text.
    bool printable = shown.size () <= 40;
    for (unsigned char ch : shown)
      printable = printable && ch >= 0x20 && ch != 0x7f;
    if (!printable)
      shown = shown.size () > 0 && (unsigned char)shown[0] >= 0x20
                      && shown[0] != 0x7f
                  ? shown.substr (0, 1) + "..."
                  : "...";
    return fail ("syntax error near unexpected token `" + shown + "'", false,
                 tok_.start);
  }
  bool too_deep ()
  {
    if (!stack_exhausted ())
      return false;
    fail ("syntax error: commands nested too deeply");
    return true;
  }

  // ---- Words ---------------------------------------------------------------
  static void add_text (word *w, char c, bool quoted)
  {
    // An empty quoted piece is kept apart: it marks a word that exists even
    // when everything else in it expands to nothing.
    if (w->empty () || w->back ().kind != word_piece::literal
        || w->back ().quoted != quoted || (quoted && w->back ().text.empty ()))
      w->emplace_back (word_piece::literal, &c, 1, quoted);
    else
      w->back ().text += c;
  }
  // N characters at once, each as add_text would add it with QUOTED.
  static void add_run (word *w, const char *chars, size_t n, bool quoted)
  {
    if (n == 0)
      return;
    add_text (w, chars[0], quoted);
    w->back ().text.append (chars + 1, n - 1);
  }
  static void add_unquoted_run (word *w, const char *chars, size_t n)
  {
    if (w->empty () || w->back ().kind != word_piece::literal
        || w->back ().quoted)
      append_in_place (w, word_piece::literal, chars, n, false);
    else
      w->back ().text.append (chars, n);
  }
  bool skip_continuations ()
  {
    bool skipped = false;
    while (at (i_) == '\\' && at (i_ + 1) == '\n')
      {
        i_ += 2;
        skipped = true;
      }
    return skipped;
  }
  bool read_single_quotes (word *w);
  bool read_double_quotes (word *w);
  bool read_dollar (word *w, bool quoted);
  bool read_dollar_single (word *w);
  bool read_braced_parameter (word *w, bool quoted);
  bool read_parameter_arg (word *w, const char *stops, bool quoted);
  bool read_command_substitution (word *w, bool quoted);
  bool read_backquotes (word *w, bool quoted);
  bool read_arithmetic (word *w, bool quoted, size_t close);
  size_t arithmetic_close (size_t from);
  bool read_free_text (word *w, bool here_doc);
  bool read_word (token *t);
  bool read_operator (token *t, int fd);
  bool lex (token *t);
  // The bodies due at this newline; ALL: every one still pending (the
  // input ended).
  bool read_here_doc_bodies (bool all = false);
  bool parse_sub_text (const std::string &text, int line, command_list *out);

  // ---- The grammar ---------------------------------------------------------
  // The next token, read into tok_ in place: the pieces of its word go
  // into memory of the arena that tok_ was made with, from where the
  // tree takes them as they are.
  bool advance () { return lex (&tok_); }
  // The arena the next command is parsed into: the outer parse's, inside
  // one; this parser's last one again when nothing of its tree is left
  // (KEEP_SKELETON: but the skeleton at its start, used again); otherwise
  // a new one.  tok_ is made again in it.
  void take_arena (bool keep_skeleton)
  {
    // tok_'s pieces go first: they may be in the memory released below.
    here_docs_.clear ();
    if (parsing_arena == nullptr
        && (keep_skeleton || (arena_ != nullptr && arena_.use_count () == 1)))
      {
        // The same arena again, so tok_ stays made in it, only emptied.
        tok_.value.clear ();
        if (tok_.value.capacity () != 0)
          drop_storage (&tok_.value);
        tok_.kind = token_kind::end;
        tok_.start = tok_.end = 0;
        arena_->memory.release (keep_skeleton ? skeleton_.end : nullptr);
        return;
      }
    tok_.~token ();
    if (parsing_arena != nullptr)
      arena_ = *parsing_arena;
    else
      arena_ = std::make_shared<tree_arena> ();
    ::new (&tok_) token (&arena_->memory);
  }
  bool skeleton_kept (const command_list &out) const;
  void make_skeleton (command_list *out);
  // The token's text as typed, or what an error message calls it.
  std::string spelling_of (const token &t) const
  {
    if (t.kind == token_kind::end)
      return "end of file";
    if (t.kind == token_kind::newline)
      return "newline";
    return buf_.substr (t.start, t.end - t.start);
  }
  bool is_word (reserved_word reserved) const
  {
    return tok_.kind == token_kind::word && tok_.reserved == reserved;
  }
  bool at_list_end () const
  {
    if (tok_.kind == token_kind::end || tok_.kind == token_kind::rparen
        || tok_.kind == token_kind::case_stop
        || tok_.kind == token_kind::case_fall
        || tok_.kind == token_kind::case_next)
      return true;
    return tok_.kind == token_kind::word && ends_a_list (tok_.reserved);
  }
  bool skip_newlines ()
  {
    while (tok_.kind == token_kind::newline)
      if (!advance ())
        return false;
    return true;
  }
  bool expect (reserved_word reserved)
  {
    if (!is_word (reserved))
      return unexpected ();
    return advance ();
  }
  // Whether the current token starts a compound command: a function's
  // body must be one.
  bool starts_compound () const
  {
    if (tok_.kind == token_kind::lparen)
      return true;
    if (tok_.kind != token_kind::word)
      return false;
    switch (tok_.reserved)
      {
      case reserved_word::open_brace:
      case reserved_word::if_word:
      case reserved_word::while_word:
      case reserved_word::until_word:
      case reserved_word::for_word:
      case reserved_word::case_word:
        return true;
      default:
        return false;
      }
  }
  // The current token replaced by its alias's text while it is an alias's
  // name in command position.
  bool expand_alias () { return aliases_ == nullptr || expand_aliases (); }
  bool expand_aliases ();
  bool parse_compound_list (command_list *out, bool may_be_empty = false);
  bool parse_and_or (and_or *out);
  bool parse_pipeline (pipeline *out);
  bool parse_command (command *out);
  bool parse_simple (command *out);
  // A simple command, or a function's definition when its one plain
  // word is followed by ().
  bool parse_simple_or_function (command *out);
  bool parse_redirection (tree_vector<redirection> *out);
  bool parse_redirections_after (command *out);
  bool parse_brace (command *out);
  bool parse_subshell (command *out);
  bool parse_if (command *out);
  bool parse_loop (command *out, command::kind_t kind);
  bool parse_for (command *out);
  bool parse_case (command *out);
  bool parse_function (command *out, std::string name);
  bool parse_function_keyword (command *out);
  // The text from START to END, without the blanks and newlines it ends
  // in, added to *TO.
  void text_between (size_t start, size_t end, std::string *to) const
  {
    while (end > start
           && (is_blank (buf_[end - 1]) || buf_[end - 1] == '\n'))
      end--;
    to->append (buf_, start, end - start);
  }
};

// ---- The lexer ----------------------------------------------------------------

bool
command_parser::impl::read_single_quotes (word *w)
{
  literal_text as_written (this);
  size_t j = i_ + 1;
  while (at (j) != '\'')
    {
      if (at (j) == '\0')
        return unclosed ("'", i_);
      j++;
    }
  // '' is an empty word of its own, so it needs a piece.
  w->emplace_back (word_piece::literal, buf_.data () + i_ + 1,
                   j - i_ - 1, true);
  i_ = j + 1;
  return true;
}

bool
command_parser::impl::read_double_quotes (word *w)
{
  size_t pieces_before = w->size ();
  size_t chars_before = w->empty () ? 0 : w->back ().text.size ();
  size_t opened = i_;
  i_++;
  for (;;)
    {
      char c = at (i_);
      if (c == '\0')
        return unclosed ("\"", opened);
      if (c == '"')
        {
          // "" is an empty word of its own, so it needs a piece; "$@" of
          // no parameters is no word at all.
          if (w->size () == pieces_before
              && (w->empty () || w->back ().text.size () == chars_before
                  || !w->back ().quoted))
            w->emplace_back (word_piece::literal, std::string (), true);
          i_++;
          return true;
        }
      if (c == '\\')
        {
          char d = at (i_ + 1);
          if (d != '\0' && strchr ("$`\"\\\n", d) != nullptr)
            {
              if (d != '\n')
                add_text (w, d, true);
              i_ += 2;
              continue;
            }
          add_text (w, '\\', true);
          i_++;
          continue;
        }
      if (c == '$')
        {
          if (!read_dollar (w, true))
            return false;
          continue;
        }
      if (c == '`')
        {
          if (!read_backquotes (w, true))
            return false;
          continue;
        }
      add_text (w, c, true);
      i_++;
    }
}

// $'...': the C escapes, as one quoted literal.
bool
command_parser::impl::read_dollar_single (word *w)
{
  // The body ends at the first ' that no backslash escapes; its escapes
  // are its own, a backslash-newline among them.
  literal_text as_written (this);
  size_t j = i_ + 2;
  for (;;)
    {
      char c = at (j);
      if (c == '\0')
        return unclosed ("'", i_);
      if (c == '\'')
        break;
      if (c == '\\')
        {
          if (at (j + 1) == '\0')
            return fail_eof ("unexpected EOF while looking for matching `''");
          j++;
        }
      j++;
    }
  w->emplace_back (word_piece::literal,
                   dollar_quote_decode (buf_.substr (i_ + 2, j - i_ - 2)),
                   true);
  i_ = j + 1;
  return true;
}

// Up to an unquoted character of STOPS (not consumed) or the closing '}'.
bool
command_parser::impl::read_parameter_arg (word *w, const char *stops, bool quoted)
{
  for (;;)
    {
      char c = at (i_);
      if (c == '\0')
        return fail_eof ("unexpected EOF while looking for matching `}'");
      if (c == '}' || strchr (stops, c) != nullptr)
        return true;
      if (c == '\\')
        {
          char d = at (i_ + 1);
          if (d == '\n')
            {
              i_ += 2;
              continue;
            }
          if (d == '\0')
            return fail_eof ("unexpected EOF while looking for matching `}'");
          if (quoted && strchr ("$`\"\\}", d) == nullptr
              && strchr (stops, d) == nullptr)
            {
              add_text (w, '\\', true);
              i_++;
              continue;
            }
          add_text (w, d, true);
          i_ += 2;
          continue;
        }
      if (c == '\'' && !quoted)
        {
          if (!read_single_quotes (w))
            return false;
          continue;
        }
      if (c == '"')
        {
          if (!read_double_quotes (w))
            return false;
          continue;
        }
      if (c == '$')
        {
          if (!read_dollar (w, quoted))
            return false;
          continue;
        }
      if (c == '`')
        {
          if (!read_backquotes (w, quoted))
            return false;
          continue;
        }
      add_text (w, c, quoted);
      i_++;
    }
}

bool
command_parser::impl::read_braced_parameter (word *w, bool quoted)
{
  if (too_deep ())
    return false;
  // buf_[i_] is '$', then '{'.
  size_t opened = i_;
  i_ += 2;
  word_piece p{ word_piece::parameter, std::string (), quoted };
  // What is no parameter expansion is named whole, up to its '}'.
  auto bad = [&] () {
    size_t k = i_;
    while (at (k) != '}')
      {
        if (at (k) == '\0')
          return unclosed ("}", opened);
        k++;
      }
    return fail (shown_or (buf_.substr (opened, k - opened + 1), "${...}")
                     + ": bad substitution",
                 false, opened);
  };
  auto read_name = [&] (size_t from) -> size_t {
    // The name's end, or FROM when none starts there.
    char c = at (from);
    size_t k = from;
    if (is_name_start (c))
      {
        while (is_name_char (at (k)))
          k++;
      }
    else if (is_digit (c))
      {
        while (is_digit (at (k)))
          k++;
      }
    else if (is_special_parameter (c))
      k++;
    return k;
  };
  if (at (i_) == '#' && at (i_ + 1) != '}')
    {
      size_t k = read_name (i_ + 1);
      if (k > i_ + 1 && at (k) == '}')
        {
          p.op = parameter_op::length;
          p.text = buf_.substr (i_ + 1, k - i_ - 1);
          i_ = k + 1;
          w->push_back (std::move (p));
          return true;
        }
    }
  size_t k = read_name (i_);
  if (k == i_)
    {
      return bad ();
    }
  p.text = buf_.substr (i_, k - i_);
  i_ = k;
  char c = at (i_);
  if (c == '}')
    {
      i_++;
      w->push_back (std::move (p));
      return true;
    }
  if (c == ':' && strchr ("-=?+", at (i_ + 1)) == nullptr)
    {
      p.op = parameter_op::substring;
      i_++;
      // ${x: -1} is an offset from the end, ${x:-1} a default.
      while (is_blank (at (i_)))
        i_++;
      p.args.emplace_back ();
      if (!read_parameter_arg (&p.args.back (), ":", quoted))
        return false;
      if (at (i_) == ':')
        {
          i_++;
          p.args.emplace_back ();
          if (!read_parameter_arg (&p.args.back (), "", quoted))
            return false;
        }
    }
  else if (c == '/')
    {
      char d = at (i_ + 1);
      p.op = d == '/'   ? parameter_op::replace_all
             : d == '#' ? parameter_op::replace_prefix
             : d == '%' ? parameter_op::replace_suffix
                        : parameter_op::replace_first;
      i_ += p.op == parameter_op::replace_first ? 1 : 2;
      // Double quotes around the whole quote neither the pattern nor the
      // replacement's &: only quotes inside them do ("${x%.*}").
      p.args.emplace_back ();
      if (!read_parameter_arg (&p.args.back (), "/", false))
        return false;
      if (at (i_) == '/')
        {
          i_++;
          p.args.emplace_back ();
          if (!read_parameter_arg (&p.args.back (), "", false))
            return false;
        }
    }
  else
    {
      if (c == ':')
        {
          p.colon = true;
          i_++;
          c = at (i_);
        }
      char d = at (i_ + 1);
      size_t length = 1;
      switch (c)
        {
        case '-': p.op = parameter_op::use_default; break;
        case '=': p.op = parameter_op::assign_default; break;
        case '?': p.op = parameter_op::error_if_unset; break;
        case '+': p.op = parameter_op::use_alternative; break;
        case '%':
          p.op = d == '%' ? parameter_op::remove_large_suffix
                          : parameter_op::remove_small_suffix;
          length = d == '%' ? 2 : 1;
          break;
        case '#':
          p.op = d == '#' ? parameter_op::remove_large_prefix
                          : parameter_op::remove_small_prefix;
          length = d == '#' ? 2 : 1;
          break;
        default:
          return bad ();
        }
      if (p.colon && length == 1 && (c == '%' || c == '#'))
        return bad ();
      i_ += length;
      bool pattern = c == '%' || c == '#';
      p.args.emplace_back ();
      if (!read_parameter_arg (&p.args.back (), "", quoted && !pattern))
        return false;
      // The word that may stand for the value starts with a prefix of its
      // own (${u:-~}), but not inside double quotes.
      if (!pattern && !quoted)
        split_tilde (&p.args.back (), 0, false);
    }
  // read_parameter_arg stops only at '}' here.
  i_++;
  w->push_back (std::move (p));
  return true;
}

// The offset of the "))" that closes a $(( opened before FROM, or npos when
// the parentheses close otherwise: then it was a command substitution
// that starts with a subshell.
size_t
command_parser::impl::arithmetic_close (size_t from)
{
  int depth = 0;
  for (size_t p = from;; p++)
    {
      char c = at (p);
      if (c == '\0')
        return std::string::npos;
      if (c == '(')
        depth++;
      else if (c == ')')
        {
          if (depth == 0)
            return at (p + 1) == ')' ? p : std::string::npos;
          depth--;
        }
      else if (c == '\\')
        p++;
      else if (c == '"')
        {
          for (p++; at (p) != '"'; p++)
            if (at (p) == '\0')
              return std::string::npos;
            else if (at (p) == '\\')
              p++;
        }
      else if (c == '\'')
        {
          // What turns out to be a substitution is read again: a quoted
          // backslash-newline must still be there, as written.
          literal_text as_written (this);
          for (p++; at (p) != '\''; p++)
            if (at (p) == '\0')
              return std::string::npos;
        }
    }
}

bool
command_parser::impl::parse_sub_text (const std::string &text, int line,
                                      command_list *out)
{
  string_reader reader (text);
  impl sub (&reader, line);
  sub.aliases_ = aliases_;
  sub.alias_data_ = alias_data_;
  std::string error;
  if (sub.parse_all (out, &error) != parse_status::ok)
    return fail (error);
  return true;
}

bool
command_parser::impl::read_arithmetic (word *w, bool quoted, size_t close)
{
  if (arithmetic_depth_ >= max_arithmetic_nesting)
    return fail ("syntax error: arithmetic nested too deeply");
  if (too_deep ())
    return false;
  std::string text = buf_.substr (i_ + 3, close - i_ - 3);
  string_reader reader (text);
  impl sub (&reader, line_of (i_));
  sub.arithmetic_depth_ = arithmetic_depth_ + 1;
  word_piece p{ word_piece::arithmetic, text, quoted };
  p.args.emplace_back ();
  if (!sub.read_free_text (&p.args.back (), false))
    {
      fail (sub.error_);
      return false;
    }
  w->push_back (std::move (p));
  i_ = close + 2;
  return true;
}

bool
command_parser::impl::read_command_substitution (word *w, bool quoted)
{
  if (too_deep ())
    return false;
  // buf_[i_] is '$', then '('.
  i_ += 2;
  size_t start = i_;
  auto body = kept_part<command_list> ();
  // The lexer reads the commands inside into tok_, which holds the word
  // this substitution is part of (W may be its pieces): that word is kept
  // aside meanwhile.
  token outer (std::move (tok_));
  substitution_depth_++;
  bool ok = advance ()
            && (tok_.kind == token_kind::rparen
                || parse_compound_list (body.get (), true));
  substitution_depth_--;
  if (ok && tok_.kind != token_kind::rparen)
    ok = tok_.kind == token_kind::end
             ? fail_eof ("unexpected EOF while looking for matching `)'")
             : unexpected ();
  size_t close = tok_.start;
  tok_ = std::move (outer);
  if (!ok)
    return false;
  word_piece p{ word_piece::command, buf_.substr (start, close - start),
                quoted };
  p.body = std::move (body);
  w->push_back (std::move (p));
  // The lexer stands just after the ')'.
  return true;
}

bool
command_parser::impl::read_backquotes (word *w, bool quoted)
{
  if (too_deep ())
    return false;
  int line = line_of (i_);
  size_t j = i_ + 1;
  std::string text;
  for (;;)
    {
      char c = at (j);
      if (c == '\0')
        return fail_eof ("unexpected EOF while looking for matching ``'");
      if (c == '`')
        break;
      if (c == '\\')
        {
          char d = at (j + 1);
          // Inside backquotes a backslash quotes only these; inside double
          // quotes a double quote too.
          if (d == '$' || d == '`' || d == '\\' || (quoted && d == '"'))
            {
              text += d;
              j += 2;
              continue;
            }
        }
      text += c;
      j++;
    }
  i_ = j + 1;
  word_piece p{ word_piece::command, text, quoted };
  p.backquoted = true;
  auto body = kept_part<command_list> ();
  if (!parse_sub_text (text, line, body.get ()))
    return false;
  p.body = std::move (body);
  w->push_back (std::move (p));
  return true;
}

bool
command_parser::impl::read_dollar (word *w, bool quoted)
{
  // buf_[i_] is '$'.
  char c = at (i_ + 1);
  if (c == '(')
    {
      if (at (i_ + 2) == '(')
        {
          size_t close = arithmetic_close (i_ + 3);
          if (close != std::string::npos)
            return read_arithmetic (w, quoted, close);
        }
      return read_command_substitution (w, quoted);
    }
  if (c == '{')
    return read_braced_parameter (w, quoted);
  if (is_digit (c) || is_special_parameter (c))
    {
      w->emplace_back (word_piece::parameter, &c, 1, quoted);
      i_ += 2;
      return true;
    }
  if (is_name_start (c))
    {
      size_t k = i_ + 1;
      while (is_name_char (at (k)))
        k++;
      w->emplace_back (word_piece::parameter, buf_.data () + i_ + 1,
                       k - i_ - 1, quoted);
      i_ = k;
      return true;
    }
  if (c == '\'' && !quoted)
    return read_dollar_single (w);
  if (c == '"' && !quoted)
    {
      // $"..." is "..." where no message catalogue translates it.
      i_++;
      return read_double_quotes (w);
    }
  // Any other '$' is itself, as in sh.
  add_text (w, '$', quoted);
  i_++;
  return true;
}

// The rest of the input as one word: a here-document's body (HERE_DOC:
// every character quoted, a backslash quoting only $ ` \ and newline) or
// an arithmetic expression (characters as they stand, quotes removed).
bool
command_parser::impl::read_free_text (word *w, bool here_doc)
{
  for (;;)
    {
      char c = at (i_);
      if (c == '\0')
        return status_ == parse_status::ok;
      if (c == '\\')
        {
          char d = at (i_ + 1);
          if (d == '\n')
            {
              i_ += 2;
              continue;
            }
          // An expression is read as in double quotes: a backslash before
          // another character stays, for the evaluator to refuse
          // ($(( 1 \+ 2 )) is no sum).
          if (d != '\0'
              && strchr (here_doc ? "$`\\" : "$`\\\"", d) != nullptr)
            {
              add_text (w, d, true);
              i_ += 2;
              continue;
            }
          add_text (w, '\\', true);
          i_++;
          continue;
        }
      if (c == '$')
        {
          if (!read_dollar (w, here_doc))
            return false;
          continue;
        }
      if (c == '`')
        {
          if (!read_backquotes (w, here_doc))
            return false;
          continue;
        }
      if (c == '"' && !here_doc)
        {
          if (!read_double_quotes (w))
            return false;
          continue;
        }
      if (here_doc)
        {
          // Up to the next character that a body treats specially, the
          // text goes in at once: a large body is mostly such runs.
          size_t end = i_ + 1;
          while (end < buf_.size () && buf_[end] != '\\' && buf_[end] != '$'
                 && buf_[end] != '`')
            end++;
          add_run (w, buf_.data () + i_, end - i_, true);
          i_ = end;
          continue;
        }
      add_text (w, c, here_doc);
      i_++;
    }
}

bool
command_parser::impl::read_word (token *t)
{
  t->kind = token_kind::word;
  t->plain = true;
  for (;;)
    {
      char c = at (i_);
      if (c == '\\')
        {
          char d = at (i_ + 1);
          if (d == '\n')
            {
              i_ += 2;
              continue;
            }
          t->plain = false;
          if (d == '\0')
            {
              if (incomplete_at_end_)
                return fail_eof ("syntax error: unexpected end of file");
              add_text (&t->value, '\\', true);
              i_++;
              continue;
            }
          add_text (&t->value, d, true);
          i_ += 2;
          continue;
        }
      if (ends_word (c))
        break;
      bool ok = true;
      if (c == '\'')
        {
          t->plain = false;
          ok = read_single_quotes (&t->value);
        }
      else if (c == '"')
        {
          t->plain = false;
          ok = read_double_quotes (&t->value);
        }
      else if (c == '$')
        {
          t->plain = false;
          ok = read_dollar (&t->value, false);
        }
      else if (c == '`')
        {
          t->plain = false;
          ok = read_backquotes (&t->value, false);
        }
      else
        {
          // The run of ordinary characters already read goes in at once:
          // most words are nothing else, and one character at a time cost
          // a string append each.
          size_t end = i_ + 1;
          while (end < buf_.size () && ordinary_in_word (buf_[end]))
            end++;
          add_unquoted_run (&t->value, buf_.data () + i_, end - i_);
          i_ = end;
        }
      if (!ok)
        return false;
    }
  t->end = i_;
  // Only a word of one plain piece may be reserved; looked up once here,
  // as the grammar asks of many tokens whether they are.  Most arguments
  // start with a character that no reserved word does.
  if (t->plain && t->value.size () == 1
      && (char_class.of[(unsigned char)t->value[0].text[0]] & starts_reserved)
             != 0)
    t->reserved = reserved_word_of (t->value[0].text);
  return true;
}

bool
command_parser::impl::read_operator (token *t, int fd)
{
  char c = at (i_);
  char d = at (i_ + 1);
  t->kind = token_kind::redirect;
  struct
  {
    int fd;
    redirection_op op;
    bool strip_tabs;
    bool input_dup;
  } r{ fd, redirection_op::input, false, false };
  size_t length = 1;
  if (c == '&')
    {
      // &> and &>>: standard output and standard error.
      r.fd = 1;
      if (at (i_ + 2) == '>')
        {
          r.op = redirection_op::append_both;
          length = 3;
        }
      else
        {
          r.op = redirection_op::output_both;
          length = 2;
        }
    }
  else if (c == '<')
    {
      if (r.fd < 0)
        r.fd = 0;
      if (d == '<' && at (i_ + 2) == '<')
        {
          r.op = redirection_op::here_string;
          length = 3;
        }
      else if (d == '<')
        {
          r.op = redirection_op::here_doc;
          r.strip_tabs = at (i_ + 2) == '-';
          length = r.strip_tabs ? 3 : 2;
        }
      else if (d == '&')
        {
          r.op = redirection_op::dup;
          r.input_dup = true;
          length = 2;
        }
      else if (d == '>')
        {
          r.op = redirection_op::read_write;
          length = 2;
        }
      else if (d == '(')
        return fail ("syntax error: process substitution `<(' is not supported");
    }
  else
    {
      if (r.fd < 0)
        r.fd = 1;
      if (d == '>')
        {
          r.op = redirection_op::append;
          length = 2;
        }
      else if (d == '&')
        {
          r.op = redirection_op::dup;
          length = 2;
        }
      else if (d == '|')
        {
          r.op = redirection_op::clobber;
          length = 2;
        }
      else if (d == '(')
        return fail ("syntax error: process substitution `>(' is not supported");
      else
        r.op = redirection_op::output;
    }
  i_ += length;
  t->end = i_;
  t->redirect_fd = r.fd;
  t->redirect_op = r.op;
  t->strip_tabs = r.strip_tabs;
  t->input_dup = r.input_dup;
  return true;
}

bool
command_parser::impl::lex (token *t)
{
  t->value.clear ();
  t->plain = false;
  t->reserved = reserved_word::none;
  for (;;)
    {
      while (is_blank (at (i_)))
        i_++;
      if (skip_continuations ())
        continue;
      if (at (i_) == '#')
        {
          // A comment ends at its newline, a backslash before it or not.
          literal_text as_written (this);
          while (at (i_) != '\n' && at (i_) != '\0')
            i_++;
        }
      break;
    }
  t->start = i_;
  char c = at (i_);
  if (c == '\0')
    {
      t->kind = token_kind::end;
      t->end = i_;
      return true;
    }
  if (c == '\n')
    {
      // Nothing past the newline is looked at: the next line may not have
      // been typed yet.
      t->kind = token_kind::newline;
      i_++;
      t->end = i_;
      if (!here_docs_.empty ())
        return read_here_doc_bodies ();
      return true;
    }
  // Only after an operator's first character or a digit is the next one
  // looked at: anywhere else it may open a quote that keeps its text as
  // written.
  char d = (char_class.of[(unsigned char)c] & may_be_longer) != 0 || is_digit (c)
               ? at (i_ + 1)
               : '\0';
  auto op = [&] (token_kind kind, size_t length) {
    t->kind = kind;
    i_ += length;
    t->end = i_;
    return true;
  };
  switch (c)
    {
    case '|':
      if (d == '&')
        return op (token_kind::pipe_both, 2);
      return d == '|' ? op (token_kind::or_if, 2) : op (token_kind::pipe, 1);
    case '&':
      if (d == '>')
        return read_operator (t, -1);
      return d == '&' ? op (token_kind::and_if, 2) : op (token_kind::ampersand, 1);
    case ';':
      if (d == ';')
        return at (i_ + 2) == '&' ? op (token_kind::case_next, 3)
                                  : op (token_kind::case_stop, 2);
      if (d == '&')
        return op (token_kind::case_fall, 2);
      return op (token_kind::semicolon, 1);
    case '(':
      return op (token_kind::lparen, 1);
    case ')':
      return op (token_kind::rparen, 1);
    case '<':
    case '>':
      return read_operator (t, -1);
    default:
      break;
    }
  // A single digit glued to '<' or '>' is the descriptor, never a word.
  if (is_digit (c) && (d == '<' || d == '>'))
    {
      i_++;
      return read_operator (t, c - '0');
    }
  return read_word (t);
}

bool
command_parser::impl::read_here_doc_bodies (bool all)
{
  std::vector<pending_here_doc> docs;
  for (size_t k = 0; k < here_docs_.size ();)
    if (all || here_docs_[k].depth == substitution_depth_)
      {
        docs.push_back (std::move (here_docs_[k]));
        here_docs_.erase (here_docs_.begin () + (long)k);
      }
    else
      k++;
  // The lines are taken as written: an unquoted body's continuations are
  // removed as it is read below.
  literal_text as_written (this);
  for (pending_here_doc &doc : docs)
    {
      std::string body;
      // The line before ended in a backslash that joins this one to it
      // (in a body that is not literal): this line goes on that one, so
      // it is neither the delimiter nor stripped of its tabs.
      bool continued = false;
      for (;;)
        {
          size_t j = end_of_line (i_);
          bool last = at (j) == '\0';
          size_t start = i_;
          if (doc.strip_tabs && !continued)
            while (start < j && buf_[start] == '\t')
              start++;
          size_t length = j - start;
          i_ = last ? j : j + 1;
          if (!continued && length == doc.delimiter.size ()
              && buf_.compare (start, length, doc.delimiter) == 0)
            break;
          continued = !doc.literal && ends_in_continuation (buf_, start, j);
          if (last)
            {
              if (length > 0)
                {
                  body.append (buf_, start, length);
                  body += '\n';
                }
              if (incomplete_at_end_)
                return fail_eof ("syntax error: unexpected end of file");
              warn ("warning: here-document at line "
                    + std::to_string (doc.line)
                    + " delimited by end-of-file (wanted `" + doc.delimiter
                    + "')");
              break;
            }
          body.append (buf_, start, length);
          body += '\n';
        }
      if (doc.literal)
        doc.body->emplace_back (word_piece::literal, std::move (body), true);
      else if (!has_any_of (body, "\\$`"))
        // Nothing in it to expand or unquote: its text, as read_free_text
        // would give it, without parsing it again.
        add_run (doc.body.get (), body.data (), body.size (), true);
      else
        {
          string_reader reader (body);
          impl sub (&reader, doc.line + 1);
          if (!sub.read_free_text (doc.body.get (), true))
            return fail (sub.error_);
        }
    }
  return true;
}

// ---- The parser -----------------------------------------------------------------

namespace
{

// A plain word as the shell reads it: its pieces' text joined.  A plain
// word is literal text, apart from the tilde prefix it may start with.
std::string
plain_text (const word &w)
{
  std::string text;
  for (const word_piece &p : w)
    {
      if (p.kind == word_piece::tilde)
        text += '~';
      text += p.text;
    }
  return text;
}

// The delimiter that the here-document word SPELLING stands for: its
// quotes removed as sh removes a word's, a quoted backslash kept (<<'a\b').
// Sets *QUOTED when any of it was quoted: the body is then kept as it is.
std::string
here_doc_delimiter (const std::string &spelling, bool *quoted)
{
  std::string out;
  for (size_t k = 0; k < spelling.size (); k++)
    {
      char c = spelling[k];
      char next = k + 1 < spelling.size () ? spelling[k + 1] : '\0';
      if (c == '\\' && next == '\n')
        k++; // a line continuation, which quotes nothing
      else if (c == '\\' && next != '\0')
        {
          *quoted = true;
          out += spelling[++k];
        }
      else if (c == '\'')
        {
          // The lexer found the closing quote.
          size_t close = spelling.find ('\'', k + 1);
          if (close == std::string::npos)
            close = spelling.size ();
          *quoted = true;
          out.append (spelling, k + 1, close - k - 1);
          k = close;
        }
      else if (c == '"')
        {
          *quoted = true;
          for (k++; k < spelling.size () && spelling[k] != '"'; k++)
            {
              char d = k + 1 < spelling.size () ? spelling[k + 1] : '\0';
              if (spelling[k] == '\\' && d != '\0' && strchr ("$`\"\\\n", d) != nullptr)
                {
                  if (d != '\n')
                    out += d;
                  k++;
                }
              else
                out += spelling[k];
            }
        }
      else
        out += c;
    }
  return out;
}

} // namespace

// Where the name of the assignment that W is ends, at its '='; 0 when W
// is no assignment.
size_t
assignment_name_end (const word &w)
{
  if (w.empty () || w[0].kind != word_piece::literal || w[0].quoted)
    return 0;
  // A name, then '=': the first character that is no name's.
  const std::string &first = w[0].text;
  if (first.empty () || !is_name_start (first[0]))
    return 0;
  size_t eq = 1;
  while (eq < first.size () && is_name_char (first[eq]))
    eq++;
  if (eq == first.size () || first[eq] != '=')
    return 0;
  return eq;
}

// The assignment that *W is, its name ending at EQ, into *OUT: what
// follows the '=' is the value, taken from *W as it is.
void
take_assignment (word *w, size_t eq, assignment *out)
{
  std::string &first = (*w)[0].text;
  out->name.assign (first, 0, eq);
  if (eq + 1 < first.size ())
    first.erase (0, eq + 1);
  else
    w->erase (w->begin ());
  if (out->value.get_allocator () == w->get_allocator ())
    {
      // The pieces change hands by a swap: the move assignment is made
      // for memories that may differ, and costs several times as much.
      out->value.clear ();
      out->value.swap (*w);
    }
  else
    out->value = std::move (*w);
}

// An unquoted ~ at START of W's literal piece I, up to a '/' (or the piece's
// end when no other piece follows), becomes a tilde piece; followed by
// another piece, it becomes a quoted one.  STOP_AT_COLON:
// in assignment values the prefix also ends at ':'.
void
split_tilde (word *w, size_t i, bool stop_at_colon)
{
  if (!starts_with_tilde (*w, i))
    return;
  word_piece &p = (*w)[i];
  size_t end = 1;
  while (end < p.text.size () && p.text[end] != '/'
         && !(stop_at_colon && p.text[end] == ':'))
    end++;
  // A $ that stands for itself ($ before a line continuation) is no
  // part of a user's name, and the prefix could not print back as one.
  bool no_name = p.text.find ('$', 1) < end;
  if ((end == p.text.size () && i + 1 < w->size ()) || no_name)
    {
      // ~"x" and ~$x name no user: the ~ is as good as quoted, and must
      // reach no later step that would take an unquoted one for a home
      // (the plug-ins' glob, an assignment's value).
      std::string rest = p.text.substr (1);
      p = { word_piece::literal, "~", true };
      if (!rest.empty ())
        w->insert (w->begin () + (long)i + 1, { word_piece::literal, rest, false });
      return;
    }
  word_piece tilde{ word_piece::tilde, p.text.substr (1, end - 1), false };
  std::string rest = p.text.substr (end);
  if (rest.empty ())
    (*w)[i] = std::move (tilde);
  else
    {
      p.text = rest;
      w->insert (w->begin () + (long)i, std::move (tilde));
    }
}

// Whether an unquoted literal piece of W from its piece FROM on holds a ~.
bool
has_unquoted_tilde (const word &w, size_t from)
{
  for (size_t i = from; i < w.size (); i++)
    if (w[i].kind == word_piece::literal && !w[i].quoted
        && memchr (w[i].text.data (), '~', w[i].text.size ()) != nullptr)
      return true;
  return false;
}

// Whether the word that may stand for P's value takes its ~ prefixes as
// an assignment's value does when P is part of one: x=${u:-a:~} and
// x=${v:+b:~/c} have a home after the ':' too, as in bash and dash; the
// word of ${w=c:~} and a quoted one have none.
bool
takes_assignment_tildes (const word_piece &p)
{
  return p.kind == word_piece::parameter && !p.quoted && !p.args.empty ()
         && (p.op == parameter_op::use_default
             || p.op == parameter_op::use_alternative);
}

// The ~ prefixes after each unquoted ':' of W's literal pieces from FROM
// on become tilde pieces, in the words that may stand for a parameter's
// value too.
void
tilde_after_colons (word *w, size_t from)
{
  for (size_t i = from; i < w->size (); i++)
    {
      word_piece &p = (*w)[i];
      if (takes_assignment_tildes (p))
        {
          tilde_after_colons (&p.args[0], 0);
          continue;
        }
      if (p.kind != word_piece::literal || p.quoted)
        continue;
      // Any ':' of the piece, not only its first: a:b:~c has its prefix
      // after the second.
      size_t colon = p.text.find (":~");
      if (colon == std::string::npos)
        continue;
      word_piece rest{ word_piece::literal, p.text.substr (colon + 1), false };
      p.text.resize (colon + 1);
      w->insert (w->begin () + (long)i + 1, std::move (rest));
      split_tilde (w, i + 1, true);
    }
}

// Whether W from its piece FROM on has a ~ that an assignment's value
// may take for a home: in an unquoted literal piece, or in the word of a
// parameter's default or alternative.
bool
may_have_assignment_tilde (const word &w, size_t from)
{
  if (has_unquoted_tilde (w, from))
    return true;
  for (size_t i = from; i < w.size (); i++)
    if (takes_assignment_tildes (w[i]))
      return true;
  return false;
}

// The value of an assignment is W from its piece FROM on: its ~ prefixes
// become tilde pieces.
void
tilde_in_assignment (word *w, size_t from = 0)
{
  // Nearly every value has no ~: a look or two settles it.
  if (!may_have_assignment_tilde (*w, from))
    return;
  // At the start, and after each unquoted ':'.
  split_tilde (w, from, true);
  tilde_after_colons (w, from);
}

// Whether W, a command's first word, names a built-in whose NAME=value
// arguments are assignments (export a=$x does not split, PATH=~/bin:$PATH
// gets its homes): a plain word only, as `export` typed.
bool
is_declaration_utility (const word &w)
{
  if (w.size () != 1 || w[0].kind != word_piece::literal || w[0].quoted)
    return false;
  // Views, so that each name is told apart by its length before any
  // character: this is asked of every command with arguments.
  std::string_view t = w[0].text;
  return t == "export" || t == "readonly" || t == "local";
}

// An argument NAME=value of such a built-in: "NAME=" is a piece of its
// own, the value after it as an assignment's, with its ~ prefixes.  The
// expansion takes it as an assignment again (expand_declaration_argument).
void
declaration_argument (word *w, size_t eq)
{
  word_piece &first = (*w)[0];
  if (eq + 1 < first.text.size ())
    {
      std::string value = first.text.substr (eq + 1);
      first.text.resize (eq + 1);
      w->insert (w->begin () + 1, { word_piece::literal, std::move (value), false });
    }
  tilde_in_assignment (w, 1);
}

bool
command_parser::impl::expand_aliases ()
{
  // Only a plain word in command position, never one already expanding.
  while (aliases_ != nullptr && tok_.kind == token_kind::word && tok_.plain
         && tok_.value.size () == 1)
    {
      const std::string &name = tok_.value[0].text;
      while (!active_aliases_.empty () && active_aliases_.back ().end <= tok_.start)
        active_aliases_.pop_back ();
      bool active = false;
      for (const active_alias &a : active_aliases_)
        active = active || a.name == name;
      if (active)
        return true;
      const std::string *value = aliases_ (name, alias_data_);
      if (value == nullptr)
        return true;
      std::string text = *value;
      alias_blank_end_ = !text.empty () && is_blank (text.back ())
                             ? tok_.start + text.size ()
                             : std::string::npos;
      buf_.replace (tok_.start, tok_.end - tok_.start, text);
      // The alias's text is read as if it had been typed there.
      for (size_t &q : joined_lines_)
        if (q > tok_.start)
          q = q <= tok_.end ? tok_.start + text.size ()
                            : q + text.size () - (tok_.end - tok_.start);
      joined_to_ = tok_.start;
      for (active_alias &a : active_aliases_)
        a.end = a.end + text.size () - (tok_.end - tok_.start);
      active_aliases_.push_back ({ name, tok_.start + text.size () });
      i_ = tok_.start;
      line_cache_pos_ = 0;
      line_cache_line_ = 0;
      if (!advance ())
        return false;
    }
  return true;
}

bool
command_parser::impl::parse_redirection (tree_vector<redirection> *out)
{
  int fd = tok_.redirect_fd;
  redirection_op op = tok_.redirect_op;
  bool input_dup = tok_.input_dup;
  bool strip_tabs = tok_.strip_tabs;
  if (!advance ())
    return false;
  if (tok_.kind != token_kind::word)
    return unexpected ();
  redirection r (fd, op, std::move (tok_.value), -1);
  r.input_dup = input_dup;
  r.strip_tabs = strip_tabs;
  if (r.op != redirection_op::here_doc)
    split_tilde (&r.target, 0, false);
  if (r.op == redirection_op::dup && tok_.plain && tok_.end - tok_.start == 1)
    {
      // A plain digit or '-' is known now; any other word is looked at
      // when the command runs.
      char c = buf_[tok_.start];
      if (is_digit (c))
        {
          r.from_fd = c - '0';
          r.target.clear ();
        }
      else if (c == '-')
        {
          r.op = redirection_op::close;
          r.target.clear ();
        }
    }
  if (r.op == redirection_op::here_doc)
    {
      std::string delimiter
          = here_doc_delimiter (spelling_of (tok_), &r.body_literal);
      // The body is read at the next newline, into the block the
      // redirection shares with the list of bodies to come.
      r.here_body = kept_part<word> ();
      here_docs_.push_back ({ substitution_depth_, r.here_body, r.body_literal,
                              r.strip_tabs, delimiter, line_of (tok_.start) });
    }
  out->push_back (std::move (r));
  return advance ();
}

bool
command_parser::impl::parse_simple (command *out)
{
  out->kind = command::simple;
  bool declaration = false; // the first word is export, readonly or local
  for (;;)
    {
      if (tok_.kind == token_kind::redirect)
        {
          if (!parse_redirection (&out->redirections))
            return false;
          continue;
        }
      if (tok_.kind != token_kind::word)
        return true;
      if (out->words.empty ())
        {
          size_t eq = assignment_name_end (tok_.value);
          if (eq != 0)
            {
              assignment &a = append_in_place (&out->assignments);
              take_assignment (&tok_.value, eq, &a);
              tilde_in_assignment (&a.value);
              if (!advance ())
                return false;
              continue;
            }
        }
      else if (alias_blank_end_ != std::string::npos
               && tok_.start >= alias_blank_end_)
        {
          // An alias whose value ends in a blank: the next word is looked
          // up too.
          alias_blank_end_ = std::string::npos;
          if (!expand_alias ())
            return false;
          if (tok_.kind != token_kind::word)
            continue;
        }
      // Asked once the first argument comes: most commands have none.
      if (out->words.size () == 1)
        declaration = is_declaration_utility (out->words[0]);
      if (starts_with_tilde (tok_.value, 0))
        split_tilde (&tok_.value, 0, false);
      else if (declaration)
        {
          size_t eq = assignment_name_end (tok_.value);
          if (eq != 0)
            declaration_argument (&tok_.value, eq);
        }
      // Room for the words of most commands at once: each time the list
      // grows in the arena it is moved, and its old block left unused.  The
      // skeleton has it already.
      if (out->words.capacity () < words_at_once)
        out->words.reserve (words_at_once);
      // Both are in the arena, so the pieces change hands by a swap: the
      // list's move of a word in is made for memories that may differ,
      // and costs several times as much.
      if (__builtin_expect (out->words.get_allocator ()
                                == tok_.value.get_allocator (),
                            1))
        out->words.emplace_back ().swap (tok_.value);
      else
        out->words.push_back (std::move (tok_.value));
      if (!advance ())
        return false;
    }
}

bool
command_parser::impl::parse_redirections_after (command *out)
{
  while (tok_.kind == token_kind::redirect)
    if (!parse_redirection (&out->redirections))
      return false;
  return true;
}

bool
command_parser::impl::parse_compound_list (command_list *out, bool may_be_empty)
{
  if (!skip_newlines ())
    return false;
  for (;;)
    {
      if (at_list_end ())
        break;
      out->emplace_back ();
      if (!parse_and_or (&out->back ()))
        return false;
      bool background = tok_.kind == token_kind::ampersand;
      out->back ().background = background;
      if (background || tok_.kind == token_kind::semicolon)
        {
          if (!advance ())
            return false;
        }
      else if (tok_.kind != token_kind::newline)
        break;
      if (!skip_newlines ())
        return false;
    }
  if (out->empty () && !may_be_empty)
    return unexpected ();
  return true;
}

bool
command_parser::impl::parse_and_or (and_or *out)
{
  connector next = connector::none;
  // Already so in the skeleton: a copy would cost its count twice.
  if (out->arena != *parsing_arena)
    out->arena = *parsing_arena;
  for (size_t n = 0;; n++)
    {
      // Each part is parsed where it stays, rather than moved there.
      if (!parse_pipeline (&next_part (&out->pipelines, n)))
        return false;
      append_in_place (&out->connectors, next);
      if (tok_.kind != token_kind::and_if && tok_.kind != token_kind::or_if)
        return true;
      next = tok_.kind == token_kind::and_if ? connector::and_then
                                             : connector::or_else;
      if (!advance () || !skip_newlines ())
        return false;
    }
}

bool
command_parser::impl::parse_pipeline (pipeline *out)
{
  // A blank at the end of an alias reaches no further than its command.
  alias_blank_end_ = std::string::npos;
  if (!expand_alias ())
    return false;
  size_t start = tok_.start;
  out->line = line_of (start);
  if (is_word (reserved_word::time_word))
    {
      out->timed = true;
      if (!advance () || !expand_alias ())
        return false;
    }
  while (is_word (reserved_word::bang))
    {
      out->negated = !out->negated;
      if (!advance () || !expand_alias ())
        return false;
    }
  for (size_t n = 0;; n++)
    {
      if (!parse_command (&next_part (&out->commands, n)))
        return false;
      if (tok_.kind != token_kind::pipe && tok_.kind != token_kind::pipe_both)
        break;
      out->with_errors.push_back (tok_.kind == token_kind::pipe_both);
      if (!advance () || !skip_newlines () || !expand_alias ())
        return false;
    }
  text_between (start, tok_.start, &out->text);
  return true;
}

bool
command_parser::impl::parse_command (command *out)
{
  out->line = line_of (tok_.start);
  // Commands nest in commands only through a compound command, which
  // starts with one of these tokens, or a substitution, which checks the
  // depth itself.
  bool may_nest = tok_.kind == token_kind::lparen
                  || (tok_.kind == token_kind::word
                      && tok_.reserved != reserved_word::none);
  if (may_nest && too_deep ())
    return false;
  if (tok_.kind == token_kind::lparen)
    return parse_subshell (out) && parse_redirections_after (out);
  if (tok_.kind == token_kind::word && tok_.reserved != reserved_word::none)
    {
      bool ok = true;
      switch (tok_.reserved)
        {
        case reserved_word::open_brace:
          ok = parse_brace (out);
          break;
        case reserved_word::if_word:
          ok = parse_if (out);
          break;
        case reserved_word::while_word:
          ok = parse_loop (out, command::while_loop);
          break;
        case reserved_word::until_word:
          ok = parse_loop (out, command::until_loop);
          break;
        case reserved_word::for_word:
          ok = parse_for (out);
          break;
        case reserved_word::case_word:
          ok = parse_case (out);
          break;
        case reserved_word::function_word:
          return parse_function_keyword (out);
        case reserved_word::open_test:
        case reserved_word::select_word:
          return fail ("syntax error: `" + tok_.value[0].text
                       + "' is not supported");
        case reserved_word::time_word:
          // A program's name past the pipeline's start.
          return parse_simple_or_function (out);
        default:
          return unexpected ();
        }
      return ok && parse_redirections_after (out);
    }
  if (tok_.kind != token_kind::word && tok_.kind != token_kind::redirect)
    return unexpected ();
  return parse_simple_or_function (out);
}

bool
command_parser::impl::parse_simple_or_function (command *out)
{
  bool name_alone = tok_.kind == token_kind::word && tok_.plain;
  if (!parse_simple (out))
    return false;
  if (tok_.kind == token_kind::lparen && name_alone && out->words.size () == 1
      && out->assignments.empty () && out->redirections.empty ())
    return parse_function (out, plain_text (out->words[0]));
  return true;
}

bool
command_parser::impl::parse_brace (command *out)
{
  auto c = kept_part<compound> ();
  out->kind = command::brace_group;
  if (!advance () || !parse_compound_list (&c->body) || !expect (reserved_word::close_brace))
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_subshell (command *out)
{
  auto c = kept_part<compound> ();
  out->kind = command::subshell;
  if (!advance () || !parse_compound_list (&c->body))
    return false;
  if (tok_.kind != token_kind::rparen)
    return unexpected ();
  if (!advance ())
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_if (command *out)
{
  auto c = kept_part<compound> ();
  out->kind = command::if_clause;
  if (!advance ())
    return false;
  for (;;)
    {
      if_branch b;
      if (!parse_compound_list (&b.condition) || !expect (reserved_word::then_word)
          || !parse_compound_list (&b.body))
        return false;
      c->branches.push_back (std::move (b));
      if (is_word (reserved_word::elif_word))
        {
          if (!advance ())
            return false;
          continue;
        }
      break;
    }
  if (is_word (reserved_word::else_word))
    {
      if_branch b;
      if (!advance () || !parse_compound_list (&b.body))
        return false;
      c->branches.push_back (std::move (b));
    }
  if (!expect (reserved_word::fi_word))
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_loop (command *out, command::kind_t kind)
{
  auto c = kept_part<compound> ();
  out->kind = kind;
  if (!advance () || !parse_compound_list (&c->condition) || !expect (reserved_word::do_word)
      || !parse_compound_list (&c->body) || !expect (reserved_word::done_word))
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_for (command *out)
{
  auto c = kept_part<compound> ();
  out->kind = command::for_loop;
  if (!advance ())
    return false;
  if (tok_.kind != token_kind::word || !tok_.plain || tok_.value.size () != 1
      || !is_name_start (tok_.value[0].text[0]))
    {
      if (tok_.kind == token_kind::word)
        return fail ("`" + shown_or (spelling_of (tok_), "...")
                     + "': not a valid identifier");
      return unexpected ();
    }
  for (char ch : tok_.value[0].text)
    if (!is_name_char (ch))
      return fail ("`" + shown_or (spelling_of (tok_), "...")
                   + "': not a valid identifier");
  c->name = tok_.value[0].text;
  if (!advance () || !skip_newlines ())
    return false;
  if (is_word (reserved_word::in_word))
    {
      c->has_in = true;
      if (!advance ())
        return false;
      while (tok_.kind == token_kind::word)
        {
          split_tilde (&tok_.value, 0, false);
          c->words.push_back (std::move (tok_.value));
          if (!advance ())
            return false;
        }
      if (tok_.kind != token_kind::semicolon && tok_.kind != token_kind::newline)
        return unexpected ();
      if (!advance ())
        return false;
    }
  else if (tok_.kind == token_kind::semicolon)
    {
      if (!advance ())
        return false;
    }
  if (!skip_newlines () || !expect (reserved_word::do_word) || !parse_compound_list (&c->body)
      || !expect (reserved_word::done_word))
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_case (command *out)
{
  auto c = kept_part<compound> ();
  out->kind = command::case_clause;
  if (!advance ())
    return false;
  if (tok_.kind != token_kind::word)
    return unexpected ();
  c->subject = std::move (tok_.value);
  split_tilde (&c->subject, 0, false);
  if (!advance () || !skip_newlines () || !expect (reserved_word::in_word) || !skip_newlines ())
    return false;
  while (!is_word (reserved_word::esac_word))
    {
      case_item item;
      if (tok_.kind == token_kind::lparen && !advance ())
        return false;
      for (;;)
        {
          if (tok_.kind != token_kind::word)
            return unexpected ();
          split_tilde (&tok_.value, 0, false);
          item.patterns.push_back (std::move (tok_.value));
          if (!advance ())
            return false;
          if (tok_.kind != token_kind::pipe)
            break;
          if (!advance ())
            return false;
        }
      if (tok_.kind != token_kind::rparen)
        return unexpected ();
      if (!advance () || !parse_compound_list (&item.body, true))
        return false;
      bool more = true;
      switch (tok_.kind)
        {
        case token_kind::case_stop:
          item.end = case_end::stop;
          break;
        case token_kind::case_fall:
          item.end = case_end::fall_into;
          break;
        case token_kind::case_next:
          item.end = case_end::test_next;
          break;
        default:
          more = false;
        }
      c->items.push_back (std::move (item));
      if (!more)
        break;
      if (!advance () || !skip_newlines ())
        return false;
    }
  if (!expect (reserved_word::esac_word))
    return false;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_function (command *out, std::string name)
{
  // tok_ is the '(' after the name.
  if (!advance ())
    return false;
  if (tok_.kind != token_kind::rparen)
    return unexpected ();
  if (!advance () || !skip_newlines ())
    return false;
  auto c = kept_part<compound> ();
  c->name = std::move (name);
  auto body = kept_part<command> ();
  int line = out->line;
  if (!starts_compound ())
    return unexpected ();
  if (!parse_command (body.get ()))
    return false;
  c->function_body = std::move (body);
  *out = command ();
  out->kind = command::function_definition;
  out->line = line;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::parse_function_keyword (command *out)
{
  // function NAME [()] compound-command
  if (!advance ())
    return false;
  if (tok_.kind != token_kind::word || !tok_.plain)
    return unexpected ();
  std::string name = plain_text (tok_.value);
  if (!advance ())
    return false;
  if (tok_.kind == token_kind::lparen)
    return parse_function (out, name);
  if (!skip_newlines ())
    return false;
  auto c = kept_part<compound> ();
  c->name = std::move (name);
  auto body = kept_part<command> ();
  int line = out->line;
  if (!starts_compound ())
    return unexpected ();
  if (!parse_command (body.get ()))
    return false;
  c->function_body = std::move (body);
  *out = command ();
  out->kind = command::function_definition;
  out->line = line;
  out->body = std::move (c);
  return true;
}

bool
command_parser::impl::skeleton_kept (const command_list &out) const
{
  if (parsing_arena != nullptr || skeleton_.end == nullptr || out.empty ()
      || arena_.use_count () != 1 + (long)out.size ())
    return false;
  // The count says that nothing but these lists holds the arena: no part
  // handed out by shared_ptr (a function's body) is left.
  for (const and_or &item : out)
    if (item.arena != arena_)
      return false;
  const and_or &a = out[0];
  if (a.connectors.data () != skeleton_.connectors || a.pipelines.empty ()
      || a.pipelines.data () != skeleton_.pipelines)
    return false;
  const pipeline &p = a.pipelines[0];
  if (p.commands.empty () || p.commands.data () != skeleton_.commands)
    return false;
  const command &c = p.commands[0];
  return c.assignments.data () == skeleton_.assignments
         && c.words.data () == skeleton_.words;
}

void
command_parser::impl::make_skeleton (command_list *out)
{
  and_or &a = out->emplace_back ();
  a.connectors.reserve (1);
  a.pipelines.reserve (1);
  pipeline &p = a.pipelines.emplace_back ();
  p.commands.reserve (1);
  command &c = p.commands.emplace_back ();
  c.assignments.reserve (1);
  c.words.reserve (words_at_once);
  skeleton_ = { a.connectors.data (), a.pipelines.data (),
                p.commands.data (), c.assignments.data (),
                c.words.data (), arena_->memory.position () };
}

namespace
{

// The skeleton's parts as a new command finds them; only what lies in the
// part of the arena that its release keeps stays allocated.
void
empty_skeleton (and_or *a)
{
  a->connectors.clear ();
  a->pipelines.resize (1);
  a->background = false;
  pipeline &p = a->pipelines[0];
  p.commands.resize (1);
  drop_storage (&p.with_errors);
  p.negated = false;
  p.timed = false;
  p.text.clear ();
  p.line = 0;
  command &c = p.commands[0];
  c.kind = command::simple;
  c.line = 0;
  c.assignments.clear ();
  c.words.clear ();
  drop_storage (&c.redirections);
  c.body.reset ();
}

} // namespace

parse_status
command_parser::impl::next_command (command_list *out, std::string *error)
{
  bool keep_skeleton = skeleton_kept (*out);
  if (keep_skeleton)
    {
      // Emptied before the arena is released: their pieces are in it.
      // (Cut back by resize: an erase of even no elements is a call.)
      out->resize (1);
      empty_skeleton (&out->front ());
    }
  else
    out->clear ();
  bool nested = parsing_arena != nullptr;
  take_arena (keep_skeleton);
  parsing_in scope (arena_);
  if (nested)
    skeleton_.end = nullptr;
  else if (!keep_skeleton)
    make_skeleton (out);
  // What the last command left in the buffer is the start of this one.
  if (i_ > 0)
    {
      base_line_ = line_of (i_);
      // Mostly the command took all that was read.
      if (i_ == buf_.size ())
        buf_.clear ();
      else
        buf_.erase (0, i_);
      // The newlines removed before the new start are counted in it.
      auto gone = std::upper_bound (joined_lines_.begin (),
                                    joined_lines_.end (), i_);
      joined_lines_.erase (joined_lines_.begin (), gone);
      for (size_t &q : joined_lines_)
        q -= i_;
      joined_to_ = joined_to_ > i_ ? joined_to_ - i_ : 0;
      i_ = 0;
    }
  line_cache_pos_ = 0;
  line_cache_line_ = 0;
  active_aliases_.clear ();
  alias_blank_end_ = std::string::npos;
  here_docs_.clear ();
  substitution_depth_ = 0;
  continued_ = !buf_.empty ();
  status_ = parse_status::ok;
  error_.clear ();
  hit_end_ = false;
  bool ok = advance ();
  command_start_ = tok_.start;
  size_t count = 0; // the and-or lists read, into the skeleton's first
  while (ok && tok_.kind != token_kind::newline && tok_.kind != token_kind::end)
    {
      and_or &item = count < out->size () ? (*out)[count] : out->emplace_back ();
      count++;
      if (!parse_and_or (&item))
        {
          ok = false;
          break;
        }
      bool background = tok_.kind == token_kind::ampersand;
      item.background = background;
      if (background || tok_.kind == token_kind::semicolon)
        {
          if (!(ok = advance ()))
            break;
          continue;
        }
      if (tok_.kind != token_kind::newline && tok_.kind != token_kind::end)
        ok = unexpected ();
      break;
    }
  // A line of no command leaves the skeleton unused: the list is empty.
  if (out->size () > count)
    out->resize (count);
  if (ok && !here_docs_.empty ())
    {
      // The input ended on the line of a here-document's operator.
      ok = read_here_doc_bodies (true);
    }
  command_end_ = i_;
  if (!ok)
    {
      out->clear ();
      *error = error_;
      parse_status status = status_ == parse_status::ok ? parse_status::error
                                                        : status_;
      // The rest of the line that failed goes with it.
      while (at (i_) != '\n' && at (i_) != '\0')
        i_++;
      if (at (i_) == '\n')
        i_++;
      return status;
    }
  return parse_status::ok;
}

parse_status
command_parser::impl::parse_all (command_list *out, std::string *error)
{
  out->clear ();
  command_list one;
  for (;;)
    {
      parse_status status = next_command (&one, error);
      if (status != parse_status::ok)
        {
          out->clear ();
          return status;
        }
      if (one.empty () && eof_ && i_ >= buf_.size ())
        return parse_status::ok;
      for (and_or &item : one)
        out->push_back (std::move (item));
    }
}

// ---- The public face --------------------------------------------------------------

void
set_parse_warning_sink (parse_warning_sink sink)
{
  warning_sink = sink;
}

bool
ends_in_escape (const std::string &text, size_t start)
{
  return ends_in_continuation (text, start, text.size ());
}

bool
text_reader::next_line (std::string *text, bool)
{
  if (pos_ >= text_.size ())
    return false;
  size_t newline = text_.find ('\n', pos_);
  size_t end = newline == std::string::npos ? text_.size () : newline + 1;
  // The reader drops NUL bytes, as sh does: the line goes in as the runs
  // between them.
  while (pos_ < end)
    {
      const void *nul = memchr (text_.data () + pos_, '\0', end - pos_);
      size_t stop = nul != nullptr ? (size_t)((const char *)nul - text_.data ())
                                   : end;
      text->append (text_, pos_, stop - pos_);
      pos_ = stop < end ? stop + 1 : end;
    }
  return true;
}

command_parser::command_parser (line_reader *reader, int first_line)
    : impl_ (new impl (reader, first_line))
{
}

command_parser::~command_parser ()
{
  delete impl_;
}

parse_status
command_parser::next_command (command_list *out, std::string *error)
{
  return impl_->next_command (out, error);
}

bool
command_parser::at_end () const
{
  return impl_->eof_ && impl_->i_ >= impl_->buf_.size ();
}

int
command_parser::error_line () const
{
  return impl_->error_line_;
}

std::string
command_parser::command_text () const
{
  // Made when asked: a script's commands have no history.
  const std::string &b = impl_->buf_;
  size_t end = impl_->command_end_;
  if (end > 0 && b[end - 1] == '\n')
    end--;
  return b.substr (0, end);
}

std::string
command_parser::error_text () const
{
  // The line the error is on, as bash shows it.
  // A line may begin or end where a continuation was removed.
  const std::string &b = impl_->buf_;
  const std::vector<size_t> &joined = impl_->joined_lines_;
  size_t line = 0, begin = 0, next_joined = 0;
  int want = impl_->error_line_ - impl_->base_line_;
  auto next_break = [&] (size_t from) {
    while (next_joined < joined.size () && joined[next_joined] < from)
      next_joined++;
    size_t nl = b.find ('\n', from);
    if (next_joined < joined.size () && joined[next_joined] <= nl)
      return std::make_pair (joined[next_joined], true);
    return std::make_pair (nl, false);
  };
  while ((int)line < want)
    {
      auto br = next_break (begin);
      if (br.first == std::string::npos)
        break;
      begin = br.second ? br.first : br.first + 1;
      if (br.second)
        next_joined++;
      line++;
    }
  size_t end = next_break (begin).first;
  return b.substr (begin, end == std::string::npos ? std::string::npos
                                                    : end - begin);
}

void
command_parser::set_incomplete_at_end (bool incomplete)
{
  impl_->incomplete_at_end_ = incomplete;
}

void
command_parser::set_aliases (alias_lookup lookup, void *data)
{
  impl_->aliases_ = lookup;
  impl_->alias_data_ = data;
}

parse_status
parse_text (const std::string &text, bool at_end, command_list *out,
            std::string *error)
{
  string_reader reader (text);
  command_parser::impl p (&reader, 1);
  p.incomplete_at_end_ = !at_end;
  return p.parse_all (out, error);
}

// ---- Printing a tree back ---------------------------------------------------------

namespace
{

// Characters are printed by what they mean: a quoted character and an
// unquoted one that is special to the reader both come out quoted, so that
// the text is one function of the tree's meaning and printing what it
// reads back gives the same text again.
class printer
{
public:
  std::string out;

  void list (const command_list &l);
  // PREFIXES: whether the parser reads a ~ prefix where W stands (a
  // command's word, an assignment's value, a for's or a case's words).
  void word_text (const word &w, const char *also_special = "", bool prefixes = true);

private:
  void and_or_list (const and_or &item);
  void pipeline_text (const pipeline &p);
  void command_text (const command &c);
  void compound_text (const command &c);
  void redirections (const tree_vector<redirection> &rs, bool space = true);
  void newline ();
  void piece_in_quotes (const word_piece &p, std::string *to);
  void expansion (const word_piece &p, bool quoted, std::string *to);
  void quoted_text (const word &w, const char *also_special, std::string *to);
  void quoted_here_body (const word &w, std::string *to);

  struct here_body
  {
    const redirection *r;
  };
  std::vector<here_body> bodies_;
};

// TEXT as it reads inside double quotes: \ before what would be special.
void
dquote_escape (const std::string &text, const char *also_special, std::string *to)
{
  for (char c : text)
    {
      if (strchr ("$`\"\\", c) != nullptr || strchr (also_special, c) != nullptr)
        *to += '\\';
      *to += c;
    }
}

// Whether NAME, first in a command, reads back as that command's name:
// neither a reserved word nor the start of an assignment.
bool
name_reads_as_command (const std::string &name)
{
  if (reserved_word_of (name) != reserved_word::none)
    return false;
  size_t eq = name.find ('=');
  if (eq == std::string::npos || eq == 0 || !is_name_start (name[0]))
    return true;
  for (size_t k = 1; k < eq; k++)
    if (!is_name_char (name[k]))
      return true;
  return false;
}

// A delimiter that no line of BODY is.
std::string
delimiter_for (const std::string &body)
{
  std::string delimiter = "EOF";
  for (int n = 1;; n++)
    {
      bool clash = false;
      for (size_t start = 0; start < body.size () && !clash;)
        {
          size_t nl = body.find ('\n', start);
          size_t end = nl == std::string::npos ? body.size () : nl;
          clash = body.compare (start, end - start, delimiter) == 0;
          start = end + 1;
        }
      if (!clash)
        return delimiter;
      delimiter = "EOF" + std::to_string (n);
    }
}

void
printer::quoted_here_body (const word &w, std::string *to)
{
  for (const word_piece &p : w)
    if (p.kind == word_piece::literal)
      for (char c : p.text)
        {
          if (c == '$' || c == '`' || c == '\\')
            *to += '\\';
          *to += c;
        }
    else
      piece_in_quotes (p, to);
}

void
printer::quoted_text (const word &w, const char *also_special, std::string *to)
{
  // W's pieces inside double quotes: every literal quoted.
  for (const word_piece &p : w)
    if (p.kind == word_piece::literal)
      dquote_escape (p.text, also_special, to);
    else
      piece_in_quotes (p, to);
}

void
printer::piece_in_quotes (const word_piece &p, std::string *to)
{
  if (p.kind == word_piece::tilde)
    {
      *to += "~";
      dquote_escape (p.text, "", to);
      return;
    }
  expansion (p, true, to);
}

const char *
op_text (const word_piece &p)
{
  switch (p.op)
    {
    case parameter_op::use_default: return p.colon ? ":-" : "-";
    case parameter_op::assign_default: return p.colon ? ":=" : "=";
    case parameter_op::error_if_unset: return p.colon ? ":?" : "?";
    case parameter_op::use_alternative: return p.colon ? ":+" : "+";
    case parameter_op::remove_small_suffix: return "%";
    case parameter_op::remove_large_suffix: return "%%";
    case parameter_op::remove_small_prefix: return "#";
    case parameter_op::remove_large_prefix: return "##";
    case parameter_op::replace_first: return "/";
    case parameter_op::replace_all: return "//";
    case parameter_op::replace_prefix: return "/#";
    case parameter_op::replace_suffix: return "/%";
    case parameter_op::substring: return ": ";
    case parameter_op::none:
    case parameter_op::length:
      break;
    }
  return "";
}

// An expansion; QUOTED: inside double quotes already.
void
printer::expansion (const word_piece &p, bool quoted, std::string *to)
{
  if (p.kind == word_piece::command)
    {
      printer inner;
      if (p.body != nullptr)
        inner.list (*p.body);
      *to += "$( ";
      *to += inner.out;
      *to += ")";
      return;
    }
  if (p.kind == word_piece::arithmetic)
    {
      // The expression as written: it reads back as the same word in the
      // place it was written in, which is where it is printed.
      *to += "$((";
      *to += p.text;
      *to += "))";
      return;
    }
  *to += "${";
  if (p.op == parameter_op::length)
    *to += "#";
  *to += p.text;
  *to += op_text (p);
  for (size_t i = 0; i < p.args.size (); i++)
    {
      if (i > 0)
        *to += p.op == parameter_op::substring ? ":" : "/";
      const char *stops = p.op == parameter_op::substring && i == 0 ? "}:"
                          : p.op >= parameter_op::replace_first
                                  && p.op <= parameter_op::replace_suffix
                                  && i == 0
                              ? "}/"
                              : "}";
      // A pattern's word, and a replacement's, are read as outside the
      // double quotes around the whole (their own quotes quote them), so
      // they print so too.
      bool own_quoting = p.op >= parameter_op::remove_small_suffix
                         && p.op <= parameter_op::replace_suffix;
      // An offset that starts with a blank would read as the blank after
      // the ':' that keeps ${x: -1} from ${x:-1}: quoted once more, the
      // blank stays the offset's.
      const word &offset = p.args[i];
      bool leading_blank = false;
      if (p.op == parameter_op::substring && i == 0)
        for (const word_piece &piece : offset)
          if (piece.kind != word_piece::literal || !piece.text.empty ())
            {
              // Empty pieces ("") print as nothing: the first character
              // is the first piece's that has one.
              leading_blank = piece.kind == word_piece::literal
                              && is_blank (piece.text[0]);
              break;
            }
      if (quoted && !own_quoting && leading_blank)
        {
          // Inside those quotes a ':' or '}' is no stop: it needs no escape,
          // and a backslash before it would stay.
          *to += '"';
          quoted_text (offset, "", to);
          *to += '"';
        }
      else if (quoted && !own_quoting)
        quoted_text (p.args[i], stops, to);
      else
        {
          printer arg;
          arg.word_text (p.args[i], stops, false);
          *to += arg.out;
        }
    }
  *to += "}";
}

void
printer::word_text (const word &w, const char *also_special, bool prefixes)
{
  std::string run; // quoted characters not yet printed
  auto flush = [&] () {
    if (run.empty ())
      return;
    // A quote is \' between the quoted stretches; no empty '' is made,
    // since that would read back as a piece of its own.
    bool open = false;
    for (char c : run)
      if (c == '\'')
        {
          out += open ? "'\\'" : "\\'";
          open = false;
        }
      else
        {
          if (!open)
            out += '\'';
          open = true;
          out += c;
        }
    if (open)
      out += '\'';
    run.clear ();
  };
  // An empty quoted piece may be what makes a word of an empty expansion,
  // or what keeps "#", "NAME=" or a reserved word from starting it; one
  // '' in front keeps all of that.
  // A word that starts with a ~ prefix gets it just past the character
  // that ends the prefix: the prefix must stay first, and whole, to be one,
  // and at the word's end it could join a later prefix (x=~/a:~b).
  bool empty_piece = false;
  for (const word_piece &p : w)
    empty_piece = empty_piece
                  || (p.kind == word_piece::literal && p.quoted && p.text.empty ());
  bool tilde_first = !w.empty () && w[0].kind == word_piece::tilde;
  if (empty_piece && !tilde_first)
    out += "''";
  // Without a character after the prefix the empty piece is dropped: a word
  // that starts with a tilde needs none of what it keeps.
  bool empty_after_prefix = empty_piece && tilde_first;
  for (size_t i = 0; i < w.size (); i++)
    {
      const word_piece &p = w[i];
      if (p.kind == word_piece::tilde)
        {
          flush ();
          out += "~" + p.text;
          continue;
        }
      if (p.kind != word_piece::literal)
        {
          flush ();
          if (p.quoted)
            {
              out += '"';
              expansion (p, true, &out);
              out += '"';
            }
          else
            expansion (p, false, &out);
          continue;
        }
      for (char c : p.text)
        // Where a ~ may start a prefix, an unquoted one that the parser
        // did not take for one is none (a~b, ~"x"): quoted it stays none.
        // Elsewhere it reads back as it stands, unquoted, which the
        // expansion of a redirection's target or ${x:-~} may take for a
        // home.
        if (p.quoted || ends_word (c) || strchr ("'\"\\$`#", c) != nullptr
            || (c == '~' && prefixes) || strchr (also_special, c) != nullptr)
          run += c;
        else
          {
            flush ();
            out += c;
            // Not after a ':', which may start another prefix.
            if (empty_after_prefix && c != ':')
              {
                out += "''";
                empty_after_prefix = false;
              }
          }
    }
  flush ();
}

void
printer::newline ()
{
  out += '\n';
  for (const here_body &b : bodies_)
    {
      const redirection &r = *b.r;
      std::string text;
      if (r.here_body != nullptr)
        {
          if (r.body_literal)
            for (const word_piece &p : *r.here_body)
              text += p.text;
          else
            quoted_here_body (*r.here_body, &text);
        }
      if (!text.empty () && text.back () != '\n')
        text += '\n';
      out += text;
      out += delimiter_for (text);
      out += '\n';
    }
  bodies_.clear ();
}

void
printer::redirections (const tree_vector<redirection> &rs, bool space)
{
  for (const redirection &r : rs)
    {
      if (space)
        out += ' ';
      space = true;
      if (r.op != redirection_op::output_both && r.op != redirection_op::append_both)
        out += std::to_string (r.fd);
      switch (r.op)
        {
        case redirection_op::input: out += "< "; break;
        case redirection_op::output: out += "> "; break;
        case redirection_op::append: out += ">> "; break;
        case redirection_op::read_write: out += "<> "; break;
        case redirection_op::clobber: out += ">| "; break;
        case redirection_op::here_string: out += "<<< "; break;
        case redirection_op::output_both: out += "&> "; break;
        case redirection_op::append_both: out += "&>> "; break;
        case redirection_op::close: out += r.input_dup ? "<&-" : ">&-"; break;
        case redirection_op::dup:
          out += r.input_dup ? "<&" : ">&";
          if (r.from_fd >= 0)
            out += std::to_string (r.from_fd);
          break;
        case redirection_op::here_doc:
          {
            std::string body;
            if (r.here_body != nullptr)
              {
                if (r.body_literal)
                  for (const word_piece &p : *r.here_body)
                    body += p.text;
                else
                  quoted_here_body (*r.here_body, &body);
              }
            // The tabs were stripped when the body was read; one that is
            // left (a quoted one in a substitution's text) would be
            // stripped once more.
            bool strip = r.strip_tabs && (body.empty () || body[0] != '\t')
                         && body.find ("\n\t") == std::string::npos;
            out += strip ? "<<-" : "<<";
            out += r.body_literal ? "'" : "";
            out += delimiter_for (body);
            out += r.body_literal ? "'" : "";
            bodies_.push_back ({ &r });
            continue;
          }
        }
      if (r.op == redirection_op::close
          || (r.op == redirection_op::dup && r.from_fd >= 0))
        continue;
      std::string before = std::move (out);
      out.clear ();
      word_text (r.target, "", false);
      std::string one = std::move (out);
      out = std::move (before);
      out += one.empty () ? "''" : one;
    }
}

void
printer::command_text (const command &c)
{
  if (c.kind != command::simple)
    {
      compound_text (c);
      redirections (c.redirections);
      return;
    }
  const char *sep = "";
  for (const assignment &a : c.assignments)
    {
      out += sep;
      out += a.name + "=";
      word_text (a.value);
      sep = " ";
    }
  // Redirections before the words, so that no word of the command comes
  // first where it would read as a reserved word.
  redirections (c.redirections, !c.assignments.empty ());
  if (!c.redirections.empty ())
    sep = " ";
  bool declaration = !c.words.empty () && is_declaration_utility (c.words[0]);
  for (const word &w : c.words)
    {
      out += sep;
      size_t before = out.size ();
      size_t eq = &w != &c.words[0] && declaration ? assignment_name_end (w) : 0;
      if (eq != 0 && eq + 1 == w[0].text.size ())
        {
          // NAME= and its value, printed as an assignment's: where a word's
          // empty quotes would go in front and make it none.
          out += w[0].text;
          word_text (word (w.begin () + 1, w.end ()));
        }
      else
        word_text (w);
      if (out.size () == before)
        out += "''";
      sep = " ";
    }
  if (c.assignments.empty () && c.words.empty () && c.redirections.empty ())
    out += "''"; // cannot come from the parser
}

void
printer::compound_text (const command &c)
{
  const compound &b = *c.body;
  switch (c.kind)
    {
    case command::brace_group:
      out += "{";
      newline ();
      list (b.body);
      out += "}";
      break;
    case command::subshell:
      out += "(";
      newline ();
      list (b.body);
      out += ")";
      break;
    case command::for_loop:
      out += "for " + b.name;
      if (b.has_in)
        {
          out += " in";
          for (const word &w : b.words)
            {
              out += ' ';
              size_t before = out.size ();
              word_text (w);
              if (out.size () == before)
                out += "''";
            }
        }
      newline ();
      out += "do";
      newline ();
      list (b.body);
      out += "done";
      break;
    case command::case_clause:
      out += "case ";
      {
        size_t before = out.size ();
        word_text (b.subject);
        if (out.size () == before)
          out += "''";
      }
      out += " in";
      newline ();
      for (const case_item &item : b.items)
        {
          out += "(";
          for (size_t i = 0; i < item.patterns.size (); i++)
            {
              if (i > 0)
                out += " | ";
              size_t before = out.size ();
              word_text (item.patterns[i]);
              if (out.size () == before)
                out += "''";
            }
          out += ")";
          newline ();
          list (item.body);
          out += item.end == case_end::stop        ? ";;"
                 : item.end == case_end::fall_into ? ";&"
                                                   : ";;&";
          newline ();
        }
      out += "esac";
      break;
    case command::if_clause:
      for (size_t i = 0; i < b.branches.size (); i++)
        {
          const if_branch &br = b.branches[i];
          if (i > 0 && br.condition.empty ())
            out += "else";
          else
            {
              out += i == 0 ? "if" : "elif";
              newline ();
              list (br.condition);
              out += "then";
            }
          newline ();
          list (br.body);
        }
      out += "fi";
      break;
    case command::while_loop:
    case command::until_loop:
      out += c.kind == command::while_loop ? "while" : "until";
      newline ();
      list (b.condition);
      out += "do";
      newline ();
      list (b.body);
      out += "done";
      break;
    case command::function_definition:
      // A name that reads as a reserved word or as NAME=value in command
      // position keeps the keyword that let it be a name.
      if (!name_reads_as_command (b.name))
        out += "function ";
      out += b.name + " () ";
      if (b.function_body != nullptr)
        command_text (*b.function_body);
      break;
    case command::simple:
      break;
    }
}

void
printer::pipeline_text (const pipeline &p)
{
  if (p.timed)
    out += "time ";
  if (p.negated)
    out += "! ";
  for (size_t i = 0; i < p.commands.size (); i++)
    {
      if (i > 0)
        out += i - 1 < p.with_errors.size () && p.with_errors[i - 1] ? " |& "
                                                                     : " | ";
      command_text (p.commands[i]);
    }
}

void
printer::and_or_list (const and_or &item)
{
  for (size_t i = 0; i < item.pipelines.size (); i++)
    {
      if (item.connectors[i] == connector::and_then)
        out += " && ";
      else if (item.connectors[i] == connector::or_else)
        out += " || ";
      pipeline_text (item.pipelines[i]);
    }
  if (item.background)
    out += " &";
}

void
printer::list (const command_list &l)
{
  for (const and_or &item : l)
    {
      and_or_list (item);
      newline ();
    }
}

} // namespace

std::string
format_list (const command_list &list)
{
  printer p;
  p.list (list);
  return p.out;
}

std::string
format_word (const word &w)
{
  printer p;
  p.word_text (w);
  return p.out;
}

} // namespace tuk
