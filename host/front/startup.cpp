#include "front/startup.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/core_builtins.h"
#include "front/prompt.h"
#include "read/parse.h"
#include "shell.h"

namespace tuk
{

namespace
{

// The system-wide profile, read first by a login shell.
const char system_profile[] = "/etc/profile";
// Start-up files are read in blocks of this size.
constexpr size_t read_block_size = 64 * 1024;

// FILE's contents into *TEXT; false with errno set when it cannot be read.
bool
read_whole_file (const std::string &file, std::string *text)
{
  int fd = open (file.c_str (), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat (fd, &st) == 0 && S_ISDIR (st.st_mode))
    {
      close (fd);
      errno = EISDIR;
      return false;
    }
  char block[read_block_size];
  for (;;)
    {
      ssize_t n = read (fd, block, sizeof block);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          int saved = errno;
          close (fd);
          errno = saved;
          return n == 0;
        }
      text->append (block, (size_t)n);
    }
}

// The path of NAME in the home directory, or empty without a HOME.
std::string
in_home (shell *sh, const char *name)
{
  const std::string *home = sh->vars.get ("HOME");
  if (home == nullptr || home->empty ())
    return std::string ();
  return *home + (home->back () == '/' ? "" : "/") + name;
}

// The commands of TEXT, one complete command at a time, each run with
// FILE and the line it starts on as the place its errors name.
void
run_commands (shell *sh, const std::string &file, const std::string &text)
{
  size_t pos = 0;
  unsigned line_number = 0;
  while (pos < text.size () && !sh->run.exit_requested)
    {
      unsigned first_line = line_number + 1;
      std::string command;
      command_list parsed;
      bool more = true;
      for (bool first = true; more && pos < text.size (); first = false)
        {
          size_t newline = text.find ('\n', pos);
          size_t end = newline == std::string::npos ? text.size () : newline;
          if (!first)
            command += '\n';
          command.append (text, pos, end - pos);
          line_number++;
          pos = newline == std::string::npos ? text.size () : newline + 1;
          more = line_needs_more (command, &parsed);
        }
      set_error_location (file, first_line);
      std::string error;
      if (parsed.empty ()
          && parse_text (command, true, &parsed, &error) != parse_status::ok)
        {
          // bash gives the line where the parser gave up.
          set_error_location (file, line_number);
          std::string message = std::string (error_prefix ()) + "syntax error: " + error + "\n";
          write_all (2, message.data (), message.size ());
          sh->run.status = 2;
          break;
        }
      if (!parsed.empty ())
        process_line (sh, command, &parsed);
    }
  set_error_location (std::string (), 0);
}

// Whether the shell runs with rights that are not its user's own.
bool
ids_differ ()
{
  return getuid () != geteuid () || getgid () != getegid ();
}

} // namespace

bool
run_startup_file (shell *sh, const std::string &file)
{
  std::string text;
  if (!read_whole_file (file, &text))
    {
      if (errno == ENOENT)
        return true;
      report_error (file.c_str ());
      return false;
    }
  run_commands (sh, file, text);
  return true;
}

void
run_startup_files (shell *sh, bool login, bool norc)
{
  if (login)
    {
      run_startup_file (sh, system_profile);
      std::string profile = in_home (sh, ".profile");
      if (!sh->run.exit_requested && !profile.empty ())
        run_startup_file (sh, profile);
    }
  if (!sh->interactive || norc || sh->run.exit_requested || ids_differ ())
    return;
  std::string rc;
  if (const std::string *env = sh->vars.get ("ENV"))
    rc = expand_text (sh, *env);
  else
    rc = in_home (sh, ".tukrc");
  if (!rc.empty ())
    run_startup_file (sh, rc);
}

} // namespace tuk
