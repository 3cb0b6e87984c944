// Scripts and -c text are read in blocks.  Standard input is special: a
// program the shell runs shares it, and must find it where the shell's
// current command ended.  From a file the shell reads blocks and moves the
// offset back before it starts a program; from a pipe, which cannot be
// moved back, it reads one byte at a time, as other shells do.
#include "read/input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/core_builtins.h"
#include "exec/execute.h"
#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

const size_t block_size = 64 * 1024;

class line_source
{
public:
  // FD -1: TEXT is all the input.
  line_source (int fd, const std::string &text) : fd_ (fd), buffer_ (text)
  {
    if (fd_ < 0)
      {
        find_nul (0);
        return;
      }
    buffer_.clear ();
    struct stat st;
    bool seekable = fstat (fd_, &st) == 0 && S_ISREG (st.st_mode)
                    && lseek (fd_, 0, SEEK_CUR) >= 0;
    shared_ = fd_ == 0;
    one_byte_ = shared_ && !seekable;
  }

  // Appends the next line to *LINE, with its newline when it has one and
  // without any NUL byte (as bash and dash drop it); false at the end of
  // input.
  bool read_line (std::string *line)
  {
    bool any = false;
    for (;;)
      {
        if (pos_ >= buffer_.size () && !fill ())
          return any;
        const char *data = buffer_.data ();
        const void *newline = memchr (data + pos_, '\n', buffer_.size () - pos_);
        size_t end = newline == nullptr
                         ? buffer_.size ()
                         : (size_t)((const char *)newline - data) + 1;
        // The line goes in as the runs between NUL bytes: a script has
        // none, so mostly as one.
        while (nul_ < end)
          {
            line->append (data + pos_, nul_ - pos_);
            pos_ = nul_ + 1;
            find_nul (pos_);
          }
        line->append (data + pos_, end - pos_);
        pos_ = end;
        any = true;
        if (newline != nullptr)
          return true;
      }
  }

  // Gives back what was read past the current command.
  void rewind_unread ()
  {
    if (!shared_ || one_byte_ || pos_ >= buffer_.size ())
      return;
    off_t unread = (off_t)(buffer_.size () - pos_);
    if (lseek (fd_, -unread, SEEK_CUR) >= 0)
      {
        buffer_.clear ();
        pos_ = 0;
        nul_ = 0;
      }
  }

private:
  bool fill ()
  {
    if (fd_ < 0 || at_end_)
      return false;
    buffer_.clear ();
    pos_ = 0;
    char block[block_size];
    size_t want = one_byte_ ? 1 : sizeof block;
    for (;;)
      {
        ssize_t n = read (fd_, block, want);
        if (n > 0)
          {
            buffer_.assign (block, (size_t)n);
            find_nul (0);
            return true;
          }
        if (n == 0)
          break;
        if (errno == EINTR)
          continue;
        if (errno == EAGAIN)
          {
            // Left non-blocking by whoever gave it to us: wait for input
            // as a shell should.
            int flags = fcntl (fd_, F_GETFL);
            if (flags >= 0 && (flags & O_NONBLOCK) != 0
                && fcntl (fd_, F_SETFL, flags & ~O_NONBLOCK) == 0)
              continue;
          }
        report_error ("read");
        read_failed_ = true;
        break;
      }
    at_end_ = true;
    return false;
  }

  // Where the first NUL byte of the buffer from FROM on is: looked for
  // once a block rather than once a line.
  void find_nul (size_t from)
  {
    const void *nul = memchr (buffer_.data () + from, '\0',
                              buffer_.size () - from);
    nul_ = nul == nullptr ? buffer_.size ()
                          : (size_t)((const char *)nul - buffer_.data ());
  }

public:
  // Whether the input ended on an error rather than at its end.
  bool read_failed () const { return read_failed_; }

private:

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t nul_ = 0; // the first NUL byte at or after pos_, or the size
  bool shared_ = false;
  bool one_byte_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;
};

line_source *current_source = nullptr;

// The parser's lines from a line_source; each ends in a newline, the last
// one too, so that the end of input ends a command as a newline does.
class source_reader : public line_reader
{
public:
  source_reader (shell *sh, line_source *source) : sh_ (sh), source_ (source) {}
  bool next_line (std::string *text, bool) override
  {
    size_t start = text->size ();
    if (!source_->read_line (text))
      return false;
    // A backslash that ends the input escapes nothing and stands for
    // itself (sh -c 'echo a\' prints a\): a newline after it would make
    // it a line's continuation and drop it.
    if (text->size () == start
        || (text->back () != '\n'
            && !ends_in_escape (*text, start)))
      *text += '\n';
    // set -v: the input as it is read.
    if (sh_->opts.verbose)
      write_all (2, text->data () + start, text->size () - start);
    return true;
  }

private:
  shell *sh_;
  line_source *source_;
};

const std::string *
alias_value (const std::string &name, void *data)
{
  const shell *sh = static_cast<const shell *> (data);
  auto it = sh->aliases.find (name);
  return it == sh->aliases.end () ? nullptr : &it->second;
}

// Reads and runs one complete command at a time, so that what a command
// does (an alias, a function, a `set`) holds for the ones after it, and a
// syntax error further on stops the input only when it is reached.
void
run_source (shell *sh, line_source *source)
{
  line_source *outer = current_source;
  current_source = source;
  source_reader reader (sh, source);
  command_parser parser (&reader);
  if (sh->expand_aliases)
    parser.set_aliases (alias_value, sh);
  command_list list;
  std::string error;
  while (!sh->run.exit_requested)
    {
      parse_status status = parser.next_command (&list, &error);
      if (status != parse_status::ok)
        {
          report_syntax_error (sh, parser, error);
          if (!sh->interactive)
            break;
          continue;
        }
      if (list.empty ())
        {
          if (parser.at_end ())
            break;
          continue;
        }
      // set -n: read, checked, never run.
      if (sh->opts.noexec && !sh->interactive)
        continue;
      execute_list (sh, list);
    }
  // Input that cannot be read (a directory) is an error of the shell's, as
  // in sh: not the status of the last command, if any ran.
  if (source->read_failed () && !sh->run.exit_requested)
    sh->run.status = 2;
  current_source = outer;
}

} // namespace

void
input_before_programs ()
{
  if (current_source != nullptr)
    current_source->rewind_unread ();
}

void
run_lines (shell *sh, int fd)
{
  line_source source (fd, std::string ());
  run_source (sh, &source);
}

void
run_text (shell *sh, const std::string &text)
{
  line_source source (-1, text);
  run_source (sh, &source);
}

void
report_syntax_error (shell *sh, const command_parser &parser,
                     const std::string &error, const std::string &origin)
{
  std::string where = "tuk: ";
  if (!origin.empty ())
    where += origin + ": line " + std::to_string (parser.error_line ()) + ": ";
  else if (!sh->interactive)
    {
      if (sh->command_text)
        where += "-c: ";
      else if (!sh->standard_input)
        where += sh->name + ": ";
      where += "line " + std::to_string (parser.error_line ()) + ": ";
    }
  std::string text = where + error + "\n";
  // As bash: the line the unexpected token is on, too.
  if (error.compare (0, 34, "syntax error near unexpected token") == 0)
    {
      std::string line = parser.error_text ();
      bool printable = true;
      for (unsigned char c : line)
        printable = printable && (c >= 0x20 || c == '\t') && c != 0x7f;
      if (printable)
        text += where + "`" + line + "'\n";
    }
  report_raw (text);
  sh->run.status = 2;
  if (!sh->interactive)
    sh->run.exit_requested = true;
}

int
process_line (shell *sh, const std::string &line, const command_list *parsed)
{
  if (parsed != nullptr && !parsed->empty ())
    return execute_list (sh, *parsed);
  execute_text (sh, line, std::string ());
  return 0;
}

bool
line_needs_more (const std::string &text, command_list *parsed)
{
  command_list list;
  std::string error;
  parse_status status = parse_text (text, false, &list, &error);
  if (parsed != nullptr)
    {
      parsed->clear ();
      if (status == parse_status::ok)
        parsed->swap (list);
    }
  return status == parse_status::incomplete;
}

} // namespace tuk
