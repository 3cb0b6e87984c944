#include "front/startup.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/core_builtins.h"
#include "exec/execute.h"
#include "exec/run.h"
#include "front/prompt.h"
#include "read/parse.h"
#include "report.h"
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

const std::string *
alias_of (const std::string &name, void *data)
{
  const shell *sh = static_cast<const shell *> (data);
  auto it = sh->aliases.find (name);
  return it == sh->aliases.end () ? nullptr : &it->second;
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

// The text of a start-up file, line by line, counting the lines given.
class counting_reader : public line_reader
{
public:
  explicit counting_reader (const std::string &text) : text_ (text) {}
  bool
  next_line (std::string *text, bool continued) override
  {
    if (!text_.next_line (text, continued))
      return false;
    lines_++;
    return true;
  }
  int lines () const { return lines_; }

private:
  text_reader text_;
  int lines_ = 0;
};

// The commands of TEXT, one complete command at a time, each run with
// FILE and the line it starts on as the place its errors name.  A syntax
// error ends the file, never the shell; `return` ends the file as in a
// script of `.`.
void
run_commands (shell *sh, const std::string &file, const std::string &text)
{
  counting_reader reader (text);
  command_parser parser (&reader);
  if (sh->expand_aliases)
    parser.set_aliases (alias_of, sh);
  command_list list;
  std::string error;
  sh->run.source_depth++;
  while (!leaving (sh->run))
    {
      // Set before the command is read, so that the parser's warnings name
      // the place too.
      set_error_location (file, (unsigned)reader.lines () + 1,
                          sh->run.source_depth);
      parse_status status = parser.next_command (&list, &error);
      if (status != parse_status::ok)
        {
          bool exiting = sh->run.exit_requested;
          report_syntax_error (sh, parser, error, file);
          sh->run.exit_requested = exiting;
          break;
        }
      if (list.empty ())
        {
          if (parser.at_end ())
            break;
          continue;
        }
      execute_list (sh, list);
    }
  sh->run.source_depth--;
  sh->run.returning = false;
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
  if (ids_differ ())
    return;
  if (login)
    {
      run_startup_file (sh, system_profile);
      std::string profile = in_home (sh, ".profile");
      if (!sh->run.exit_requested && !profile.empty ())
        run_startup_file (sh, profile);
    }
  if (!sh->interactive || norc || sh->run.exit_requested)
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
