// Word expansion end to end: the built tuk beside bash (and dash where the
// line is POSIX) on the same line and fixture, patterns made by expansions
// going through the plug-in there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "diff_sh.h"
#include "host_support.h"

namespace hosttest
{

namespace
{

// Field splitting, the positional parameters, and patterns that come
// from expansions or mix quoted characters in, through the plug-in.
const sh_row rows[] = {
  { "IFS=:; v='a::b'; printf '[%s]' $v; echo", true },
  { "IFS=:; v=':a:b:'; printf '[%s]' $v; echo", true },
  { "IFS=': '; v=' a : b  :: c '; printf '[%s]' $v; echo", true },
  { "IFS=; v='a b'; printf '[%s]' $v; echo", true },
  { "unset IFS; v='  a  b  '; printf '[%s]' $v; echo", true },
  { "IFS=:; v=a:b; printf '[%s]' \"$v\"$v x$v; echo", true },
  { "e=; printf '[%s]' $e \"\" $e; echo", true },
  { "set -- a 'b c'; IFS=-; echo \"$*\"; printf '[%s]' $* \"$@\"; echo",
    true },
  { "set -- a 'b c'; IFS=; echo \"$*\"; printf '[%s]' $*; echo", true },
  { "set --; printf '[%s]' \"$@\"; echo", true },
  { "v='*.c'; echo $v \"$v\"", true },
  { "v='[ab].c'; echo $v", true },
  { "v=sub/*.c; echo $v", true },
  { "v='*\\*.c'; printf '%s\\n' $v", true },
  { ": > 'x*.c'; v='*\\*.c'; printf '%s\\n' $v", true },
  { "v='*\\.c'; printf '%s\\n' $v", true },
  { "v='a\\b'; printf '%s\\n' $v", true },
  { "v='\\*'; printf '%s\\n' $v", true },
  { "echo [a\"-\"c].c [\"!\"a].c [!\"a\"].c", true },
  { ": > -.c; echo [a\"-\"c].c", true },
  { "echo \"*\".c '*'.c \\*.c", true },
  { "set -f; echo *.c; v='*'; echo $v; set +f; echo *.c", true },
  { "echo $PPID | grep -c '^[0-9][0-9]*$'", true },
  // ~ in assignment values, at the start and after each unquoted :, and
  // in the command name, from the shell's HOME.
  { "HOME=/h; P=/a:~/b:~:x~:\"~\"/q:~nosuchuser/x; echo $P", true },
  { "HOME=/h; B=~/bk; echo $B; x=~; echo $x; echo ~ ~/z", true },
  { "mkdir d; printf '#!/bin/sh\\necho ran\\n' > d/p; chmod +x d/p; "
    "HOME=$PWD; ~/d/p",
    true },
};
TUK_DIFF_SH_SUITE (DiffExpand, rows);

// Runs ARGV (a shell and its -c line) in a fixture holding names with
// multibyte characters, under LOCALE.
std::string
run_in_locale (const std::vector<std::string> &argv, const char *locale)
{
  fixture_dir dir;
  mkdir (dir.file ("m").c_str (), 0755);
  for (const char *name :
       { "h\xc3\xa9llo.txt", "hallo.txt", "\xc3\xa9t\xc3\xa9", "zeta" })
    write_file (dir.file (std::string ("m/") + name), "");
  tuk::child_result r = tuk::run_in_child ([&] () {
    if (chdir (dir.path.c_str ()) != 0)
      _exit (98);
    clearenv ();
    setenv ("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    setenv ("HOME", dir.home.c_str (), 1);
    setenv ("LC_ALL", locale, 1);
    std::vector<const char *> args;
    for (const std::string &a : argv)
      args.push_back (a.c_str ());
    args.push_back (nullptr);
    execv (args[0], const_cast<char **> (args.data ()));
    _exit (97);
  });
  return without_banner (r.out) + "|" + without_banner (r.err);
}

// tuk takes the locale from the environment as bash does: under UTF-8 a ?
// matches one multibyte character and \u prints in UTF-8; under C a ?
// is one byte and \u stays an escape.
TEST (ExpandLocale, PatternsAndEscapesFollowTheLocale)
{
  const std::string line = "cd m; echo h?llo.txt; echo ?t?; echo *; "
                           "printf '%b\\n' '\\u03bc'";
  struct
  {
    const char *locale, *expected;
  } cases[] = {
    { "C.UTF-8", "hallo.txt h\xc3\xa9llo.txt\n\xc3\xa9t\xc3\xa9\n"
                 "hallo.txt h\xc3\xa9llo.txt zeta \xc3\xa9t\xc3\xa9\n"
                 "\xce\xbc\n|" },
    { "C", "hallo.txt\n?t?\n"
           "hallo.txt h\xc3\xa9llo.txt zeta \xc3\xa9t\xc3\xa9\n"
           "\\u03BC\n|" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.locale);
      std::vector<std::string> tuk = tuk_command ();
      tuk.push_back ("-c");
      tuk.push_back (line);
      EXPECT_EQ (run_in_locale (tuk, c.locale), c.expected);
      if (access ("/bin/bash", X_OK) == 0)
        {
          EXPECT_EQ (run_in_locale ({ "/bin/bash", "-c", line }, c.locale),
                     c.expected);
        }
    }
}

} // namespace

} // namespace hosttest
