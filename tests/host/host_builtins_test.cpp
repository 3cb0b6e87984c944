// tuk's text built-ins (echo, printf, test and [) side by side with bash and,
// where the behaviour is POSIX, dash: the same line in the same fixture,
// comparing standard output, standard error (the shells' names and line
// numbers normalised) and the status.  What still differs is listed below
// and asserted exactly, for tuk and for the peer.
#ifdef TUK_WRITE_INTERPOSER
// Built alone as a preloaded library: write(2) as the built-ins meet it on
// a slow or signalled descriptor.  Each write to descriptor 1 is noted (its
// size, a line in $TUK_TEST_WRITE_LOG); with $TUK_TEST_WRITE_FAULTS set the
// first one fails with EINTR and every other writes at most 1000 bytes.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" ssize_t
write (int fd, const void *buffer, size_t length)
{
  using write_fn = ssize_t (*) (int, const void *, size_t);
  static write_fn real = (write_fn)dlsym (RTLD_NEXT, "write");
  static int calls = 0;
  if (fd != 1)
    return real (fd, buffer, length);
  if (const char *log = getenv ("TUK_TEST_WRITE_LOG"))
    {
      int log_fd = open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      char line[32];
      int n = snprintf (line, sizeof line, "%zu\n", length);
      if (log_fd >= 0)
        {
          real (log_fd, line, (size_t)n);
          close (log_fd);
        }
    }
  if (getenv ("TUK_TEST_WRITE_FAULTS") != nullptr)
    {
      if (calls++ == 0)
        {
          errno = EINTR;
          return -1;
        }
      if (length > 1000)
        length = 1000;
    }
  return real (fd, buffer, length);
}

#else

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "host_support.h"

namespace hosttest
{

namespace
{

// The shared fixture and what the file tests need besides: a symbolic
// link, a dangling one, a FIFO, an empty and a non-empty file, a file from
// 2001 and one written since it was last read.
struct builtin_dir : fixture_dir
{
  builtin_dir ()
  {
    if (symlink ("a.c", file ("link").c_str ()) != 0
        || symlink ("nowhere", file ("dangling").c_str ()) != 0
        || mkfifo (file ("fifo").c_str (), 0644) != 0)
      abort ();
    write_file (file ("empty"), "");
    write_file (file ("old"), "x\n");
    struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    write_file (file ("unread"), "x\n");
    struct timespec unread[2] = { { 1000000000, 0 }, { 0, UTIME_OMIT } };
    if (utimensat (AT_FDCWD, file ("old").c_str (), old, 0) != 0
        || utimensat (AT_FDCWD, file ("unread").c_str (), unread, 0) != 0)
      abort ();
  }
};

struct outcome
{
  std::string out, err;
  int status; // exit status, or 128 + the signal
};

int
status_of (const tuk::child_result &r)
{
  if (WIFEXITED (r.status))
    return WEXITSTATUS (r.status);
  if (WIFSIGNALED (r.status))
    return 128 + WTERMSIG (r.status);
  return -1;
}

// "bash: line 1: printf: ..." and "dash: 1: printf: ..." as tuk says it:
// "tuk: printf: ...".
std::string
normalised (const std::string &err, const std::string &shell)
{
  static const std::regex bash_prefix ("(^|\n)bash: (line [0-9]+: )?");
  static const std::regex dash_prefix ("(^|\n)dash: [0-9]+: ");
  return std::regex_replace (err, shell == "bash" ? bash_prefix : dash_prefix,
                             "$1tuk: ");
}

void
c_locale ()
{
  setenv ("LC_ALL", "C", 1);
}

outcome
run_tuk_line (const fixture_dir &dir, const std::string &line,
              const std::function<void ()> &prepare = c_locale)
{
  tuk::child_result r = run_tuk (dir, { "-c", line }, nullptr, prepare);
  EXPECT_FALSE (r.timed_out) << line;
  return { without_banner (r.out), without_banner (r.err), status_of (r) };
}

outcome
run_peer (const fixture_dir &dir, const std::string &shell,
          const std::string &line,
          const std::function<void ()> &prepare = c_locale)
{
  tuk::child_result r = tuk::run_in_child ([&] () {
    if (chdir (dir.path.c_str ()) != 0)
      _exit (98);
    setenv ("HOME", dir.home.c_str (), 1);
    prepare ();
    execlp (shell.c_str (), shell.c_str (), "-c", line.c_str (), (char *)nullptr);
    _exit (97);
  });
  EXPECT_FALSE (r.timed_out) << shell << ": " << line;
  return { r.out, normalised (r.err, shell), status_of (r) };
}

std::string
show (const outcome &o)
{
  return "stdout \"" + o.out + "\", stderr \"" + o.err + "\", status "
         + std::to_string (o.status);
}

// ---- the same as bash, and as dash where POSIX -------------------------------

enum peers
{
  bash_only = 0,  // bash's own, or errors; where dash parses otherwise, it
                  // is in the list of differences below
  dash_out = 1,   // dash too, but its messages are worded otherwise
  dash_all = 2,   // dash too, messages included
};

struct same_case
{
  const char *what;
  const char *line;
  peers dash;
};

const same_case same_cases[] = {
  // echo: options only at the front, only n, e and E, escapes only with -e.
  { "echo words", "echo a  b 'c  d' ''", dash_all },
  { "echo nothing", "echo", dash_all },
  { "echo -n", "echo -n x", dash_all },
  { "echo -n alone", "echo -n", dash_all },
  { "echo -nn", "echo -nn x", bash_only },
  { "echo -n -n", "echo -n -n x", bash_only },
  { "echo -e", "echo -e x", bash_only },
  { "echo -nE and -eE", R"(echo -nE 'a\tb' -n)", bash_only },
  { "echo -- is a word", "echo -- x", dash_all },
  { "echo lone dash", "echo - x", dash_all },
  { "echo unknown option is a word", "echo -x -n", dash_all },
  { "echo keeps backslashes", R"(echo 'a\tb\n\c' '\0101')", bash_only },
  { "echo -e escapes", R"(echo -e 'a\tb\x41\0101\u41\e|\a\b\f\v\r\\')", bash_only },
  { "echo -e octal only after zero", R"(echo -e '\101|\08|\0400|\0')", bash_only },
  { "echo -e unknown escapes stay", R"(echo -e '\q\x\xg\u\9\\')", bash_only },
  { "echo -e backslash at the end", R"(echo -e 'a\')", bash_only },
  { "echo -e c stops everything", R"(echo -e 'a\cb' c)", bash_only },
  { "echo -e code point outside the locale", R"(echo -e '\u00e9|\U1F600|\U41')", bash_only },
  { "echo into a pipe", "echo a b | tr ab xy", dash_all },

  // printf: the format, its escapes and its reuse.
  { "printf plain", R"(printf 'a b|')", dash_all },
  { "printf format reused", R"(printf '%s-%s|' a b c)", dash_all },
  { "printf extra arguments with no directive", R"(printf 'x|' a b)", dash_all },
  { "printf percent takes no argument", R"(printf '%%|' a b)", dash_all },
  { "printf missing arguments", R"(printf '%s|%d|%b|%c|%f||')", dash_all },
  { "printf empty format", "printf '' a b", dash_all },
  { "printf empty strings", "printf %s '' ''", dash_all },
  { "printf dash dash", R"(printf -- '%s|' a)", dash_all },
  { "printf format escapes", R"(printf '\101\0101\e|\a\b\f\v\r\t\\|%%|')", dash_all },
  { "printf quote escapes in the format", R"(printf "\\\"\\'\\?\\q\\c|\\n")", bash_only },
  { "printf hex and unicode in the format", R"(printf '\x41\x411\u41\U42|\u00e9||')", bash_only },
  { "printf octal wraps", R"(printf '\777|\1234||')", dash_all },
  { "printf missing hex digit", R"(printf 'a\xZ||')", bash_only },
  { "printf missing unicode digit", R"(printf 'a\u||')", bash_only },
  { "printf backslash at the end", R"(printf 'a\')", dash_all },
  { "printf percent b", R"(printf '%b|' '\101' '\0101' '\01010' a\\tb '\q' '\08')", dash_all },
  { "printf percent b c stops all output", R"(printf '%s-%b-' a '\c' b c)", dash_all },
  { "printf percent b keeps quote escapes", R"(printf '%b|' '\"' "\\'" '\?')", bash_only },
  { "printf percent b hex and unicode", R"(printf '%b|' '\x414' '\u41' '\U42')", bash_only },
  { "printf percent b missing digits", R"(printf '%b|' '\x' '\u')", bash_only },
  { "printf percent c", "printf '%c|%c|%c|' abc '' x", dash_all },
  { "printf percent c pads", R"(printf '%5c|%-3c|%.3c||' x y abc)", dash_all },
  { "printf strings width and precision", R"(printf '%5.2s|%-5s|%05s|%.0s|%.s||' abc ab ab abc def)", dash_all },
  { "printf integers", R"(printf '%d %i %u %o %x %X|' 10 -10 -1 8 255 255)", dash_all },
  { "printf integer flags", R"(printf '%05d|%+d|% d|%#o|%#x|%.3d|%-+ 0#5d|%5.3d|%.0d||' 42 5 5 8 255 7 3 7 0)", dash_all },
  { "printf star width and precision", R"(printf '%*d|%-*d|%.*f|%*s|%.*s||' 4 1 4 2 3 3.14159 -5 x -1 abc)", dash_all },
  { "printf number forms", R"(printf '%d|' "'A" '"B' 0x1f 010 ' 12' +5 -0x10 0X1F -5 '' "'")", dash_all },
  { "printf extreme integers", R"(printf '%i %x|' 0x7fffffffffffffff -0x8000000000000000)", dash_all },
  { "printf character constant above ASCII", "printf '%d %u|' \"'\xe9\" \"'\xe9\"", bash_only },
  { "printf bad numbers", R"(printf '%d|' abc 12abc '12 ' 1.5 - 1e5 -- +)", dash_out },
  { "printf bad octal and hex", R"(printf '%d|' 08 0123abc 0x 0xg 0x1fz ' 0x1g' -09 -0x 0.5)", dash_out },
  { "printf bad number with star", R"(printf '%*d|' abc 1)", dash_out },
  { "printf bad unsigned", R"(printf '%x %o %X|' "'A" 1.5 -1)", dash_out },
  { "printf out of range", R"(printf '%d %d %u %u|' 99999999999999999999 -99999999999999999999 18446744073709551616 -1)", bash_only },
  { "printf floats", R"(printf '%e %f %g %E %G %F|' 1.5 2 0.0001 1e10 1e-10 2.5)", dash_all },
  { "printf float flags", R"(printf '%08.3f|%-8.3e|%+.2g|%#.0f||' 3.14159 314.159 0.000012345 2)", dash_all },
  { "printf float forms", R"(printf '%f|' 0x10 "'A" nan inf '  1.5' '')", dash_all },
  { "printf float out of range", R"(printf '%f %f|' 1e5000 -1e5000)", bash_only },
  { "printf float beyond double", R"(printf '%.0f|' 1e400)", bash_only },
  { "printf bad float", R"(printf '%f|' abc 1.5x)", dash_out },
  { "printf hex float", R"(printf '%a %A|' 1 0.5)", bash_only },
  { "printf length modifiers", R"(printf '%ld|%hhd|%lld|%jd|%Lf|%zd|' 1 2 3 4 5.5 6)", bash_only },
  { "printf invalid directive", R"(printf 'a%yb|' 1)", bash_only },
  { "printf percent after flags", R"(printf 'a%5%||')", bash_only },
  { "printf positional argument", R"(printf '%2$s|' a b)", bash_only },
  { "printf missing directive", "printf 'a%'", bash_only },
  { "printf stops at the bad directive", R"(printf '%s %y %s|' a b c)", bash_only },
  { "printf into a pipe", R"(printf '%s\n' a b c d | head -n 2)", dash_all },

  // test and [ : files.
  { "test -e", "test -e a.c", dash_all },
  { "test -e missing", "test -e nope", dash_all },
  { "test -e empty name", "test -e ''", dash_all },
  { "test -a as -e", "test -a a.c", bash_only },
  { "test -f file", "test -f a.c", dash_all },
  { "test -f directory", "test -f sub", dash_all },
  { "test -f follows links", "test -f link", dash_all },
  { "test -d", "test -d sub", dash_all },
  { "test -d file", "test -d a.c", dash_all },
  { "test -L link", "test -L link", dash_all },
  { "test -h dangling link", "test -h dangling", dash_all },
  { "test -e dangling link", "test -e dangling", dash_all },
  { "test -L file", "test -L a.c", dash_all },
  { "test -p", "test -p fifo", dash_all },
  { "test -p file", "test -p a.c", dash_all },
  { "test -S", "test -S a.c", dash_all },
  { "test -b", "test -b /dev/null", dash_all },
  { "test -c", "test -c /dev/null", dash_all },
  { "test -s empty", "test -s empty", dash_all },
  { "test -s non-empty", "test -s a.c", dash_all },
  { "test -r", "test -r a.c", dash_all },
  { "test -w", "test -w a.c", dash_all },
  { "test -x not executable", "test -x notexec", dash_all },
  { "test -x directory", "test -x sub", dash_all },
  { "test -x program", "test -x /bin/sh", dash_all },
  { "test -u -g -k", "test -u a.c -o -g a.c -o -k a.c", dash_all },
  { "test -k sticky", "test -k /tmp", dash_all },
  { "test -O -G", "test -O a.c -a -G a.c", dash_all },
  { "test -N written since read", "test -N unread", bash_only },
  { "test -N read since written", "test -N a.c", bash_only },
  { "test -t not a terminal", "test -t 1", dash_all },
  { "test -t not a number", "test -t x", bash_only },
  { "test -t alone", "test -t", dash_all },
  { "test -nt", "test a.c -nt old", dash_all },
  { "test -nt older", "test old -nt a.c", dash_all },
  { "test -nt missing second", "test a.c -nt nope", bash_only },
  { "test -ot", "test old -ot a.c", dash_all },
  { "test -ot missing first", "test nope -ot a.c", bash_only },
  { "test -ef link", "test link -ef a.c", dash_all },
  { "test -ef different", "test a.c -ef b.c", dash_all },
  { "test -ef missing", "test nope -ef nope", dash_all },
  { "[ -d ]", "[ -d sub ]", dash_all },
  { "[ ! -d ]", "[ ! -d sub ]", dash_all },

  // Strings.
  { "test no words", "test", dash_all },
  { "test one word", "test x", dash_all },
  { "test empty word", "test ''", dash_all },
  { "test -n", "test -n x", dash_all },
  { "test -n empty", "test -n ''", dash_all },
  { "test -z", "test -z ''", dash_all },
  { "test -z word", "test -z x", dash_all },
  { "test operator alone is a word", "test -n", dash_all },
  { "test =", "test abc = abc", dash_all },
  { "test = differs", "test abc = abd", dash_all },
  { "test double equals", "test a == a", bash_only },
  { "test not equals", "test a != b", dash_all },
  { "test less", "test abc '<' abd", dash_all },
  { "test greater", "test b '>' a", dash_all },
  { "test = as operands", "test = = =", dash_all },
  { "test -n = -n", "test -n = -n", dash_all },
  { "test ! and a word", "test ! ''", dash_all },
  { "test not as the left operand", "test ! = a", dash_all },
  { "test two nots", "test ! ! a", dash_all },
  { "test three nots", "test ! ! ! a", bash_only },
  { "test four nots", "test ! ! ! !", bash_only },
  { "test ! -e", "test ! -e", dash_all },
  { "test parenthesised word", "test '(' x ')'", dash_all },
  { "test parenthesised =", "test '(' = ')'", dash_all },
  { "test ! parenthesised", "test ! '(' a ')'", dash_all },
  { "test nested parentheses", "test '(' '(' a ')' ')'", dash_all },
  { "test empty parentheses", "test '(' ')'", bash_only },
  { "[ ]", "[ ]", dash_all },
  { "[ a = a ]", "[ a = a ]", dash_all },
  { "[ -n ]", "[ -n ]", dash_all },
  { "[ -z ]", "[ -z ]", dash_all },

  // Integers.
  { "test -eq", "test 2 -eq 2", dash_all },
  { "test -ne", "test 2 -ne 2", dash_all },
  { "test -lt", "test -1 -lt 2", dash_all },
  { "test -le", "test 2 -le 2", dash_all },
  { "test -gt", "test 3 -gt 2", dash_all },
  { "test -ge", "test 1 -ge 2", dash_all },
  { "test integers with blanks and signs", "test ' 3 ' -eq +3", dash_all },
  { "test integers with zeros", "test 010 -eq 10", dash_all },
  { "test extreme integers", "test 9223372036854775807 -gt -9223372036854775808", dash_all },

  // -a, -o and precedence.
  { "test -a", "test a -a ''", dash_all },
  { "test -o", "test '' -o a", dash_all },
  { "test -a binds tighter", "test a -o b -a ''", dash_all },
  { "test -o chain", "test '' -o '' -o x", dash_all },
  { "test groups", "test '(' a = a ')' -a '(' b = c -o d ')'", dash_all },
  { "test ! binds to a term", "test ! '(' a = b ')' -o ''", dash_all },
  { "test -a of tests", "test -e link -a -L link -a -h link -a ! -L a.c -a -d sub", dash_all },
  { "test unary -a -n", "test -n -a -n", bash_only },
  { "test integers and -o", "test 1 -eq 1 -o 1 -eq 2", dash_all },
  { "test integers and -a", "test 1 -lt 2 -a 3", dash_all },
  { "test -o shell option", "test -o noclobber", bash_only },

  // Errors: status 2 and bash's words.
  { "[ without ]", "[ a", bash_only },
  { "[ alone", "[", bash_only },
  { "[ with ]]", "[ a ]]", bash_only },
  { "[ with two ]", "[ a ] ]", bash_only },
  { "test unary operator expected", "test a b", bash_only },
  { "test binary operator expected", "test a b c", bash_only },
  { "test too many arguments", "test a b c d e", bash_only },
  { "test integer expected on the right", "test 1 -eq a", bash_only },
  { "test integer expected on the left", "test a -eq 1", bash_only },
  { "test integer too large", "test 99999999999999999999 -eq 1", bash_only },
  { "test empty integer", "test '' -eq 0", bash_only },
  { "test integer with a tail", "test 1x -lt 2", bash_only },
  { "test integer with a newline after it", "test \"1\n\" -eq 1", bash_only },
  { "test open parenthesis", "test '(' a", bash_only },
  { "test unclosed group", "test '(' a = a", bash_only },
  { "test group closed by a word", "test '(' a = a b", bash_only },
  { "test parentheses around two words", "test '(' a b ')'", bash_only },
  { "test ! before two words", "test ! a b", bash_only },
  { "test -a without right side", "test a -a", bash_only },
  { "test -a with open group", "test a -a '(' b", bash_only },
  { "test -o at the end", "test a = b -o", bash_only },
  { "test unknown unary", "test -q a", bash_only },
  { "test unary operator and two words", "test -x a.c g", bash_only },
  { "test binary operator alone", "test -eq 1", bash_only },
  { "test -z -z -z", "test -z -z -z", bash_only },
  { "test bad integer after -o", "test 1 -eq 1 -o 1 -eq a", bash_only },
  { "test unary without operand", "test a.c -nt", bash_only },
  { "test -h alone", "test -h", dash_all },

  // Write errors: bash's words, tuk's name.
  { "echo to a full device", "echo x > /dev/full", bash_only },
  { "printf to a full device", "printf x > /dev/full", bash_only },
  { "test writes nothing", "test x > /dev/full", dash_all },
};

// GoogleTest names a case's parameter by its line, not by its bytes.
void
PrintTo (const same_case &c, std::ostream *os)
{
  *os << c.line;
}

class BuiltinSame : public ::testing::TestWithParam<same_case>
{
};

TEST_P (BuiltinSame, AsBashAndDash)
{
  const same_case &c = GetParam ();
  builtin_dir dir;
  outcome tuk = run_tuk_line (dir, c.line);
  outcome bash = run_peer (dir, "bash", c.line);
  EXPECT_EQ (show (tuk), show (bash)) << c.line;
  if (c.dash == bash_only)
    return;
  outcome dash = run_peer (dir, "dash", c.line);
  EXPECT_EQ (tuk.out, dash.out) << "dash: " << c.line;
  EXPECT_EQ (tuk.status, dash.status) << "dash: " << c.line;
  if (c.dash == dash_all)
    {
      EXPECT_EQ (tuk.err, dash.err) << "dash: " << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P (All, BuiltinSame, ::testing::ValuesIn (same_cases),
                          [] (const ::testing::TestParamInfo<same_case> &p) {
                            return tuk::case_name (p.param.what);
                          });

// ---- what still differs --------------------------------------------------------

struct difference
{
  const char *what;
  const char *line;
  const char *peer; // "bash" or "dash"
  outcome tuk;      // exactly
  outcome other;    // exactly, after the names are normalised
};

const char usage[] = "printf: usage: printf format [arguments]\n";

const difference differences[] = {
  // printf -v VAR assigns to a shell variable, which a built-in that only
  // writes cannot do: tuk knows no options.
  { "printf usage", "printf", "bash", { "", usage, 2 },
    { "", "printf: usage: printf [-v var] format [arguments]\n", 2 } },
  { "printf -v", "printf -v x a", "bash",
    { "", std::string ("tuk: printf: -v: invalid option\n") + usage, 2 }, { "", "", 0 } },
  { "printf unknown option", "printf -x", "bash",
    { "", std::string ("tuk: printf: -x: invalid option\n") + usage, 2 },
    { "", "tuk: printf: -x: invalid option\nprintf: usage: printf [-v var] format [arguments]\n", 2 } },
  // Shell quoting and dates are bash's own directives.
  { "printf %q", R"(printf '%q|' 'a b')", "bash",
    { "", "tuk: printf: `q': invalid format character\n", 1 }, { "a\\ b|", "", 0 } },
  // test -v asks whether a shell variable is set; the built-ins do not see
  // the shell's variables.
  { "test -v", "test -v HOME", "bash",
    { "", "tuk: test: -v: unary operator expected\n", 2 }, { "", "", 0 } },

  // dash's echo knows only -n, and interprets escapes always.
  { "dash echo -e", R"(echo -e 'a\tb')", "dash", { "a\tb\n", "", 0 }, { "-e a\tb\n", "", 0 } },
  { "dash echo -nn", "echo -nn x", "dash", { "x", "", 0 }, { "-nn x\n", "", 0 } },
  { "dash echo escapes", R"(echo 'a\tb\c' x)", "dash", { "a\\tb\\c x\n", "", 0 }, { "a\tb", "", 0 } },
  // dash's printf knows no \x, \u and no length modifiers, and its
  // errors give status 2.
  { "dash printf hex", R"(printf '\x41|')", "dash", { "A|", "", 0 }, { "\\x41|", "", 0 } },
  { "dash printf length modifier", R"(printf '%ld|' 1)", "dash",
    { "1|", "", 0 }, { "", "tuk: printf: %l: invalid directive\n", 2 } },
  { "dash printf invalid directive", R"(printf 'a%yb|' 1)", "dash",
    { "a", "tuk: printf: `y': invalid format character\n", 1 },
    { "a", "tuk: printf: %y: invalid directive\n", 2 } },
  { "dash printf out of range", R"(printf '%d|' 99999999999999999999)", "dash",
    { "9223372036854775807|", "tuk: printf: warning: 99999999999999999999: Numerical result out of range\n", 0 },
    { "9223372036854775807|", "tuk: printf: 99999999999999999999: Numerical result out of range\n", 1 } },
  // dash's test: its own parser, its own words.
  { "dash test -a without right side", "test a -a", "dash",
    { "", "tuk: test: a: unary operator expected\n", 2 }, { "", "", 1 } },
  { "dash test -o at the end", "test a = b -o", "dash",
    { "", "tuk: test: argument expected\n", 2 }, { "", "", 1 } },
  { "dash test -nt missing", "test a.c -nt nope", "dash", { "", "", 0 }, { "", "", 1 } },
  { "dash test -ot missing", "test nope -ot a.c", "dash", { "", "", 0 }, { "", "", 1 } },
  { "dash test -t word", "test -t x", "dash",
    { "", "", 1 }, { "", "tuk: test: Illegal number: x\n", 2 } },
  { "dash test integer", "test 1 -eq a", "dash",
    { "", "tuk: test: a: integer expression expected\n", 2 },
    { "", "tuk: test: Illegal number: a\n", 2 } },
  // Four words are POSIX's: ! negates the test of the other three.
  { "dash test three nots", "test ! ! ! a", "dash", { "", "", 1 }, { "", "", 0 } },
  { "dash test empty parentheses", "test '(' ')'", "dash",
    { "", "tuk: test: (: unary operator expected\n", 2 }, { "", "", 1 } },
  { "dash test unary -a -n", "test -n -a -n", "dash",
    { "", "", 0 }, { "", "tuk: test: -a: unexpected operator\n", 2 } },
  { "dash [ without ]", "[ a", "dash",
    { "", "tuk: [: missing `]'\n", 2 }, { "", "tuk: [: missing ]\n", 2 } },
};

void
PrintTo (const difference &d, std::ostream *os)
{
  *os << d.peer << ": " << d.line;
}

class BuiltinDifference : public ::testing::TestWithParam<difference>
{
};

TEST_P (BuiltinDifference, IsExactlyAsListed)
{
  const difference &d = GetParam ();
  builtin_dir dir;
  EXPECT_EQ (show (run_tuk_line (dir, d.line)), show (d.tuk)) << d.line;
  EXPECT_EQ (show (run_peer (dir, d.peer, d.line)), show (d.other))
      << d.peer << ": " << d.line;
}

INSTANTIATE_TEST_SUITE_P (All, BuiltinDifference, ::testing::ValuesIn (differences),
                          [] (const ::testing::TestParamInfo<difference> &p) {
                            return tuk::case_name (p.param.what);
                          });


// ---- standard output that fails, is slow or is huge -----------------------------

// Standard output as the shell finds it, set up in the child before tuk or
// bash starts.
enum class stdout_kind
{
  broken_pipe_ignored, // a pipe nobody reads, SIGPIPE ignored: EPIPE
  broken_pipe,         // the same with SIGPIPE as usual: the signal
  read_only,           // open for reading only: EBADF
};

struct stdout_case
{
  const char *what;
  stdout_kind kind;
  const char *line;
  outcome expected; // tuk's and bash's alike
};

const stdout_case stdout_cases[] = {
  { "echo into a pipe nobody reads", stdout_kind::broken_pipe_ignored, "echo x",
    { "", "tuk: echo: write error: Broken pipe\n", 1 } },
  { "printf into a pipe nobody reads", stdout_kind::broken_pipe_ignored, "printf '%s\\n' x",
    { "", "tuk: printf: write error: Broken pipe\n", 1 } },
  { "echo killed by SIGPIPE", stdout_kind::broken_pipe, "echo x", { "", "", 128 + SIGPIPE } },
  { "echo to a descriptor open for reading", stdout_kind::read_only, "echo x",
    { "", "tuk: echo: write error: Bad file descriptor\n", 1 } },
  { "printf to a descriptor open for reading", stdout_kind::read_only, "printf x",
    { "", "tuk: printf: write error: Bad file descriptor\n", 1 } },
  { "printf reports its errors first", stdout_kind::read_only, "printf '%d' x",
    { "", "tuk: printf: x: invalid number\ntuk: printf: write error: Bad file descriptor\n", 1 } },
  { "test needs no standard output", stdout_kind::read_only, "test x", { "", "", 0 } },
  { "the next command still runs", stdout_kind::broken_pipe_ignored, "echo x; test -d sub",
    { "", "tuk: echo: write error: Broken pipe\n", 0 } },
};

void
PrintTo (const stdout_case &c, std::ostream *os)
{
  *os << c.line;
}

class BuiltinStdout : public ::testing::TestWithParam<stdout_case>
{
};

TEST_P (BuiltinStdout, ReportsAsBash)
{
  const stdout_case &c = GetParam ();
  builtin_dir dir;
  auto prepare = [&c] () {
    c_locale ();
    if (c.kind == stdout_kind::read_only)
      {
        int fd = open ("/dev/null", O_RDONLY);
        dup2 (fd, 1);
        close (fd);
        return;
      }
    signal (SIGPIPE, c.kind == stdout_kind::broken_pipe ? SIG_DFL : SIG_IGN);
    int fds[2];
    if (pipe (fds) != 0)
      _exit (96);
    close (fds[0]);
    dup2 (fds[1], 1);
    close (fds[1]);
  };
  EXPECT_EQ (show (run_tuk_line (dir, c.line, prepare)), show (c.expected));
  EXPECT_EQ (show (run_peer (dir, "bash", c.line, prepare)), show (c.expected));
}

INSTANTIATE_TEST_SUITE_P (All, BuiltinStdout, ::testing::ValuesIn (stdout_cases),
                          [] (const ::testing::TestParamInfo<stdout_case> &p) {
                            return tuk::case_name (p.param.what);
                          });

// With write(2) interposed: the sizes tuk asked to write on descriptor 1,
// and what came out.
struct logged_run
{
  outcome result;
  std::vector<size_t> writes;
};

logged_run
run_logged (const fixture_dir &dir, const std::string &line, bool faults,
            const std::function<void ()> &more = {})
{
  std::string log = dir.file (".writes");
  unlink (log.c_str ());
  auto prepare = [&] () {
    c_locale ();
    setenv ("LD_PRELOAD", TUK_WRITE_INTERPOSER_PATH, 1);
    // A sanitized tuk insists on its runtime coming first; the interposer
    // is built without instrumentation and forwards every call.
    setenv ("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    setenv ("TUK_TEST_WRITE_LOG", log.c_str (), 1);
    if (faults)
      setenv ("TUK_TEST_WRITE_FAULTS", "1", 1);
    if (more)
      more ();
  };
  logged_run r{ run_tuk_line (dir, line, prepare), {} };
  std::string sizes = read_file (log);
  for (size_t at = 0, end; (end = sizes.find ('\n', at)) != std::string::npos; at = end + 1)
    r.writes.push_back (std::stoul (sizes.substr (at, end - at)));
  unlink (log.c_str ());
  return r;
}

TEST (BuiltinWrites, InterruptedAndShortWritesLoseNothing)
{
  builtin_dir dir;
  const std::string lines[] = { "printf '%0200000d|%s' 7 end", "echo -n a " + std::string (100000, 'x') + " b" };
  for (const std::string &line : lines)
    {
      logged_run r = run_logged (dir, line, true);
      outcome bash = run_peer (dir, "bash", line);
      EXPECT_EQ (r.result.status, 0) << line;
      EXPECT_EQ (r.result.err, "") << line;
      EXPECT_TRUE (r.result.out == bash.out) << line << ": " << r.result.out.size ()
                                             << " bytes, bash " << bash.out.size ();
      // The EINTR and at least one short write were really met.
      EXPECT_GT (r.writes.size (), 100u) << line;
    }
}

// A directory whose `*` is longer than any program's argument list may be
// (2 MiB with the usual 8 MiB stack): 10,000 names of 250 characters.
struct crowded_dir : builtin_dir
{
  crowded_dir ()
  {
    mkdir (file ("many").c_str (), 0755);
    std::string name (250, 'n');
    for (int i = 0; i < 10000; i++)
      {
        snprintf (&name[0], 7, "%06d", i);
        name[6] = 'n';
        int fd = open (file ("many/" + name).c_str (), O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
          abort ();
        close (fd);
      }
  }
};

void
usual_stack ()
{
  c_locale ();
  struct rlimit limit = { 8 << 20, 8 << 20 };
  setrlimit (RLIMIT_STACK, &limit);
}

TEST (BuiltinWrites, EchoStarHasNoArgumentLimitAndWritesLargeBlocks)
{
  crowded_dir dir;
  // The program cannot take these words...
  outcome program = run_tuk_line (dir, "cd many && /bin/echo *", usual_stack);
  EXPECT_EQ (program.status, 126);
  EXPECT_NE (program.err.find ("Argument list too long"), std::string::npos)
      << program.err;

  // ...the built-in prints them all, as bash does, in blocks.
  logged_run r = run_logged (dir, "cd many && echo *", false, usual_stack);
  outcome bash = run_peer (dir, "bash", "cd many && echo *", usual_stack);
  EXPECT_EQ (r.result.status, 0);
  EXPECT_EQ (r.result.err, "");
  EXPECT_EQ (r.result.out.size (), 10000u * 251);
  EXPECT_TRUE (r.result.out == bash.out);
  size_t total = 0;
  for (size_t n : r.writes)
    total += n;
  EXPECT_EQ (total, r.result.out.size ());
  // Every write but the last fills most of a 64 KiB block.
  for (size_t i = 0; i + 1 < r.writes.size (); i++)
    EXPECT_GE (r.writes[i], 60u * 1024) << "write " << i;
}

// A built-in's output starts in a small room and moves to a large block
// when it outgrows it: around either edge, by one put or by many small
// ones, nothing is lost or doubled, and an output that fits a block still
// leaves in one write.
TEST (BuiltinWrites, OutputAroundTheEdgesOfItsRoomLeavesWhole)
{
  builtin_dir dir;
  auto word = [] (size_t n) { return std::string (n, 'w'); };
  const std::string lines[] = {
    "echo " + word (1022), "echo " + word (1023), "echo " + word (1024),
    "echo -n " + word (1023) + " a", "echo $(seq 1 400)",
    "printf '%01030d' 0", "printf '%s\\n' $(seq 1 300) " + word (2000),
    "echo " + word (65534), "echo " + word (65535), "echo " + word (65536),
    "echo -n " + word (65535) + " " + word (60000),
  };
  for (const std::string &line : lines)
    {
      logged_run r = run_logged (dir, line, false);
      outcome bash = run_peer (dir, "bash", line);
      EXPECT_EQ (r.result.status, 0) << line.substr (0, 40);
      EXPECT_EQ (r.result.err, "") << line.substr (0, 40);
      EXPECT_TRUE (r.result.out == bash.out)
          << line.substr (0, 40) << ": " << r.result.out.size () << " bytes, bash "
          << bash.out.size ();
      if (r.result.out.size () <= 64 * 1024)
        EXPECT_EQ (r.writes.size (), 1u) << line.substr (0, 40);
      else
        for (size_t i = 0; i + 1 < r.writes.size (); i++)
          EXPECT_GE (r.writes[i], 60u * 1024) << line.substr (0, 40) << " write " << i;
    }

  // A message after more than the small room keeps its place: the output
  // before it is written first.
  std::string before = word (1500);
  outcome mixed = run_tuk_line (dir, "printf '%s%d' " + before + " x 2>&1", c_locale);
  EXPECT_EQ (mixed.out, before + "tuk: printf: x: invalid number\n0");
}


// Ctrl-C while a built-in of the interactive shell itself waits to write:
// its standard output is a FIFO that the test fills and then stops
// reading.  The write ends early, the rest of the output is dropped, the
// status is 130 and the shell prompts again.
TEST (BuiltinInterrupt, CtrlCEndsAWriteThatWaits)
{
  builtin_dir dir;
  std::string fifo = dir.file ("fifo");
  int reader = open (fifo.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE (reader, 0);
  std::string received;
  auto drain = [&] () {
    char buffer[65536];
    for (ssize_t n; (n = read (reader, buffer, sizeof buffer)) > 0;)
      received.append (buffer, (size_t)n);
  };
  {
    // The interactive tuk, its standard output the FIFO: what the
    // terminal shows is read on the master side.
    tuk::terminal_options shell = tuk_terminal (dir);
    shell.output = fifo;
    shell.env.push_back ("LC_ALL=C");
    tuk::terminal_session t (shell);
    ASSERT_TRUE (t.shows ("tuk> ")) << t.seen;
    t.type ("printf '%01000000d' 0\n");
    ASSERT_TRUE (t.shows ("0\r\n")) << t.seen;
    // Wait until the FIFO is full, its contents unchanged for a while:
    // the shell is then inside write(2), part of a block written.
    int last = 0, steady = 0;
    for (int i = 0; i < 500 && steady < 5; i++)
      {
        usleep (20000);
        int queued = 0;
        ioctl (reader, FIONREAD, &queued);
        steady = queued > 0 && queued == last ? steady + 1 : 0;
        last = queued;
      }
    t.type ("\003");
    ASSERT_TRUE (t.shows ("^C")) << t.seen;
    ASSERT_TRUE (t.shows ("tuk> ")) << t.seen;
    drain ();
    t.type ("echo status $? >&2\n");
    EXPECT_TRUE (t.shows ("status 130")) << t.seen;
    t.type ("exit 0\n");
    EXPECT_EQ (t.wait_exit (20), 0) << t.seen;
    EXPECT_EQ (t.seen.find ("write error"), std::string::npos) << t.seen;
  }
  drain ();
  close (reader);
  received = without_banner (received);
  EXPECT_GT (received.size (), 0u);
  EXPECT_LT (received.size (), 1000000u);
  EXPECT_TRUE (received == std::string (received.size (), '0'))
      << received.size () << " bytes";
}

} // namespace

} // namespace hosttest

#endif
