// The interactive loop, on the controlling terminal.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "shell.h"
#include <tuk/tuk-sys-utils.h>

namespace tuk
{

namespace
{

volatile sig_atomic_t interrupted = 0;

void
on_interrupt (int, siginfo_t *, void *)
{
  interrupted = 1;
}

void
on_quit (int, siginfo_t *, void *)
{
}

// A Ctrl-C or Ctrl-\ that reached the shell while a program ran was meant
// for the program; it must not drop the next line typed.
void
discard_pending_signals ()
{
  sigset_t set;
  sigemptyset (&set);
  sigaddset (&set, SIGINT);
  sigaddset (&set, SIGQUIT);
  struct timespec none = { 0, 0 };
  while (sigtimedwait (&set, nullptr, &none) > 0)
    ;
  interrupted = 0;
}

enum class read_result
{
  line,
  interrupted,
  end
};

// SIGINT and SIGQUIT stay blocked in the shell except while it waits for
// input, so a Ctrl-C can only land here, where it drops the line.
read_result
read_line (std::string *line, const sigset_t *waiting_mask)
{
  line->clear ();
  bool have_line = false;
  for (;;)
    {
      struct pollfd in = { 0, POLLIN, 0 };
      int ready = ppoll (&in, 1, nullptr, waiting_mask);
      if (interrupted)
        {
          interrupted = 0;
          return read_result::interrupted;
        }
      if (ready < 0)
        {
          if (errno == EINTR)
            continue;
          tuk_sys_error ("tuk: poll: ");
          return read_result::end;
        }
      char c;
      ssize_t n = read (0, &c, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (n <= 0)
        {
          if (n < 0)
            tuk_sys_error ("tuk: read: ");
          return have_line ? read_result::line : read_result::end;
        }
      if (c == '\n')
        return read_result::line;
      *line += c;
      have_line = true;
    }
}

} // namespace

void
run_interactive (shell *sh)
{
  struct termios *initial = tuk_sys_tty_init ();
  // The shell's own descriptor on the terminal is not the programs' to keep.
  fcntl (tuk_sys_tty_getfd (), F_SETFD, FD_CLOEXEC);

  tuk_signal_sethandler (SIGINT, on_interrupt);
  tuk_signal_sethandler (SIGQUIT, on_quit);
  tuk_signal_block (SIGINT);
  tuk_signal_block (SIGQUIT);
  sigset_t waiting_mask;
  sigprocmask (SIG_BLOCK, nullptr, &waiting_mask);
  sigdelset (&waiting_mask, SIGINT);
  sigdelset (&waiting_mask, SIGQUIT);

  std::string line;
  while (!sh->run.exit_requested)
    {
      fflush (stdout);
      fputs ("tuk> ", stderr);
      read_result r = read_line (&line, &waiting_mask);
      if (r == read_result::end)
        {
          fputc ('\n', stderr);
          break;
        }
      if (r == read_result::interrupted)
        {
          fputc ('\n', stderr);
          sh->run.status = 130;
          continue;
        }
      int signal_number = process_line (sh, line);
      discard_pending_signals ();
      // The terminal echoed ^C on the program's line; the prompt starts a
      // line of its own.
      if (signal_number == SIGINT || signal_number == SIGQUIT)
        fputc ('\n', stderr);
      tuk_sys_tty_restore (initial);
    }
}

} // namespace tuk
