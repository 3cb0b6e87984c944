#include "read/parse.h"

#include <string.h>

namespace tuk
{

namespace
{

enum class token_kind
{
  word,
  pipe,
  and_if,
  or_if,
  semicolon,
  ampersand,
  newline,
  redirect,
  end
};

struct token
{
  token_kind kind;
  size_t start; // offset in the text
  word value;   // a word
  bool plain;   // a word without quotes or parameters: may be reserved
  std::string spelling; // a word's characters as typed, or the operator
  redirection redir;    // a redirection's operator (target not yet read)
};

// Words that sh reads as the start or part of a compound command.  Taken
// as command names they would run something else than what was written,
// so they are refused where sh would see them.
const char *const reserved_words[]
    = { "if",   "then", "else",  "elif", "fi",       "case", "esac",
        "for",  "while", "until", "do",  "done",     "in",   "{",
        "}",    "!",     "[[",    "]]",  "function", "select" };

// The reserved word that WORD is, or null.  Every command word is looked
// up, so the length rules out most of them before any comparison.
const char *
reserved_word (const std::string &word)
{
  if (word.empty () || word.size () > 8)
    return nullptr;
  for (const char *r : reserved_words)
    if (r[0] == word[0] && strcmp (r, word.c_str ()) == 0)
      return r;
  return nullptr;
}

bool
ends_word (char c)
{
  return is_blank (c) || c == '\n' || strchr ("|&;<>()", c) != nullptr;
}

bool
is_name_start (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool
is_name_char (char c)
{
  return is_name_start (c) || (c >= '0' && c <= '9');
}

bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}

class lexer
{
public:
  lexer (const std::string &text, bool at_end) : s_ (text), at_end_ (at_end)
  {
  }

  // The next token into *T; false on an error (status_ and error_ say).
  bool next (token *t);

  parse_status status_ = parse_status::ok;
  std::string error_;

private:
  bool fail (const std::string &what, bool incomplete = false)
  {
    status_ = incomplete ? parse_status::incomplete : parse_status::error;
    error_ = what;
    return false;
  }
  void add_text (word *w, char c, bool quoted);
  bool read_word (token *t);
  bool read_dollar (word *w, bool quoted);
  bool read_redirection (token *t, int fd);
  bool read_operator (token *t, int fd);
  bool skip_continuations ();

  const std::string &s_;
  bool at_end_;
  size_t i_ = 0;
};

void
lexer::add_text (word *w, char c, bool quoted)
{
  // An empty quoted piece is kept apart: it marks a word that exists even
  // when everything else in it expands to nothing.
  if (w->empty () || w->back ().kind != word_piece::literal
      || w->back ().quoted != quoted || (quoted && w->back ().text.empty ()))
    w->push_back ({ word_piece::literal, std::string (), quoted });
  w->back ().text += c;
}

// A backslash before a newline joins the lines, outside single quotes.
bool
lexer::skip_continuations ()
{
  bool skipped = false;
  while (i_ + 1 < s_.size () && s_[i_] == '\\' && s_[i_ + 1] == '\n')
    {
      i_ += 2;
      skipped = true;
    }
  return skipped;
}

bool
lexer::read_dollar (word *w, bool quoted)
{
  // s_[i_] is '$'.
  size_t n = s_.size ();
  size_t at = i_;
  char c = i_ + 1 < n ? s_[i_ + 1] : '\0';
  if (c == '(')
    {
      if (i_ + 2 < n && s_[i_ + 2] == '(')
        return fail ("arithmetic expansion '$((' is not supported");
      return fail ("command substitution '$(' is not supported");
    }
  if (c == '{')
    {
      size_t close = s_.find ('}', i_ + 2);
      size_t j = i_ + 2;
      std::string name;
      if (j < n && (is_digit (s_[j]) || strchr ("?$!#@*", s_[j]) != nullptr)
          && j + 1 < n && s_[j + 1] == '}')
        name = s_.substr (j, 1);
      else if (j < n && is_name_start (s_[j]))
        {
          size_t k = j;
          while (k < n && is_name_char (s_[k]))
            k++;
          if (k < n && s_[k] == '}')
            name = s_.substr (j, k - j);
        }
      if (name.empty ())
        {
          if (close == std::string::npos)
            return fail ("unterminated '${'", true);
          // The message is one line: quote the expansion only when it
          // is short and printable.
          std::string what = s_.substr (at, close - at + 1);
          bool printable = what.size () <= 40;
          for (unsigned char ch : what)
            printable = printable && ch >= 0x20 && ch != 0x7f;
          return fail ("parameter expansion '" + (printable ? what : "${...}")
                       + "' is not supported");
        }
      w->push_back ({ word_piece::parameter, name, quoted });
      i_ = j + name.size () + 1;
      return true;
    }
  if (is_digit (c) || (c != '\0' && strchr ("?$!#@*", c) != nullptr))
    {
      w->push_back ({ word_piece::parameter, std::string (1, c), quoted });
      i_ += 2;
      return true;
    }
  if (is_name_start (c))
    {
      size_t k = i_ + 1;
      while (k < n && is_name_char (s_[k]))
        k++;
      w->push_back ({ word_piece::parameter, s_.substr (i_ + 1, k - i_ - 1),
                      quoted });
      i_ = k;
      return true;
    }
  if (c == '\'' && !quoted)
    return fail ("quoting \"$'...'\" is not supported");
  // Any other '$' is itself, as in sh.
  add_text (w, '$', quoted);
  i_++;
  return true;
}

bool
lexer::read_word (token *t)
{
  size_t n = s_.size ();
  t->kind = token_kind::word;
  t->plain = true;
  size_t begin = i_;
  while (i_ < n)
    {
      if (skip_continuations ())
        continue;
      char c = s_[i_];
      if (ends_word (c))
        break;
      if (c == '\'')
        {
          size_t close = s_.find ('\'', i_ + 1);
          if (close == std::string::npos)
            return fail ("unterminated single quote", true);
          // '' is an empty word of its own, so it needs a piece.
          t->value.push_back (
              { word_piece::literal, s_.substr (i_ + 1, close - i_ - 1), true });
          t->plain = false;
          i_ = close + 1;
        }
      else if (c == '"')
        {
          t->plain = false;
          size_t pieces_before = t->value.size ();
          size_t chars_before
              = t->value.empty () ? 0 : t->value.back ().text.size ();
          i_++;
          for (;;)
            {
              if (i_ >= n)
                return fail ("unterminated double quote", true);
              c = s_[i_];
              if (c == '"')
                {
                  // "" is an empty word of its own, so it needs a piece;
                  // "$@" of no parameters is no word at all.
                  if (t->value.size () == pieces_before
                      && (t->value.empty ()
                          || t->value.back ().text.size () == chars_before
                          || !t->value.back ().quoted))
                    t->value.push_back ({ word_piece::literal, std::string (), true });
                  i_++;
                  break;
                }
              if (c == '\\' && i_ + 1 < n
                  && strchr ("$`\"\\\n", s_[i_ + 1]) != nullptr)
                {
                  if (s_[i_ + 1] != '\n')
                    add_text (&t->value, s_[i_ + 1], true);
                  i_ += 2;
                  continue;
                }
              if (c == '`')
                return fail ("command substitution '`' is not supported");
              if (c == '$')
                {
                  if (!read_dollar (&t->value, true))
                    return false;
                  continue;
                }
              add_text (&t->value, c, true);
              i_++;
            }
        }
      else if (c == '\\')
        {
          t->plain = false;
          if (i_ + 1 >= n)
            {
              if (!at_end_)
                return fail ("backslash at end of line", true);
              add_text (&t->value, '\\', true);
              i_++;
              continue;
            }
          add_text (&t->value, s_[i_ + 1], true);
          i_ += 2;
        }
      else if (c == '`')
        return fail ("command substitution '`' is not supported");
      else if (c == '$')
        {
          t->plain = false;
          if (!read_dollar (&t->value, false))
            return false;
        }
      else
        {
          add_text (&t->value, c, false);
          i_++;
        }
    }
  t->spelling = s_.substr (begin, i_ - begin);
  return true;
}

bool
lexer::read_redirection (token *t, int fd)
{
  if (!read_operator (t, fd))
    return false;
  t->spelling = s_.substr (t->start, i_ - t->start);
  return true;
}

bool
lexer::read_operator (token *t, int fd)
{
  size_t n = s_.size ();
  char c = s_[i_];
  char d = i_ + 1 < n ? s_[i_ + 1] : '\0';
  t->kind = token_kind::redirect;
  t->redir = redirection{ fd, redirection_op::input, word (), -1 };
  if (c == '<')
    {
      if (d == '<')
        return fail ("here-document '<<' is not supported");
      if (d == '>')
        return fail ("'<>' is not supported");
      if (d == '(')
        return fail ("process substitution '<(' is not supported");
      if (t->redir.fd < 0)
        t->redir.fd = 0;
      if (d == '&')
        {
          t->redir.op = redirection_op::dup;
          i_ += 2;
        }
      else
        {
          t->redir.op = redirection_op::input;
          i_ += 1;
        }
    }
  else
    {
      if (d == '|')
        return fail ("'>|' is not supported");
      if (d == '(')
        return fail ("process substitution '>(' is not supported");
      if (t->redir.fd < 0)
        t->redir.fd = 1;
      if (d == '>')
        {
          t->redir.op = redirection_op::append;
          i_ += 2;
        }
      else if (d == '&')
        {
          t->redir.op = redirection_op::dup;
          i_ += 2;
        }
      else
        {
          t->redir.op = redirection_op::output;
          i_ += 1;
        }
    }
  if (t->redir.op == redirection_op::dup)
    {
      // Only a descriptor may follow: "&" glued to ">" never starts a file
      // name.
      if (i_ < n && is_digit (s_[i_]) && (i_ + 1 >= n || ends_word (s_[i_ + 1])))
        {
          t->redir.from_fd = s_[i_] - '0';
          i_++;
          if (t->redir.from_fd > 2)
            return fail ("descriptor " + std::to_string (t->redir.from_fd)
                         + " is not supported");
        }
      else if (i_ < n && s_[i_] == '-')
        return fail ("closing a descriptor with '&-' is not supported");
      else
        return fail (std::string ("'") + c
                     + "&' must be followed by a descriptor 0, 1 or 2");
    }
  return true;
}

bool
lexer::next (token *t)
{
  size_t n = s_.size ();
  *t = token ();
  for (;;)
    {
      while (i_ < n && is_blank (s_[i_]))
        i_++;
      if (skip_continuations ())
        continue;
      if (i_ < n && s_[i_] == '#')
        {
          while (i_ < n && s_[i_] != '\n')
            i_++;
        }
      break;
    }
  t->start = i_;
  if (i_ >= n)
    {
      t->kind = token_kind::end;
      return true;
    }
  char c = s_[i_];
  char d = i_ + 1 < n ? s_[i_ + 1] : '\0';
  switch (c)
    {
    case '\n':
      t->kind = token_kind::newline;
      t->spelling = "newline";
      i_++;
      return true;
    case '|':
      if (d == '&')
        return fail ("'|&' is not supported");
      t->kind = d == '|' ? token_kind::or_if : token_kind::pipe;
      t->spelling = d == '|' ? "||" : "|";
      i_ += d == '|' ? 2 : 1;
      return true;
    case '&':
      if (d == '>')
        return fail ("'&>' is not supported");
      t->kind = d == '&' ? token_kind::and_if : token_kind::ampersand;
      t->spelling = d == '&' ? "&&" : "&";
      i_ += d == '&' ? 2 : 1;
      return true;
    case ';':
      if (d == ';')
        return fail ("';;' is not supported");
      t->kind = token_kind::semicolon;
      t->spelling = ";";
      i_++;
      return true;
    case '(':
      return fail ("'(' is not supported: no subshells or functions");
    case ')':
      return fail ("')' is not supported: no subshells or functions");
    case '<':
    case '>':
      return read_redirection (t, -1);
    default:
      break;
    }
  // A digit glued to '<' or '>' is the descriptor, never a word.
  if (is_digit (c))
    {
      size_t k = i_;
      while (k < n && is_digit (s_[k]))
        k++;
      if (k < n && (s_[k] == '<' || s_[k] == '>'))
        {
          std::string digits = s_.substr (i_, k - i_);
          if (digits.size () > 1 || digits[0] > '2')
            return fail ("descriptor " + digits + " is not supported");
          i_ = k;
          return read_redirection (t, digits[0] - '0');
        }
    }
  return read_word (t);
}

class parser
{
public:
  parser (const std::string &text, bool at_end) : text_ (text), lex_ (text, at_end)
  {
  }
  parse_status parse (command_list *out, std::string *error);

private:
  bool advance ()
  {
    return lex_.next (&tok_);
  }
  bool fail (const std::string &what, bool incomplete = false)
  {
    if (lex_.status_ == parse_status::ok)
      {
        lex_.status_ = incomplete ? parse_status::incomplete : parse_status::error;
        lex_.error_ = what;
      }
    return false;
  }
  bool skip_newlines ()
  {
    while (tok_.kind == token_kind::newline)
      if (!advance ())
        return false;
    return true;
  }
  bool starts_command () const
  {
    return tok_.kind == token_kind::word || tok_.kind == token_kind::redirect;
  }
  bool parse_command (simple_command *out);
  bool parse_pipeline (pipeline *out);
  bool parse_and_or (and_or *out);

  const std::string &text_;
  lexer lex_;
  token tok_;
};

bool
assignment_of (const token &t, assignment *out)
{
  if (t.value.empty () || t.value[0].kind != word_piece::literal
      || t.value[0].quoted)
    return false;
  const std::string &first = t.value[0].text;
  size_t eq = first.find ('=');
  if (eq == std::string::npos || eq == 0 || !is_name_start (first[0]))
    return false;
  for (size_t k = 1; k < eq; k++)
    if (!is_name_char (first[k]))
      return false;
  out->name = first.substr (0, eq);
  out->value.clear ();
  if (eq + 1 < first.size ())
    out->value.push_back ({ word_piece::literal, first.substr (eq + 1), false });
  out->value.insert (out->value.end (), t.value.begin () + 1, t.value.end ());
  return true;
}

bool
parser::parse_command (simple_command *out)
{
  while (starts_command ())
    {
      if (tok_.kind == token_kind::redirect)
        {
          redirection r = tok_.redir;
          std::string op = tok_.spelling;
          if (!advance ())
            return false;
          if (r.op != redirection_op::dup)
            {
              if (tok_.kind != token_kind::word)
                return fail ("missing file name after '" + op + "'");
              r.target = tok_.value;
              if (!advance ())
                return false;
            }
          out->redirections.push_back (std::move (r));
          continue;
        }
      if (out->words.empty ())
        {
          assignment a;
          if (assignment_of (tok_, &a))
            {
              out->assignments.push_back (std::move (a));
              if (!advance ())
                return false;
              continue;
            }
          // A backslash-newline inside does not stop a reserved word.
          if (tok_.plain && out->assignments.empty () && tok_.value.size () == 1)
            if (const char *r = reserved_word (tok_.value[0].text))
              return fail (std::string ("'") + r + "' is not supported");
        }
      out->words.push_back (std::move (tok_.value));
      if (!advance ())
        return false;
    }
  return true;
}

bool
parser::parse_pipeline (pipeline *out)
{
  size_t start = tok_.start;
  size_t end = start;
  for (;;)
    {
      if (!starts_command ())
        {
          if (tok_.kind == token_kind::end || tok_.kind == token_kind::newline)
            return fail (out->commands.empty ()
                             ? "missing command"
                             : "missing command after '|'",
                         !out->commands.empty () && tok_.kind == token_kind::end);
          return fail ("missing command before '" + tok_.spelling + "'");
        }
      simple_command c;
      if (!parse_command (&c))
        return false;
      out->commands.push_back (std::move (c));
      end = tok_.start;
      if (tok_.kind != token_kind::pipe)
        break;
      if (!advance () || !skip_newlines ())
        return false;
      if (tok_.kind == token_kind::end)
        return fail ("missing command after '|'", true);
    }
  // The text as typed, without the blanks before the next token.
  while (end > start && (is_blank (text_[end - 1]) || text_[end - 1] == '\n'))
    end--;
  out->text = text_.substr (start, end - start);
  return true;
}

bool
parser::parse_and_or (and_or *out)
{
  connector next = connector::none;
  for (;;)
    {
      pipeline p;
      if (!parse_pipeline (&p))
        return false;
      out->connectors.push_back (next);
      out->pipelines.push_back (std::move (p));
      if (tok_.kind != token_kind::and_if && tok_.kind != token_kind::or_if)
        return true;
      next = tok_.kind == token_kind::and_if ? connector::and_then
                                             : connector::or_else;
      std::string op = tok_.spelling;
      if (!advance () || !skip_newlines ())
        return false;
      if (tok_.kind == token_kind::end)
        return fail ("missing command after '" + op + "'", true);
    }
}

parse_status
parser::parse (command_list *out, std::string *error)
{
  out->clear ();
  bool ok = advance ();
  while (ok)
    {
      if (tok_.kind == token_kind::newline)
        {
          ok = advance ();
          continue;
        }
      if (tok_.kind == token_kind::end)
        break;
      and_or item;
      if (!parse_and_or (&item))
        {
          ok = false;
          break;
        }
      if (tok_.kind == token_kind::ampersand)
        {
          item.background = true;
          if (item.pipelines.size () > 1)
            {
              fail ("'&' after '&&' or '||' is not supported: put the "
                    "background pipeline on its own");
              ok = false;
              break;
            }
        }
      out->push_back (std::move (item));
      if (tok_.kind == token_kind::ampersand
          || tok_.kind == token_kind::semicolon
          || tok_.kind == token_kind::newline)
        ok = advance ();
      else if (tok_.kind != token_kind::end)
        {
          fail ("unexpected '" + tok_.spelling + "'");
          ok = false;
        }
    }
  if (!ok)
    {
      *error = lex_.error_;
      out->clear ();
      return lex_.status_ == parse_status::ok ? parse_status::error
                                              : lex_.status_;
    }
  return parse_status::ok;
}

// ---- Printing a tree back ---------------------------------------------------

// Characters are printed by what they mean: a quoted character and an
// unquoted one that is special to the reader both come out in single
// quotes, so that the text is one function of the tree's meaning and
// printing what it reads back gives the same text again.
void
format_word (const word &w, std::string *out)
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
          *out += open ? "'\\'" : "\\'";
          open = false;
        }
      else
        {
          if (!open)
            *out += '\'';
          open = true;
          *out += c;
        }
    if (open)
      *out += '\'';
    run.clear ();
  };
  // An empty quoted piece may be what makes a word of an empty expansion,
  // or what keeps "#", "NAME=" or a reserved word from starting it; one
  // '' in front keeps all of that.
  for (const word_piece &p : w)
    if (p.kind == word_piece::literal && p.quoted && p.text.empty ())
      {
        *out += "''";
        break;
      }
  for (const word_piece &p : w)
    {
      if (p.kind == word_piece::parameter)
        {
          flush ();
          *out += p.quoted ? "\"${" : "${";
          *out += p.text;
          *out += p.quoted ? "}\"" : "}";
          continue;
        }
      for (char c : p.text)
        if (p.quoted || ends_word (c) || strchr ("'\"\\$`", c) != nullptr)
          run += c;
        else
          {
            flush ();
            *out += c;
          }
    }
  flush ();
}

} // namespace

parse_status
parse_text (const std::string &text, bool at_end, command_list *out,
            std::string *error)
{
  parser p (text, at_end);
  return p.parse (out, error);
}

std::string
format_list (const command_list &list)
{
  std::string out;
  for (const and_or &item : list)
    {
      for (size_t i = 0; i < item.pipelines.size (); i++)
        {
          if (item.connectors[i] == connector::and_then)
            out += " && ";
          else if (item.connectors[i] == connector::or_else)
            out += " || ";
          const pipeline &p = item.pipelines[i];
          for (size_t c = 0; c < p.commands.size (); c++)
            {
              if (c > 0)
                out += " | ";
              const simple_command &cmd = p.commands[c];
              const char *sep = "";
              for (const assignment &a : cmd.assignments)
                {
                  out += sep;
                  out += a.name + "=";
                  format_word (a.value, &out);
                  sep = " ";
                }
              for (const word &w : cmd.words)
                {
                  out += sep;
                  // The word must not read back as an assignment or a
                  // reserved word.
                  std::string one;
                  format_word (w, &one);
                  out += one.empty () ? "''" : one;
                  sep = " ";
                }
              for (const redirection &r : cmd.redirections)
                {
                  out += sep;
                  out += std::to_string (r.fd);
                  switch (r.op)
                    {
                    case redirection_op::input:
                      out += "< ";
                      break;
                    case redirection_op::output:
                      out += "> ";
                      break;
                    case redirection_op::append:
                      out += ">> ";
                      break;
                    case redirection_op::dup:
                      out += r.fd == 0 ? "<&" : ">&";
                      out += std::to_string (r.from_fd);
                      break;
                    }
                  if (r.op != redirection_op::dup)
                    {
                      std::string one;
                      format_word (r.target, &one);
                      out += one.empty () ? "''" : one;
                    }
                  sep = " ";
                }
            }
        }
      out += item.background ? " &\n" : "\n";
    }
  return out;
}

} // namespace tuk
