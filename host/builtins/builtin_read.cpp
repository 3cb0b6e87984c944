// read: one line of standard input into variables, split at IFS.
//
// Standard input is shared with whatever runs next, so read takes no more
// than its line: one byte at a time from a pipe or a terminal, and from a
// file in blocks with the offset moved back to just after the line.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "read/input.h"
#include "shell.h"

namespace tuk
{

namespace
{

const size_t file_block = 4096;

const char read_usage[] = "read: usage: read [-r] [-p prompt] [name ...]\n";

// The line as read: its characters and, for each, whether a backslash
// made it literal (it then neither splits nor is trimmed).
struct read_line
{
  std::string chars;
  std::vector<bool> escaped;
};

enum class read_end
{
  newline,
  end_of_input, // status 1, what was read still assigned
  error,        // errno set
  signal,       // a trap or Ctrl-C cut the read short
};

class byte_source
{
public:
  byte_source ()
  {
    struct stat st;
    seekable_ = fstat (0, &st) == 0 && S_ISREG (st.st_mode)
                && lseek (0, 0, SEEK_CUR) >= 0;
  }
  ~byte_source ()
  {
    // What was read past the line goes back, for the next reader.
    if (seekable_ && pos_ < length_)
      lseek (0, -(off_t)(length_ - pos_), SEEK_CUR);
  }
  byte_source (const byte_source &) = delete;
  byte_source &operator= (const byte_source &) = delete;

  // 1 and *C, 0 at end of input, -1 on error or signal (errno set).
  int next (char *c)
  {
    if (pos_ == length_)
      {
        ssize_t n;
        do
          n = ::read (0, block_, seekable_ ? sizeof block_ : 1);
        while (n < 0 && errno == EINTR && !interrupt_pending ()
               && !trap_pending ());
        if (n <= 0)
          return (int)n;
        pos_ = 0;
        length_ = (size_t)n;
      }
    *c = block_[pos_++];
    return 1;
  }

private:
  bool seekable_;
  char block_[file_block];
  size_t pos_ = 0, length_ = 0;
};

read_end
read_one_line (bool raw, read_line *line)
{
  byte_source in;
  for (;;)
    {
      char c = '\0';
      int got = in.next (&c);
      if (got < 0)
        return errno == EINTR ? read_end::signal : read_end::error;
      if (got == 0)
        return read_end::end_of_input;
      if (c == '\0')
        continue; // as bash and dash: NUL bytes are dropped
      if (c == '\n')
        return read_end::newline;
      if (c == '\\' && !raw)
        {
          got = in.next (&c);
          if (got < 0)
            return errno == EINTR ? read_end::signal : read_end::error;
          if (got == 0)
            return read_end::end_of_input;
          if (c == '\n')
            continue; // a backslash-newline joins the next line
          line->chars += c;
          line->escaped.push_back (true);
          continue;
        }
      line->chars += c;
      line->escaped.push_back (false);
    }
}

class splitter
{
public:
  splitter (const read_line &line, const std::string &ifs)
      : line_ (line), ifs_ (ifs)
  {
  }

  // The next field, for every name but the last.
  std::string field ()
  {
    skip_white ();
    size_t start = pos_;
    while (pos_ < line_.chars.size () && !delimiter (pos_))
      pos_++;
    std::string out = line_.chars.substr (start, pos_ - start);
    skip_delimiter ();
    return out;
  }

  // What is left, for the last name: trailing IFS white space taken off;
  // and when what is left is one field and one delimiter, the field alone.
  std::string rest ()
  {
    skip_white ();
    size_t start = pos_;
    size_t saved = pos_;
    while (pos_ < line_.chars.size () && !delimiter (pos_))
      pos_++;
    size_t field_end = pos_;
    skip_delimiter ();
    if (pos_ == line_.chars.size ())
      return line_.chars.substr (start, field_end - start);
    pos_ = saved;
    size_t end = line_.chars.size ();
    while (end > start && white (end - 1))
      end--;
    return line_.chars.substr (start, end - start);
  }

private:
  bool in_ifs (size_t i) const
  {
    return !line_.escaped[i] && ifs_.find (line_.chars[i]) != std::string::npos;
  }
  bool white (size_t i) const
  {
    char c = line_.chars[i];
    return in_ifs (i) && (c == ' ' || c == '\t' || c == '\n');
  }
  bool delimiter (size_t i) const { return in_ifs (i); }
  void skip_white ()
  {
    while (pos_ < line_.chars.size () && white (pos_))
      pos_++;
  }
  // After a field: IFS white space, at most one other IFS character, and
  // the white space after it.
  void skip_delimiter ()
  {
    skip_white ();
    if (pos_ < line_.chars.size () && in_ifs (pos_) && !white (pos_))
      {
        pos_++;
        skip_white ();
      }
  }

  const read_line &line_;
  const std::string &ifs_;
  size_t pos_ = 0;
};

} // namespace

int
builtin_read (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  bool raw = false;
  const char *prompt = nullptr;
  int i = 1;
  for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
    {
      if (strcmp (argv[i], "--") == 0)
        {
          i++;
          break;
        }
      for (const char *c = argv[i] + 1; *c != '\0'; c++)
        {
          if (*c == 'r')
            raw = true;
          else if (*c == 'p')
            {
              // -pTEXT or -p TEXT, as getopt reads it.
              if (c[1] != '\0')
                prompt = c + 1;
              else if (argv[i + 1] != nullptr)
                prompt = argv[++i];
              else
                {
                  out.usage_error (read_usage,
                                   "-p: option requires an argument");
                  return out.finish (2);
                }
              break;
            }
          else
            {
              out.usage_error (read_usage, "-%c: invalid option", *c);
              return out.finish (2);
            }
        }
    }
  std::vector<std::string> names;
  for (; argv[i] != nullptr; i++)
    {
      if (!is_shell_name (argv[i]))
        {
          out.message ("`%s': not a valid identifier", argv[i]);
          return out.finish (1);
        }
      names.push_back (argv[i]);
    }

  // As bash: the prompt only for a person at a terminal.
  if (prompt != nullptr && isatty (0))
    out.message_raw (prompt);
  // The shell may hold the rest of its own input read ahead from a file.
  input_before_programs ();
  read_line line;
  read_end end = read_one_line (raw, &line);
  if (end == read_end::error)
    {
      out.message ("read error: 0: %s", strerror (errno));
      return out.finish (1);
    }

  int status = end == read_end::newline ? 0 : 1;
  if (end == read_end::signal)
    status = 128 + (interrupt_pending () ? pending_interrupt ()
                                         : pending_trap_signal ());
  auto assign = [&] (const std::string &name, const std::string &value) {
    if (!sh->vars.set (name, value))
      {
        out.report (readonly_message (name));
        status = 1;
      }
  };
  if (names.empty ())
    {
      // REPLY gets the whole line, white space and all, as in bash.
      assign ("REPLY", line.chars);
      return out.finish (status);
    }
  const std::string *ifs_var = sh->vars.get ("IFS");
  std::string ifs = ifs_var != nullptr ? *ifs_var : std::string (" \t\n");
  splitter split (line, ifs);
  for (size_t n = 0; n + 1 < names.size (); n++)
    assign (names[n], split.field ());
  assign (names.back (), split.rest ());
  return out.finish (status);
}

} // namespace tuk
