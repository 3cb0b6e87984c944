// Arithmetic expansion: the value of the text between $(( and )), after
// the parameters, commands and quotes in it have been expanded.
//
// The language is C's integer expressions as sh and bash have them:
//   unary + - ! ~, ++ and -- before or after a variable, ** (right to
//   left), * / %, + -, << >>, < <= > >=, == !=, &, ^, |, &&, ||, ?:,
//   = *= /= %= += -= <<= >>= &= ^= |=, the comma, parentheses;
// constants in decimal, octal (0NN), hexadecimal (0xNN) or BASE#DIGITS
// (BASE 2 to 64, digits 0-9 a-z A-Z @ _); variables by name.  Values are
// 64-bit signed integers that wrap around on overflow.  A variable's value
// is itself evaluated as an expression; an unset or empty one is 0.  The
// side of && || ?: that is not taken is parsed but neither evaluated nor
// assigned.
//
// Errors give the message bash gives, word for word, so that scripts and
// the side-by-side tables see the same text.
#ifndef TUK_HOST_ARITH_H
#define TUK_HOST_ARITH_H

#include <stdint.h>

#include <string>

namespace tuk
{

// How an expression reads and sets the shell's variables.
class arith_variables
{
public:
  virtual ~arith_variables () = default;

  // NAME's value, or null when NAME is unset.  The pointer need only
  // stay valid until the next call on this object.
  virtual const std::string *get (const std::string &name) = 0;

  // Gives NAME the text VALUE.  When it cannot (a read-only variable),
  // returns false with *ERROR the whole message, without the shell's
  // "tuk: " prefix.
  virtual bool set (const std::string &name, const std::string &value,
                    std::string *error)
      = 0;
};

// The deepest nesting of parentheses and of variables whose values are
// expressions: each level costs stack, and a variable naming itself would
// never end.
constexpr int arith_max_depth = 1024;

// Evaluates EXPR.  On success returns true with *VALUE set.  On failure
// returns false with *ERROR as bash words it after its "bash: " prefix,
// e.g. `1/0: division by 0 (error token is "0")'; variables assigned
// before the error keep their new values, as in bash.  With NOUNSET, a
// variable that is unset is the error `NAME: unbound variable'.
bool arith_evaluate (const std::string &expr, arith_variables *vars,
                     bool nounset, int64_t *value, std::string *error);

} // namespace tuk

#endif
