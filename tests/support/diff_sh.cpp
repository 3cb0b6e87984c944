#include "diff_sh.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "child.h"
#include "host_support.h"

namespace hosttest
{

shell_run
run_shell (const std::string &shell, const std::string &line)
{
  fixture_dir dir;
  std::string at = dir.path;
  tuk::child_result r = tuk::run_in_child ([&] () {
    if (chdir (dir.path.c_str ()) != 0)
      _exit (98);
    clearenv ();
    setenv ("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    setenv ("HOME", dir.home.c_str (), 1);
    setenv ("LC_ALL", "C", 1);
    std::string name = shell.substr (shell.rfind ('/') + 1);
    const char *argv[] = { name.c_str (), "-c", line.c_str (), nullptr };
    execv (shell.c_str (), const_cast<char **> (argv));
    _exit (97);
  });
  shell_run out;
  out.out = r.out;
  out.err = r.err;
  out.status = WIFEXITED (r.status) ? WEXITSTATUS (r.status) : 128 + WTERMSIG (r.status);
  // The fixture's name differs from run to run, the password database's
  // home from user to user; the rows say @DIR@ and @PW@.
  std::string pw = password_home ();
  for (std::string *text : { &out.out, &out.err })
    {
      for (size_t p; (p = text->find (at)) != std::string::npos;)
        text->replace (p, at.size (), "@DIR@");
      for (size_t p; pw.size () > 1 && (p = text->find (pw)) != std::string::npos;)
        text->replace (p, pw.size (), "@PW@");
    }
  // bash and dash name themselves, bash the line, dash its number.
  out.err = std::regex_replace (out.err, std::regex ("(^|\n)(bash|dash): (line )?([0-9]+: )?"),
                                "$1tuk: ");
  // The plug-in's line, at the start and from every tuk the line starts
  // again, at the start of a line.
  std::string banner_text = banner;
  for (size_t p = 0; (p = out.err.find (banner_text, p)) != std::string::npos;)
    if (p == 0 || out.err[p - 1] == '\n')
      out.err.erase (p, banner_text.size ());
    else
      p++;
  return out;
}

namespace
{

// Whether LINE needs the plug-in to take a backslash escape out of a word
// that matches nothing, as sh does (a quoted pattern character reaches it
// escaped).
bool
needs_unescaping (const std::string &line)
{
  auto special = [] (char c) { return std::string ("*?[~\\").find (c) != std::string::npos; };
  bool single = false, dbl = false;
  for (size_t i = 0; i < line.size (); i++)
    {
      char c = line[i];
      if (single)
        {
          if (c == '\'')
            single = false;
          else if (special (c))
            return true;
        }
      else if (c == '\\')
        {
          char next = i + 1 < line.size () ? line[i + 1] : '\\';
          if (special (next) || (dbl && std::string ("\"$`\n").find (next) == std::string::npos))
            return true;
          i++;
        }
      else if (dbl)
        {
          if (c == '"')
            dbl = false;
          else if (special (c))
            return true;
        }
      else if (c == '\'')
        single = true;
      else if (c == '"')
        dbl = true;
    }
  return false;
}

bool
plugin_unescapes ()
{
  static int known = -1;
  if (known < 0)
    {
      shell_run r = run_shell (TUK_HOST_PATH, "echo '*x'");
      known = r.out == "*x\n";
    }
  return known == 1;
}

} // namespace

void
check_sh_row (const sh_row &c)
{
  if (needs_unescaping (c.line) && !plugin_unescapes ())
    GTEST_SKIP () << "the plug-in keeps backslash escapes in words that match nothing";
  shell_run tuk = run_shell (TUK_HOST_PATH, c.line);
  shell_run bash = run_shell ("/bin/bash", c.line);
  if (c.difference != nullptr)
    {
      EXPECT_EQ (tuk.out, c.tuk_out) << c.difference;
      EXPECT_EQ (tuk.err, c.tuk_err) << c.difference;
      EXPECT_EQ (tuk.status, c.tuk_status) << c.difference;
      EXPECT_EQ (bash.out, c.bash_out) << c.difference;
      EXPECT_EQ (bash.err, c.bash_err) << c.difference;
      EXPECT_EQ (bash.status, c.bash_status) << c.difference;
      return;
    }
  EXPECT_EQ (tuk.out, bash.out);
  EXPECT_EQ (tuk.err, bash.err);
  EXPECT_EQ (tuk.status, bash.status);
  if (c.dash)
    {
      shell_run dash = run_shell ("/bin/dash", c.line);
      EXPECT_EQ (tuk.out, dash.out) << "dash";
      EXPECT_EQ (tuk.err, dash.err) << "dash";
      EXPECT_EQ (tuk.status, dash.status) << "dash";
    }
}

std::string
sh_row_name (const ::testing::TestParamInfo<sh_row> &info)
{
  return std::to_string (info.index) + "_" + tuk::case_name (info.param.line);
}

void
PrintTo (const sh_row &row, std::ostream *os)
{
  *os << row.line;
}

} // namespace hosttest
