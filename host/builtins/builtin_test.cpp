/*
 * Evaluates the condition given to test or [ and turns it into a status: 0 for true, 1 for false,
 * 2 for a syntax error. builtin_test counts the words, takes off a closing ] and hands the rest to
 * a test_parser. Its evaluate picks a fixed reading for most short conditions; the others go down
 * from expression through disjunction and conjunction to term. The methods share pos, the next
 * unread word, and failed, so words left over at the end can be reported.
 */
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/builtin_io.h"
#include "builtins/number.h"

namespace tuk
{

namespace
{

// The binary operators, by what they compare.
enum class binary_op
{
  none,
  same, differ, before, after,                 // strings
  equal, unequal, less, at_most, greater, at_least, // integers
  newer, older, same_file                      // files
};

// The expression's words, read left to right.  A syntax error is reported
// once and ends the evaluation; the status is then 2 whatever the
// expression's value would have been.
struct test_parser
{
  builtin_output &out;
  char **argv; // the expression's words, without the name or a closing ]
  // One past the last word that may be read; evaluate lowers it for a while to hide a closing
  // parenthesis from two_words.
  int argc;
  int pos = 0;
  // Once set, the returned bool means nothing, since a ! further up may have turned a false into
  // true. builtin_test therefore looks here before it looks at the value.
  bool failed = false;

  void error (const char *format, const char *word = "")
  {
    if (!failed)
      out.message (format, word);
    failed = true;
  }

  bool is (int at, const char *word) const
  {
    return at < argc && strcmp (argv[at], word) == 0;
  }

  // Steps past the current word; NEED_MORE: the next one must exist.
  void advance (bool need_more)
  {
    pos++;
    if (need_more && pos >= argc)
      error ("argument expected");
  }

  bool expression ();
  bool disjunction ();
  bool conjunction ();
  bool term ();
  bool unary ();
  bool binary (binary_op op);
  bool two_words ();
  bool three_words ();
  bool evaluate ();
};

bool
is_unary (const char *word)
{
  // word[1] is tested first: for a lone - it keeps word[2] from being read past the end, and
  // strchr would count the terminator as a match.
  return word[0] == '-' && word[1] != '\0' && word[2] == '\0'
         && strchr ("abcdefghkLnoprsStuwxzGNO", word[1]) != nullptr;
}

// The operator WORD names, or none.  Read by its characters, not against
// a list of names: `[ $i -lt $n ]` is the loop condition of many scripts.
binary_op
binary_of (const char *word)
{
  switch (word[0])
    {
    case '=':
      return word[1] == '\0' || (word[1] == '=' && word[2] == '\0')
                 ? binary_op::same
                 : binary_op::none;
    case '!':
      return word[1] == '=' && word[2] == '\0' ? binary_op::differ
                                                : binary_op::none;
    case '<':
      return word[1] == '\0' ? binary_op::before : binary_op::none;
    case '>':
      return word[1] == '\0' ? binary_op::after : binary_op::none;
    case '-':
      break;
    default:
      return binary_op::none;
    }
  // In this order no byte past the terminator is read. -a and -o end here as none and are left to
  // the callers; -lt goes on to the table with l and t.
  if (word[1] == '\0' || word[2] == '\0' || word[3] != '\0')
    return binary_op::none;
  static const struct
  {
    char name[3];
    binary_op op;
  } dashed[] = {
    { "eq", binary_op::equal },   { "ne", binary_op::unequal },
    { "lt", binary_op::less },    { "le", binary_op::at_most },
    { "gt", binary_op::greater }, { "ge", binary_op::at_least },
    { "nt", binary_op::newer },   { "ot", binary_op::older },
    { "ef", binary_op::same_file },
  };
  for (const auto &d : dashed)
    if (word[1] == d.name[0] && word[2] == d.name[1])
      return d.op;
  return binary_op::none;
}

bool
integer (const char *text, intmax_t *value)
{
  return parse_number (text, number_form::signed_blanks, INTMAX_MIN,
                       INTMAX_MAX, value);
}

bool
file_test (char op, const char *path)
{
  struct stat st;
  // lstat looks at the link itself, while stat below follows it: a link to nothing is true for -h
  // but false for -e.
  if (op == 'h' || op == 'L')
    return lstat (path, &st) == 0 && S_ISLNK (st.st_mode);
  if (op == 'r' || op == 'w' || op == 'x')
    {
      // AT_EACCESS asks for the effective user and group, not the real ones.
      int mode = op == 'r' ? R_OK : op == 'w' ? W_OK : X_OK;
      return faccessat (AT_FDCWD, path, mode, AT_EACCESS) == 0;
    }
  if (stat (path, &st) != 0)
    return false;
  switch (op)
    {
    case 'a':
    case 'e': return true;
    case 'b': return S_ISBLK (st.st_mode);
    case 'c': return S_ISCHR (st.st_mode);
    case 'd': return S_ISDIR (st.st_mode);
    case 'f': return S_ISREG (st.st_mode);
    case 'g': return (st.st_mode & S_ISGID) != 0;
    case 'k': return (st.st_mode & S_ISVTX) != 0;
    case 'p': return S_ISFIFO (st.st_mode);
    case 's': return st.st_size > 0;
    case 'S': return S_ISSOCK (st.st_mode);
    case 'u': return (st.st_mode & S_ISUID) != 0;
    case 'G': return st.st_gid == getegid ();
    case 'O': return st.st_uid == geteuid ();
    case 'N': // written since it was last read
      return st.st_mtim.tv_sec != st.st_atim.tv_sec
                 ? st.st_mtim.tv_sec > st.st_atim.tv_sec
                 : st.st_mtim.tv_nsec > st.st_atim.tv_nsec;
    default: return false;
    }
}

// Modification times to the nanosecond; a file that does not exist is
// older than any that does.
int
compare_times (const char *a, const char *b)
{
  struct stat sa, sb;
  bool has_a = stat (a, &sa) == 0;
  bool has_b = stat (b, &sb) == 0;
  // 1 when only a exists, -1 when only b does; with both missing 0, so -nt and -ot are both false.
  if (!has_a || !has_b)
    return (int)has_a - (int)has_b;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
    return sa.st_mtim.tv_sec < sb.st_mtim.tv_sec ? -1 : 1;
  if (sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)
    return sa.st_mtim.tv_nsec < sb.st_mtim.tv_nsec ? -1 : 1;
  return 0;
}

bool
test_parser::unary ()
{
  const char *op = argv[pos];
  if (op[1] == 't')
    {
      // -t may stand alone (descriptor 1); a word after it that is no
      // number is not its operand but makes the test false.
      advance (false);
      if (pos >= argc)
        return isatty (1);
      intmax_t fd;
      // The word stays unread, so in -t -a x = y the -a can still join the two tests.
      if (!integer (argv[pos], &fd))
        return false;
      advance (false);
      // The range is checked before the cast, which could otherwise turn a large number into some
      // open descriptor.
      return fd >= 0 && fd <= INT32_MAX && isatty ((int)fd);
    }
  advance (true);
  if (failed)
    return false;
  const char *operand = argv[pos];
  advance (false);
  switch (op[1])
    {
    case 'n': return operand[0] != '\0';
    case 'z': return operand[0] == '\0';
    case 'o': return false; // no shell option is known to test
    default: return file_test (op[1], operand);
    }
}

// The three words at pos, whose middle one is the operator OP.
bool
test_parser::binary (binary_op op)
{
  const char *left = argv[pos];
  const char *right = argv[pos + 2];
  // Needs three words from pos on: term checks for them, and three_words is called with just that
  // many left.
  pos += 3;
  switch (op)
    {
    case binary_op::same:
      return strcmp (left, right) == 0;
    case binary_op::differ:
      return strcmp (left, right) != 0;
    case binary_op::before:
      return strcmp (left, right) < 0;
    case binary_op::after:
      return strcmp (left, right) > 0;
    case binary_op::newer:
      return compare_times (left, right) > 0;
    case binary_op::older:
      return compare_times (left, right) < 0;
    case binary_op::same_file:
      {
        struct stat sa, sb;
        return stat (left, &sa) == 0 && stat (right, &sb) == 0
               && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
      }
    default:
      break;
    }
  // Only the integer operators get this far, as callers never pass none. The left word is
  // converted first, so when neither is a number the message names the left one.
  intmax_t a, b;
  if (!integer (left, &a))
    {
      error ("%s: integer expression expected", left);
      return false;
    }
  if (!integer (right, &b))
    {
      error ("%s: integer expression expected", right);
      return false;
    }
  switch (op)
    {
    case binary_op::equal: return a == b;
    case binary_op::unequal: return a != b;
    case binary_op::less: return a < b;
    case binary_op::at_most: return a <= b;
    case binary_op::greater: return a > b;
    default: return a >= b;
    }
}

bool
test_parser::term ()
{
  if (pos >= argc)
    {
      error ("argument expected");
      return false;
    }
  if (is (pos, "!"))
    {
      bool negate = false;
      while (!failed && is (pos, "!"))
        {
          advance (true);
          negate = !negate;
        }
      if (failed)
        return false;
      return negate ? !term () : term ();
    }
  if (is (pos, "("))
    {
      advance (true);
      if (failed)
        return false;
      bool value = expression ();
      if (failed)
        return false;
      if (pos >= argc)
        error ("`)' expected");
      else if (!is (pos, ")"))
        error ("`)' expected, found %s", argv[pos]);
      advance (false);
      return value;
    }
  // Tried before the unary operators, so in -n = -n -a x the first -n is a string to compare.
  if (pos + 3 <= argc)
    {
      binary_op op = binary_of (argv[pos + 1]);
      if (op != binary_op::none)
        return binary (op);
    }
  const char *word = argv[pos];
  // A dash and one character must be a known operator here; a lone - or a longer word such as -abc
  // is a plain string and true.
  if (word[0] == '-' && word[1] != '\0' && word[2] == '\0')
    {
      if (is_unary (word))
        return unary ();
      error ("%s: unary operator expected", word);
      return false;
    }
  advance (false);
  return word[0] != '\0';
}

bool
test_parser::conjunction ()
{
  bool value = term ();
  if (!failed && is (pos, "-a"))
    {
      advance (false);
      // Kept apart from the &&, whose short circuit would skip the call and leave the words after
      // -a unread. The right side is thus evaluated even when the left is false, and a bad integer
      // there still gives status 2.
      bool rest = conjunction ();
      return value && rest;
    }
  return value;
}

bool
test_parser::disjunction ()
{
  // conjunction takes up every -a it meets first, so in a -o b -a c the right side is b -a c as a
  // whole.
  bool value = conjunction ();
  if (!failed && is (pos, "-o"))
    {
      advance (false);
      bool rest = disjunction ();
      return value || rest;
    }
  return value;
}

bool
test_parser::expression ()
{
  if (pos >= argc)
    {
      error ("argument expected");
      return false;
    }
  return disjunction ();
}

bool
test_parser::two_words ()
{
  if (is (pos, "!"))
    {
      pos = argc;
      // True when the word after ! is empty. argc must end right after that word, as evaluate and
      // three_words see to.
      return argv[argc - 1][0] == '\0';
    }
  const char *word = argv[pos];
  if (is_unary (word))
    return unary ();
  error ("%s: unary operator expected", word);
  return false;
}

bool
test_parser::three_words ()
{
  // The middle word decides first, so ! = ! compares two strings and ( = ) is no group.
  binary_op op = binary_of (argv[pos + 1]);
  if (op != binary_op::none)
    return binary (op);
  if (is (pos + 1, "-a") || is (pos + 1, "-o"))
    {
      // Both sides are plain strings here: -n -a -f is true because neither word is empty.
      bool a = argv[pos][0] != '\0';
      bool b = argv[pos + 2][0] != '\0';
      bool both = is (pos + 1, "-a");
      pos += 3;
      return both ? a && b : a || b;
    }
  if (is (pos, "!"))
    {
      pos++;
      return !two_words ();
    }
  if (is (pos, "(") && is (pos + 2, ")"))
    {
      bool value = argv[pos + 1][0] != '\0';
      pos += 3;
      return value;
    }
  error ("%s: binary operator expected", argv[pos + 1]);
  return false;
}

// Up to four words the meaning follows from their number, so that a word
// that looks like an operator can still be an operand ("test -n = -n",
// "[ ! -e ]"); longer expressions are parsed with precedence ! over -a
// over -o.
bool
test_parser::evaluate ()
{
  bool value;
  switch (argc)
    {
    case 0:
      return false;
    case 1:
      pos = 1;
      return argv[0][0] != '\0';
    case 2:
      value = two_words ();
      pos = argc;
      return value;
    case 3:
      value = three_words ();
      break;
    case 4:
      if (is (0, "!"))
        {
          pos = 1;
          value = !three_words ();
          break;
        }
      if (is (0, "(") && is (3, ")"))
        {
          pos = 1;
          argc = 3; // the two words inside
          value = two_words ();
          argc = 4;
          // Steps over the closing parenthesis, which two_words could not see, so the check below
          // finds nothing left over.
          pos = argc;
          break;
        }
      [[fallthrough]];
    default:
      // Four words of another shape come here too: in -n x -a y, term reads -n x, conjunction
      // takes the -a, and y is the second term.
      value = expression ();
    }
  // In a = b c d the comparison takes three words, which leaves pos at 3 of 5 and makes the status
  // 2.
  if (!failed && pos < argc)
    error ("too many arguments");
  return value;
}

} // namespace

int
builtin_test (char **argv)
{
  builtin_output out (argv[0]);
  int argc = 0;
  while (argv[1 + argc] != nullptr)
    argc++;
  if (strcmp (argv[0], "[") == 0)
    {
      if (argc == 0 || strcmp (argv[argc], "]") != 0)
        {
          out.message ("missing `]'");
          return 2;
        }
      // For [ a ] argc was 2 with the ] at argv[2]; the parser gets the one word a.
      argc--;
    }
  test_parser parser{ out, argv + 1, argc };
  bool value = parser.evaluate ();
  return parser.failed ? 2 : value ? 0 : 1;
}

} // namespace tuk
