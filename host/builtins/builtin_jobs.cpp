// jobs, fg, bg, kill and wait: the job built-ins and the job specs they
// take (%N, %+, %-, %NAME, %?TEXT).  kill reads and names signals as trap
// does (traps.h).
//
// bash says nothing of a failed write of these built-ins' output and keeps
// their status, and so do they: they end with finish_quietly.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "builtins/number.h"
#include "jobs/job_table.h"
#include "jobs/jobs.h"
#include "jobs/signals.h"
#include "jobs/traps.h"

namespace tuk
{

namespace
{

// A job number too large for any job matches none.
int
job_number_of (const char *digits)
{
  intmax_t number = 0;
  if (!parse_number (digits, number_form::digits, 1, INT_MAX, &number))
    return 0;
  return (int)number;
}

// How a built-in reports a spec that names more than one job: bash's jobs
// says that it names none as well.
enum class when_ambiguous
{
  say_so,
  say_so_and_missing
};

// The job a spec names by number, by the start of its text or (after
// "%?") by a part of it; null after reporting.  S is the spec without its
// '%'.
job *
find_listed (const char *spec, const char *s, when_ambiguous ambiguous,
             builtin_output &out)
{
  bool digits = *s != '\0' && strspn (s, "0123456789") == strlen (s);
  if (digits || spec[0] == '%')
    {
      int number = digits ? job_number_of (s) : 0;
      bool contains = !digits && s[0] == '?';
      const char *word = contains ? s + 1 : s;
      job *found = nullptr;
      for (auto &j : job_list ())
        {
          if (!j->launched || !j->listed)
            continue;
          bool match
              = digits ? j->number == number
                : contains
                    ? j->text.find (word) != std::string::npos
                    : j->text.compare (0, strlen (word), word) == 0;
          if (!match)
            continue;
          if (found != nullptr)
            {
              out.message ("%s: ambiguous job spec", word);
              if (ambiguous == when_ambiguous::say_so_and_missing)
                out.message ("%s: no such job", spec);
              return nullptr;
            }
          found = j.get ();
        }
      if (found != nullptr)
        return found;
    }
  out.message ("%s: no such job", spec);
  return nullptr;
}

// The job SPEC names; null after reporting.  SPEC null: the current job.
job *
find_spec (const char *spec, builtin_output &out,
           when_ambiguous ambiguous = when_ambiguous::say_so)
{
  if (spec == nullptr || strcmp (spec, "%%") == 0 || strcmp (spec, "%+") == 0
      || strcmp (spec, "%") == 0)
    {
      job *j = current_job ();
      if (j == nullptr)
        out.message ("current: no such job");
      return j;
    }
  // With a single job, that job is the previous one too, as in bash.
  if (strcmp (spec, "%-") == 0)
    {
      job *j = previous_job () != nullptr ? previous_job () : current_job ();
      if (j == nullptr)
        out.message ("previous: no such job");
      return j;
    }
  return find_listed (spec, spec[0] == '%' ? spec + 1 : spec, ambiguous, out);
}

// Whether jobs can be moved between the foreground and the background
// here; if not, says so, as fg and bg both refuse.
bool
job_control_on (builtin_output &out)
{
  if (job_control ())
    return true;
  out.message ("no job control");
  return false;
}

void
put_line (builtin_output &out, const std::string &line)
{
  out.put (line.data (), line.size ());
  out.put ('\n');
}

// kill -l [N | NAME]...: every signal's name, or the name of each number
// (an exit status above 128 names its signal) and the number of each name.
int
list_signals (char **argv, builtin_output &out)
{
  if (argv[0] == nullptr)
    {
      for (int sig = 1; sig < NSIG; sig++)
        {
          std::string name = signal_name (sig);
          if (!name.empty ())
            put_line (out, name);
        }
      return out.finish_quietly (0);
    }
  int status = 0;
  for (; *argv != nullptr; argv++)
    {
      const char *arg = *argv;
      intmax_t n = -1;
      bool number
          = parse_number (arg, number_form::signed_blanks, 0, INT_MAX, &n);
      if (number && n > 128)
        n -= 128;
      // 0 is the shell's own exit, as a trap names it.
      std::string name = !number             ? ""
                         : n == 0            ? "EXIT"
                         : n > 0 && n < NSIG ? signal_name ((int)n)
                                             : "";
      int sig = number ? -1 : signal_number_of (arg);
      if (!name.empty ())
        put_line (out, name);
      else if (sig >= 0)
        put_line (out, std::to_string (sig));
      else
        {
          out.message ("%s: invalid signal specification", arg);
          status = 1;
        }
    }
  return out.finish_quietly (status);
}

const char kill_usage[]
    = "kill: usage: kill [-s sigspec | -n signum | -sigspec] pid | "
      "jobspec ... or kill -l [sigspec]\n";

// The signal in front of kill's operands, -1 after reporting one that is
// wrong or missing (a failure, as bash has it, not a usage error); *ARG
// moves past it.
int
kill_signal (char ***arg, builtin_output &out)
{
  char **a = *arg;
  int sig = SIGTERM;
  if (*a != nullptr && (strcmp (*a, "-s") == 0 || strcmp (*a, "-n") == 0))
    {
      if (a[1] == nullptr)
        {
          out.message ("%s: option requires an argument", *a);
          return -1;
        }
      sig = signal_number_of (a[1]);
      if (sig < 0)
        {
          out.message ("%s: invalid signal specification", a[1]);
          return -1;
        }
      a += 2;
    }
  // A lone "-" names no signal; taken for a pid it would let the rest run
  // with SIGTERM.
  else if (*a != nullptr && (*a)[0] == '-' && strcmp (*a, "--") != 0)
    {
      sig = signal_number_of (*a + 1);
      if (sig < 0)
        {
          out.message ("%s: invalid signal specification", *a + 1);
          return -1;
        }
      a++;
    }
  if (*a != nullptr && strcmp (*a, "--") == 0)
    a++;
  *arg = a;
  return sig;
}

// A job gets SIG in all its processes, and SIGCONT after it when it is
// stopped: a stopped job would only act on the signal once continued.
void
kill_job (job *j, int sig)
{
  bool stopped = job_state (j) == process_state::stopped;
  job_signal (j, sig);
  if (stopped && sig != SIGKILL && sig != SIGCONT && sig != 0)
    job_signal (j, SIGCONT);
}

// Negative: a process group; 0 the shell's own.  One that does not fit in
// a pid is refused before anything is signalled: cut down to fit,
// 4294967295 would be -1, every process the user may signal.
bool
kill_pid (const char *arg, int sig, builtin_output &out)
{
  const pid_t largest = std::numeric_limits<pid_t>::max ();
  intmax_t pid;
  if (*arg == '\0')
    {
      out.message ("`': not a pid or valid job spec");
      return false;
    }
  if (!parse_number (arg, number_form::signed_blanks, -largest, largest, &pid))
    {
      out.message ("%s: arguments must be process or job IDs", arg);
      return false;
    }
  if (kill ((pid_t)pid, sig) != 0)
    {
      out.message ("(%jd) - %s", pid, strerror (errno));
      return false;
    }
  return true;
}

// What one operand of wait waits for: a job, or a pid that already ended.
struct wait_target
{
  job *j;     // null: the pid had ended before, or nothing to wait for
  pid_t pid;  // 0: the whole job (its last process decides)
  int status; // when J is null, as waitpid gives it
};

// A missing job or child gives 127, a bad operand 1, as waitpid would
// give the exit.
constexpr int wait_missing = 127 << 8;
constexpr int wait_bad = 1 << 8;

wait_target
wait_target_of (const char *arg, builtin_output &out)
{
  if (arg[0] == '%')
    return { find_spec (arg, out), 0, wait_missing };
  intmax_t pid;
  if (!parse_number (arg, number_form::digits, 0,
                     std::numeric_limits<pid_t>::max (), &pid))
    {
      out.message ("`%s': not a pid or valid job spec", arg);
      return { nullptr, 0, wait_bad };
    }
  wait_target t = { nullptr, (pid_t)pid, wait_missing };
  for (auto &j : job_list ())
    for (const process &p : j->processes)
      if (j->launched && p.pid == pid)
        t.j = j.get ();
  if (t.j == nullptr && !job_take_finished ((pid_t)pid, &t.status))
    out.message ("pid %jd is not a child of this shell", pid);
  return t;
}

bool
still_running (const std::vector<wait_target> &targets)
{
  for (const wait_target &t : targets)
    if (t.j != nullptr)
      {
        if (t.pid == 0 && job_state (t.j) == process_state::running)
          return true;
        for (const process &p : t.j->processes)
          if (p.pid == t.pid && p.state == process_state::running)
            return true;
      }
  return false;
}

// A stopped process's status is its stop, which status_of reads.
int
status_of_target (const wait_target &t)
{
  if (t.j == nullptr)
    return status_of (t.status);
  const process *p = &t.j->processes.back ();
  for (const process &q : t.j->processes)
    if (q.pid == t.pid)
      p = &q;
  return status_of (p->status);
}

} // namespace

int
builtin_jobs (shell *, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "lp", "jobs [-lp] [jobspec ...]", &seen, out);
  if (i < 0)
    return 2;
  bool with_pid = seen.find ('l') != std::string::npos;
  bool pids_only = seen.find ('p') != std::string::npos;
  child_signals_held hold;
  jobs_collect ();
  std::vector<job *> chosen;
  int status = 0;
  if (argv[i] == nullptr)
    {
      for (auto &j : job_list ())
        if (j->launched && j->listed)
          chosen.push_back (j.get ());
    }
  else
    for (; argv[i] != nullptr; i++)
      {
        job *j = find_spec (argv[i], out, when_ambiguous::say_so_and_missing);
        if (j == nullptr)
          status = 1;
        else
          chosen.push_back (j);
      }
  std::vector<int> done;
  for (job *j : chosen)
    {
      std::string line = std::to_string (j->number);
      if (pids_only)
        line = std::to_string (job_leader (j));
      else if (with_pid)
        line = "[" + line + "]" + job_marker (j) + " "
               + std::to_string (job_leader (j)) + " " + job_state_line (j);
      else
        line = job_line (j);
      put_line (out, line);
      // What `jobs` showed ended is not reported again.
      if (job_state (j) == process_state::done)
        {
          j->notified = true;
          done.push_back (j->id);
        }
      else if (!pids_only)
        j->notified = true;
    }
  status = out.finish_quietly (status);
  if (jobs_own_process ())
    for (int id : done)
      job_remove (id);
  return status;
}

int
builtin_fg (shell *, char **argv)
{
  builtin_output out (argv[0]);
  if (!job_control_on (out))
    return 1;
  child_signals_held hold;
  jobs_collect ();
  job *j = find_spec (argv[1], out);
  if (j == nullptr)
    return 1;
  if (job_state (j) == process_state::done)
    {
      out.message ("job has terminated");
      j->notified = false;
      return 1;
    }
  // The terminal is the job's before its line is shown, so that a key
  // typed on seeing it goes to the job; the job goes on only after, so
  // that its output follows.
  job_to_foreground (j);
  put_line (out, j->text);
  out.finish_quietly (0);
  if (job_state (j) == process_state::stopped)
    job_continue (j);
  return job_wait (j);
}

int
builtin_bg (shell *, char **argv)
{
  builtin_output out (argv[0]);
  if (!job_control_on (out))
    return 1;
  child_signals_held hold;
  jobs_collect ();
  // No operand: the current job.
  std::vector<const char *> specs;
  for (char **arg = argv + 1; *arg != nullptr; arg++)
    specs.push_back (*arg);
  if (specs.empty ())
    specs.push_back (nullptr);
  int status = 0;
  for (const char *spec : specs)
    {
      job *j = find_spec (spec, out);
      if (j == nullptr)
        {
          status = 1;
          continue;
        }
      if (job_state (j) != process_state::stopped)
        {
          out.message ("job %d already in background", j->number);
          continue;
        }
      put_line (out, "[" + std::to_string (j->number) + "]" + job_marker (j)
                         + " " + j->text + " &");
      // Shown before the job goes on, so that its output follows.
      out.finish_quietly (0);
      job_to_background (j);
    }
  return status;
}

int
builtin_kill (shell *, char **argv)
{
  builtin_output out (argv[0]);
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp (*arg, "-l") == 0)
    return list_signals (arg + 1, out);
  int sig = kill_signal (&arg, out);
  if (sig < 0)
    return 1;
  if (*arg == nullptr)
    {
      out.message_raw (kill_usage);
      return 2;
    }
  child_signals_held hold;
  jobs_collect ();
  int status = 0;
  for (; *arg != nullptr; arg++)
    {
      if ((*arg)[0] != '%')
        {
          if (!kill_pid (*arg, sig, out))
            status = 1;
          continue;
        }
      job *j = find_spec (*arg, out);
      if (j == nullptr)
        status = 1;
      else
        kill_job (j, sig);
    }
  return status;
}

int
builtin_wait (shell *, char **argv)
{
  builtin_output out (argv[0]);
  child_signals_held hold;
  jobs_collect ();
  std::vector<wait_target> targets;
  if (argv[1] == nullptr)
    {
      for (auto &j : job_list ())
        if (j->launched && j->listed)
          targets.push_back ({ j.get (), 0, 0 });
    }
  else
    for (char **arg = argv + 1; *arg != nullptr; arg++)
      targets.push_back (wait_target_of (*arg, out));

  trapped_signals_held held;
  while (still_running (targets))
    {
      // Ctrl-C at an interactive wait gives the prompt back; the jobs go on.
      if (interrupt_pending ())
        return 128 + pending_interrupt ();
      // A trapped signal ends the wait at once, and its trap runs next,
      // as POSIX has it.
      if (trap_pending ())
        return 128 + pending_trap_signal ();
      held.sleep ();
    }

  int status = 0;
  for (const wait_target &t : targets)
    status = status_of_target (t);
  // No operands: wait's own status, whatever the jobs gave.
  if (argv[1] == nullptr)
    status = 0;
  if (!job_control ())
    jobs_remove_done ();
  return status;
}

} // namespace tuk
