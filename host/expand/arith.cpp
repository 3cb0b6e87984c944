#include "expand/arith.h"

#include <string.h>

#include <vector>

#include "stack_guard.h"

namespace tuk
{

namespace
{

// Tokens: a single-character operator is its own character; the others
// are numbered above every character.
enum token : int
{
  end_of_input = 0,
  number = 256,
  identifier,
  op_le,     // <=
  op_ge,     // >=
  op_eqeq,   // ==
  op_ne,     // !=
  op_shl,    // <<
  op_shr,    // >>
  op_and,    // &&
  op_or,     // ||
  op_power,  // **
  op_preinc, // ++ before a name
  op_predec,
  op_postinc, // ++ after a name
  op_postdec,
  op_assign, // OP= (which OP: assign_op)
  conditional // a whole ?: was just read, for the assignment check
};

bool
is_blank (char c)
{
  return c == ' ' || c == '\t' || c == '\n';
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
is_alnum (char c)
{
  return is_name_char (c) && c != '_';
}

// A single character that may stand as an operator.
bool
is_operator_char (int c)
{
  return c < 256 && c > 0 && strchr ("=<>+-*/%!()&|^~?:,", c) != nullptr;
}

// Whether the N characters at TEXT are a decimal number as a constant is
// written, digits alone with no leading 0 (which would make it octal),
// and its value into *VALUE, wrapping around as constant does.
bool
plain_decimal (const char *text, size_t n, int64_t *value)
{
  if (n == 0 || (text[0] == '0' && n > 1))
    return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++)
    {
      if (text[i] < '0' || text[i] > '9')
        return false;
      v = v * 10 + (uint64_t)(text[i] - '0');
    }
  *value = (int64_t)v;
  return true;
}

bool
plain_decimal (const std::string &text, int64_t *value)
{
  return plain_decimal (text.data (), text.size (), value);
}

// Thrown with the whole message; caught once, in arith_evaluate.
struct arith_error
{
  std::string message;
};

// What every level of nesting shares: the variables, whether the current
// branch is evaluated, how deep the nesting is.
struct evaluation
{
  arith_variables *vars;
  bool nounset;
  int noeval = 0;
  int depth = 1; // the whole expression is the first level, as in bash
};

uint64_t
power_of (uint64_t base, int64_t exponent)
{
  uint64_t result = 1;
  uint64_t e = (uint64_t)exponent;
  while (e != 0)
    {
      if (e & 1)
        result *= base;
      e >>= 1;
      base *= base;
    }
  return result;
}

// One expression's text being read and evaluated together, as bash does:
// the reader keeps one token ahead, and the position of the last token read
// is where an error points.
class evaluator
{
public:
  evaluator (evaluation *shared, const std::string &text)
      : shared_ (shared), text_ (text)
  {
  }

  int64_t
  run ()
  {
    size_t i = 0;
    while (i < text_.size () && is_blank (text_[i]))
      i++;
    if (i == text_.size ())
      return 0;
    read_token ();
    int64_t v = comma ();
    if (current_ != end_of_input)
      fail ("syntax error in expression");
    return v;
  }

private:
  evaluation *shared_;
  const std::string &text_;
  size_t next_ = 0;                      // where the next token starts
  size_t last_start_ = std::string::npos; // where the last token began
  int current_ = end_of_input;
  int previous_ = end_of_input;
  int assign_op_ = 0;
  int64_t token_value_ = 0;
  std::string token_name_;

  [[noreturn]] void
  fail (const char *message, size_t token_end = std::string::npos)
  {
    size_t start = 0;
    while (start < text_.size ()
           && (text_[start] == ' ' || text_[start] == '\t'))
      start++;
    std::string shown = text_.substr (0, token_end);
    shown = start < shown.size () ? shown.substr (start) : std::string ();
    std::string token;
    if (last_start_ != std::string::npos && last_start_ < text_.size ())
      token = text_.substr (last_start_, token_end == std::string::npos
                                             ? std::string::npos
                                             : token_end - last_start_);
    throw arith_error{ shown + ": " + message + " (error token is \"" + token
                       + "\")" };
  }

  void
  enter ()
  {
    // The count bounds what a script can ask for; the stack's own measure
    // what this build and stack limit can give.
    if (shared_->depth >= arith_max_depth || stack_exhausted ())
      fail ("expression recursion level exceeded");
    shared_->depth++;
  }

  void leave () { shared_->depth--; }

  bool evaluating () const { return shared_->noeval == 0; }

  void
  assign (const std::string &name, int64_t value)
  {
    if (!evaluating ())
      return;
    std::string error;
    if (!shared_->vars->set (name, std::to_string (value), &error))
      throw arith_error{ error };
  }

  // NAME's value as an expression of its own.
  int64_t
  variable_value (const std::string &name)
  {
    if (!evaluating ())
      return 0;
    const std::string *value = shared_->vars->get (name);
    if (value == nullptr && shared_->nounset)
      throw arith_error{ name + ": unbound variable" };
    if (value == nullptr || value->empty ())
      return 0;
    enter ();
    // Most values are numbers as the shell wrote them: read at once, not
    // as an expression of their own.
    int64_t v;
    if (!plain_decimal (*value, &v))
      {
        std::string copy = *value; // the variables may change under us
        v = evaluator (shared_, copy).run ();
      }
    leave ();
    return v;
  }

  // A constant: decimal, 0 octal, 0x hexadecimal, or BASE#DIGITS.
  int64_t
  constant (size_t start, size_t end)
  {
    size_t i = start;
    uint64_t base = 10;
    bool found_base = false;
    if (text_[i] == '0')
      {
        i++;
        if (i == end)
          return 0;
        if (text_[i] == 'x' || text_[i] == 'X')
          {
            base = 16;
            i++;
          }
        else
          base = 8;
        found_base = true;
      }
    uint64_t value = 0;
    for (; i < end; i++)
      {
        char c = text_[i];
        if (c == '#')
          {
            if (found_base)
              fail ("invalid number", end);
            if (value < 2 || value > 64)
              fail ("invalid arithmetic base", end);
            base = value;
            value = 0;
            found_base = true;
            if (i + 1 == end)
              fail ("invalid integer constant", end);
            continue;
          }
        uint64_t digit;
        if (c >= '0' && c <= '9')
          digit = (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'z')
          digit = (uint64_t)(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z')
          // Up to base 36 the letters' case does not matter.
          digit = (uint64_t)(c - 'A') + (base <= 36 ? 10 : 36);
        else if (c == '@')
          digit = 62;
        else
          digit = 63; // '_'
        if (digit >= base)
          fail ("value too great for base", end);
        value = value * base + digit;
      }
    return (int64_t)value;
  }

  // The token after an identifier is `=' alone, so the name is only the
  // target of an assignment and its value is not needed.
  bool
  assigned_next (size_t from) const
  {
    while (from < text_.size () && is_blank (text_[from]))
      from++;
    return from < text_.size () && text_[from] == '='
           && (from + 1 == text_.size () || text_[from + 1] != '=');
  }

  // Reads the next token into current_.  Only the skipping of blanks is
  // done here; each kind of token has a reader of its own, so that the
  // common path through here stays short.
  void
  read_token ()
  {
    size_t i = next_;
    while (i < text_.size () && is_blank (text_[i]))
      i++;
    if (i == text_.size ())
      {
        next_ = i;
        previous_ = current_;
        current_ = end_of_input;
        return;
      }
    last_start_ = i;
    char c = text_[i];
    if (is_name_start (c))
      read_identifier (i);
    else if (c >= '0' && c <= '9')
      read_number (i);
    else
      read_operator (i);
  }

  void
  read_identifier (size_t i)
  {
    size_t end = i;
    while (end < text_.size () && is_name_char (text_[end]))
      end++;
    token_name_.assign (text_, i, end - i);
    next_ = end;
    token_value_ = (current_ == op_preinc || current_ == op_predec
                    || !assigned_next (end))
                       ? variable_value (token_name_)
                       : 0;
    previous_ = current_;
    current_ = identifier;
  }

  void
  read_number (size_t i)
  {
    size_t end = i;
    while (end < text_.size ()
           && (is_alnum (text_[end]) || text_[end] == '#'
               || text_[end] == '@' || text_[end] == '_'))
      end++;
    token_value_ = constant (i, end);
    next_ = end;
    previous_ = current_;
    current_ = number;
  }

  void
  read_operator (size_t i)
  {
    char c = text_[i];
    int t = (unsigned char)c;
    char c1 = i + 1 < text_.size () ? text_[i + 1] : '\0';
    size_t len = 2;
    if (c == '=' && c1 == '=')
      t = op_eqeq;
    else if (c == '!' && c1 == '=')
      t = op_ne;
    else if (c == '>' && c1 == '=')
      t = op_ge;
    else if (c == '<' && c1 == '=')
      t = op_le;
    else if ((c == '<' || c == '>') && c1 == c)
      {
        t = c == '<' ? op_shl : op_shr;
        if (i + 2 < text_.size () && text_[i + 2] == '=')
          {
            assign_op_ = t;
            t = op_assign;
            len = 3;
          }
      }
    else if (c == '&' && c1 == '&')
      t = op_and;
    else if (c == '|' && c1 == '|')
      t = op_or;
    else if (c == '*' && c1 == '*')
      t = op_power;
    else if ((c == '+' || c == '-') && c1 == c && current_ == identifier)
      t = c == '+' ? op_postinc : op_postdec;
    else if ((c == '+' || c == '-') && c1 == c && current_ == number
             && (previous_ == op_preinc || previous_ == op_predec))
      // ++x++: the first ++ already made x a value.
      fail (c == '+' ? "++: assignment requires lvalue"
                     : "--: assignment requires lvalue");
    else if ((c == '+' || c == '-') && c1 == c)
      {
        // ++ or -- is an increment only before a name; otherwise it is
        // two signs, as in 1 ++ 2.
        size_t j = i + 2;
        while (j < text_.size () && is_blank (text_[j]))
          j++;
        if (j < text_.size () && is_name_start (text_[j]))
          t = c == '+' ? op_preinc : op_predec;
        else
          len = 1;
      }
    else if (c1 == '=' && strchr ("*/%+-&^|", c) != nullptr)
      {
        assign_op_ = (unsigned char)c;
        t = op_assign;
      }
    else if (!is_operator_char (t))
      {
        if (current_ == number || current_ == identifier)
          fail ("syntax error: invalid arithmetic operator");
        fail ("syntax error: operand expected");
      }
    else
      len = 1;
    next_ = i + len;
    previous_ = current_;
    current_ = t;
  }

  int64_t
  comma ()
  {
    int64_t v = assignment ();
    while (current_ == ',')
      {
        read_token ();
        v = assignment ();
      }
    return v;
  }

  int64_t
  assignment ()
  {
    int64_t v = conditional_expr ();
    if (current_ != '=' && current_ != op_assign)
      return v;
    bool compound = current_ == op_assign;
    int op = assign_op_;
    if (previous_ != identifier)
      fail ("attempted assignment to non-variable");
    std::string name = token_name_;
    int64_t lhs = v;
    read_token ();
    enter ();
    int64_t rhs = assignment ();
    leave ();
    if (compound)
      rhs = binary_op (op, lhs, rhs, std::string::npos);
    assign (name, rhs);
    return rhs;
  }

  int64_t
  conditional_expr ()
  {
    int64_t condition = binary (1);
    if (current_ != '?')
      return condition;
    bool skip_then = condition == 0;
    if (skip_then)
      shared_->noeval++;
    read_token ();
    if (current_ == end_of_input || current_ == ':')
      fail ("expression expected");
    int64_t then_value = comma ();
    if (skip_then)
      shared_->noeval--;
    if (current_ != ':')
      fail ("`:' expected for conditional expression");
    bool skip_else = condition != 0;
    if (skip_else)
      shared_->noeval++;
    read_token ();
    if (current_ == end_of_input)
      fail ("expression expected");
    enter ();
    int64_t else_value = conditional_expr ();
    leave ();
    if (skip_else)
      shared_->noeval--;
    previous_ = conditional;
    return condition != 0 ? then_value : else_value;
  }

  // The binding strength of a binary operator, 0 for none.
  static int
  precedence (int t)
  {
    switch (t)
      {
      case op_or:
        return 1;
      case op_and:
        return 2;
      case '|':
        return 3;
      case '^':
        return 4;
      case '&':
        return 5;
      case op_eqeq:
      case op_ne:
        return 6;
      case '<':
      case '>':
      case op_le:
      case op_ge:
        return 7;
      case op_shl:
      case op_shr:
        return 8;
      case '+':
      case '-':
        return 9;
      case '*':
      case '/':
      case '%':
        return 10;
      default:
        return 0;
      }
  }

  // OP applied to A and B, wrapping around as two's complement does.
  // DIVISOR_AT is where the divisor's text starts, for the message.
  int64_t
  binary_op (int op, int64_t a, int64_t b, size_t divisor_at)
  {
    uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
    switch (op)
      {
      case '|':
        return (int64_t)(ua | ub);
      case '^':
        return (int64_t)(ua ^ ub);
      case '&':
        return (int64_t)(ua & ub);
      case op_eqeq:
        return a == b;
      case op_ne:
        return a != b;
      case '<':
        return a < b;
      case '>':
        return a > b;
      case op_le:
        return a <= b;
      case op_ge:
        return a >= b;
      case op_shl:
        // The count taken modulo 64, as the processor does it.
        return (int64_t)(ua << (ub & 63));
      case op_shr:
        return a >> (ub & 63);
      case '+':
        return (int64_t)(ua + ub);
      case '-':
        return (int64_t)(ua - ub);
      case '*':
        return (int64_t)(ua * ub);
      case '/':
      case '%':
        if (b == 0)
          {
            if (!evaluating ())
              return 0;
            if (divisor_at != std::string::npos)
              {
                while (divisor_at < text_.size ()
                       && is_blank (text_[divisor_at]))
                  divisor_at++;
                last_start_ = divisor_at;
              }
            fail ("division by 0");
          }
        if (a == INT64_MIN && b == -1)
          return op == '/' ? INT64_MIN : 0;
        return op == '/' ? a / b : a % b;
      default:
        return 0;
      }
  }

  // Left-associative binary operators of at least strength MIN.
  int64_t
  binary (int min)
  {
    int64_t v = power ();
    for (;;)
      {
        int op = current_;
        int p = precedence (op);
        if (p == 0 || p < min)
          return v;
        size_t operand_at = next_;
        bool skip = (op == op_and && v == 0) || (op == op_or && v != 0);
        if (skip)
          shared_->noeval++;
        read_token ();
        int64_t rhs = binary (p + 1);
        if (skip)
          shared_->noeval--;
        if (op == op_and)
          v = v != 0 && rhs != 0;
        else if (op == op_or)
          v = v != 0 || rhs != 0;
        else
          v = binary_op (op, v, rhs, operand_at);
        previous_ = number;
      }
  }

  // ** binds right to left: 2**3**2 is 2**9.  Read as a chain, folded from
  // the right, so that a long chain needs no deep recursion.
  int64_t
  power ()
  {
    int64_t first = unary ();
    if (current_ != op_power)
      return first;
    std::vector<int64_t> operands{ first };
    while (current_ == op_power)
      {
        read_token ();
        operands.push_back (unary ());
        previous_ = number;
      }
    int64_t v = operands.back ();
    for (size_t i = operands.size () - 1; i-- > 0;)
      {
        if (v == 0)
          v = 1;
        else if (v < 0)
          fail ("exponent less than 0");
        else
          v = (int64_t)power_of ((uint64_t)operands[i], v);
      }
    return v;
  }

  // Prefix ! ~ - +, read in a loop and applied from the innermost out.
  int64_t
  unary ()
  {
    if (current_ != '!' && current_ != '~' && current_ != '-'
        && current_ != '+')
      return primary ();
    std::string ops; // seldom more than a few: no allocation
    while (current_ == '!' || current_ == '~' || current_ == '-'
           || current_ == '+')
      {
        ops += (char)current_;
        read_token ();
      }
    int64_t v = primary ();
    for (size_t i = ops.size (); i-- > 0;)
      {
        if (ops[i] == '!')
          v = v == 0;
        else if (ops[i] == '~')
          v = (int64_t) ~(uint64_t)v;
        else if (ops[i] == '-')
          v = (int64_t)(0 - (uint64_t)v);
        previous_ = number;
      }
    return v;
  }

  int64_t
  primary ()
  {
    if (current_ == op_preinc || current_ == op_predec)
      {
        int op = current_;
        read_token ();
        if (current_ != identifier)
          fail ("identifier expected after pre-increment or pre-decrement");
        int64_t v = (int64_t)((uint64_t)token_value_
                              + (op == op_preinc ? 1 : (uint64_t)-1));
        assign (token_name_, v);
        current_ = number; // ++x = 7 assigns to no variable
        read_token ();
        return v;
      }
    if (current_ == '(')
      {
        enter ();
        read_token ();
        int64_t v = comma ();
        if (current_ != ')')
          fail ("missing `)'");
        leave ();
        read_token ();
        return v;
      }
    if (current_ == number)
      {
        int64_t v = token_value_;
        read_token ();
        return v;
      }
    if (current_ == identifier)
      {
        int64_t v = token_value_;
        read_token ();
        // A ++ or -- token leaves token_name_ alone: it is still the name
        // just read.
        if (current_ == op_postinc || current_ == op_postdec)
          {
            assign (token_name_, (int64_t)((uint64_t)v
                                    + (current_ == op_postinc
                                           ? 1
                                           : (uint64_t)-1)));
            current_ = number; // x++ = 7 assigns to no variable
            read_token ();
          }
        return v;
      }
    fail ("syntax error: operand expected");
  }
};

size_t
skip_blanks (const std::string &expr, size_t i)
{
  while (i < expr.size () && is_blank (expr[i]))
    i++;
  return i;
}

// The NAME or decimal NUMBER at *AT in EXPR, read as the evaluator reads
// it, into *VALUE, *AT past it.  False when anything else stands there,
// or when only the evaluator can say what it gives: a name unset under
// set -u, a value that is no plain number, a constant in another base.
bool
quick_operand (const std::string &expr, size_t *at, const evaluation &shared,
               int64_t *value)
{
  size_t i = *at, n = expr.size ();
  if (i == n)
    return false;
  size_t end = i;
  if (is_name_start (expr[i]))
    {
      while (end < n && is_name_char (expr[end]))
        end++;
      const std::string *text = shared.vars->get (expr.substr (i, end - i));
      if (text == nullptr || text->empty ())
        {
          if (text == nullptr && shared.nounset)
            return false;
          *value = 0;
        }
      // The evaluator reads a value a level deeper, which the stack
      // might refuse.
      else if (stack_exhausted () || !plain_decimal (*text, value))
        return false;
      *at = end;
      return true;
    }
  while (end < n && expr[end] >= '0' && expr[end] <= '9')
    end++;
  // What would make it a constant of another form (BASE#DIGITS, 1a).
  if (end < n
      && (is_alnum (expr[end]) || expr[end] == '#' || expr[end] == '@'
          || expr[end] == '_'))
    return false;
  if (!plain_decimal (expr.data () + i, end - i, value))
    return false;
  *at = end;
  return true;
}

// EXPR when it is an operand alone, or two joined by + or - (i+1 in a
// loop, as most expressions are), into *VALUE; false for any other
// expression, which the evaluator reads.  Reading the variables changes
// nothing, so what is given up here is read again there as it was.
bool
quick_sum (const std::string &expr, const evaluation &shared, int64_t *value)
{
  size_t n = expr.size ();
  size_t i = skip_blanks (expr, 0);
  int64_t a;
  if (i == n || !quick_operand (expr, &i, shared, &a))
    return false;
  i = skip_blanks (expr, i);
  if (i == n)
    {
      *value = a;
      return true;
    }
  char op = expr[i];
  // Not ++, --, += or -=.
  if ((op != '+' && op != '-') || i + 1 == n || expr[i + 1] == op
      || expr[i + 1] == '=')
    return false;
  i = skip_blanks (expr, i + 1);
  int64_t b;
  if (!quick_operand (expr, &i, shared, &b) || skip_blanks (expr, i) != n)
    return false;
  *value = op == '+' ? (int64_t)((uint64_t)a + (uint64_t)b)
                     : (int64_t)((uint64_t)a - (uint64_t)b);
  return true;
}

} // namespace

bool
arith_evaluate (const std::string &expr, arith_variables *vars, bool nounset,
                int64_t *value, std::string *error)
{
  evaluation shared{ vars, nounset };
  if (quick_sum (expr, shared, value))
    return true;
  try
    {
      *value = evaluator (&shared, expr).run ();
      return true;
    }
  catch (arith_error &e)
    {
      *error = std::move (e.message);
      return false;
    }
}

} // namespace tuk
