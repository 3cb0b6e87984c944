// Scripts and -c text are read in blocks.  Standard input is special: a
// program the shell runs shares it, and must find it where the shell's
// current command ended.  From a file the shell reads blocks and moves the
// offset back before it starts a program; from a pipe, which cannot be
// moved back, it reads one byte at a time, as other shells do.
#include "read/input.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/core_builtins.h"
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
      return;
    buffer_.clear ();
    struct stat st;
    bool seekable = fstat (fd_, &st) == 0 && S_ISREG (st.st_mode)
                    && lseek (fd_, 0, SEEK_CUR) >= 0;
    shared_ = fd_ == 0;
    one_byte_ = shared_ && !seekable;
  }

  // The next line, without its newline and with any NUL byte dropped (as
  // bash and dash drop it); false at the end of input.
  bool read_line (std::string *line)
  {
    line->clear ();
    bool any = false;
    for (;;)
      {
        if (pos_ >= buffer_.size () && !fill ())
          return any;
        size_t newline = buffer_.find ('\n', pos_);
        size_t end = newline == std::string::npos ? buffer_.size () : newline;
        for (size_t i = pos_; i < end; i++)
          if (buffer_[i] != '\0')
            *line += buffer_[i];
        any = true;
        pos_ = end;
        if (newline != std::string::npos)
          {
            pos_++;
            return true;
          }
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
        break;
      }
    at_end_ = true;
    return false;
  }

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool shared_ = false;
  bool one_byte_ = false;
  bool at_end_ = false;
};

line_source *current_source = nullptr;

void
run_source (shell *sh, line_source *source)
{
  line_source *outer = current_source;
  current_source = source;
  std::string text, line;
  command_list parsed;
  while (!sh->run.exit_requested && source->read_line (&text))
    {
      while (line_needs_more (text, &parsed) && source->read_line (&line))
        text += "\n" + line;
      process_line (sh, text, &parsed);
    }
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

} // namespace tuk
