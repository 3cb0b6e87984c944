/*
 * Runs a shell program as a child process in a freshly built directory, records how it ended, and
 * turns known wording differences into one common form so that two such records can be compared. A
 * runner makes its scratch directory once, and each run rebuilds the fixture in it, forks, waits
 * up to the deadline, then gathers the status, the two output streams and a text listing of the
 * fixture. The caller passes each outcome through normalise with its shell's name before handing
 * the pair to differences, which compares plainly. Runs of one runner share the same paths, so
 * they must follow one another and never overlap.
 */
#include "compare.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "program.h"

namespace shfuzz
{

// The header's extern declaration gives this const array external linkage. It has to stay an
// array, not a pointer, because run takes its length with sizeof.
const char banner[] = "Plugin 'glob_expansion' initialized...\n";

// Every rule, with why.  tuk's messages are bash's with "tuk: " in front,
// so the wording rules turn dash's into those; a rule is added only for a
// difference that the side-by-side tables list or that is dash's own
// wording, never to hide one of tuk's results.  No pattern is anchored at
// the start of a line: a message follows whatever the program printed
// without a newline.
const std::vector<rule> rules = {
  // Names in messages.
  { rule::kind::rewrite, "dash-prefix", "dash names itself and the line: \"dash: 3: \"", "dash",
    "dash: [0-9]+: ", "tuk: " },
  { rule::kind::rewrite, "bash-as-tuk", "bash run in tuk's place, to try the generator and the "
    "rules on the shell whose messages tuk takes, names itself (\"environment\" in a function "
    "run in a subshell)", "tuk", "(bash|environment): ", "tuk: " },
  { rule::kind::rewrite, "tuk-line", "tuk may name the line as bash does: \"tuk: line 1: \"",
    "tuk", "tuk: (-c: )?line [0-9]+: ", "tuk: " },
  // dash's wording of the same errors.
  { rule::kind::rewrite, "not-found", "dash says \"not found\", bash and tuk \"command not found\"",
    "dash", "tuk: ([^:]+): not found$", "tuk: $1: command not found" },
  { rule::kind::rewrite, "test-number", "test's bad number: dash \"Illegal number\", bash and tuk "
    "\"integer expression expected\"",
    "dash", "tuk: (test|\\[): Illegal number: (.*)$", "tuk: $1: $2: integer expression expected" },
  { rule::kind::rewrite, "test-syntax", "test's bad operands: dash's words for them differ from "
    "bash's (\"unexpected operator\", \"argument expected\", \"too many arguments\", \"missing `]'\"...)",
    "both", "tuk: (test|\\[): .*$", "tuk: $1: (bad operands)" },
  { rule::kind::rewrite, "unset-parameter", "${v:?} without a word: dash \"parameter not set or "
    "null\", bash and tuk \"parameter null or not set\"",
    "dash", "parameter not set or null$", "parameter null or not set" },
  { rule::kind::rewrite, "shift-count", "shift past the end: dash \"can't shift that many\", "
    "bash and tuk \"N: shift count out of range\"",
    "dash", "tuk: shift: can't shift that many$", "tuk: shift: (count out of range)" },
  { rule::kind::rewrite, "shift-count-tuk", "the other side of shift-count", "tuk",
    "tuk: shift: [0-9-]+: shift count out of range$", "tuk: shift: (count out of range)" },
  { rule::kind::avoid, "stage-errors", "the stages of a pipeline run at once, so none writes a "
    "file, and all but the last send standard error down the pipe, with no ${v:?w} or $(...) "
    "among their own words (what they write comes before the 2>&1): the order of their "
    "messages (written in pieces by dash) is the scheduler's" },
  { rule::kind::avoid, "message-offsets", "messages differ in length, so none lands in a file "
    "at an offset another write depends on: one redirection per command, standard error only "
    "appended to f3, and no truncating > on a compound command or a function call" },
  { rule::kind::avoid, "errexit-substitution", "with set -e in the programs, each $(...) "
    "starts with set +e: in a command where -e is ignored (an && or || list but its last, a "
    "condition, after !) bash and tuk ignore it inside the substitution too, dash does not; so "
    "does a background job there (or in a function, which may be called there), which starts with "
    "set +e too; and no set -e inside a substitution or a function, which bash and tuk ignore "
    "there too" },
  { rule::kind::avoid, "captured-messages", "no 2>&1 inside $(...) (nor in functions, which it "
    "may call), no cat there of a file that messages may have reached, and no read of such a "
    "file anywhere: a message captured or read is split into words that no rule can find "
    "again" },
  // What the generator keeps away from.
  { rule::kind::avoid, "echo-escapes", "no word given to echo holds a backslash or starts with "
    "'-': dash's echo reads escapes and no options, bash's and tuk's the reverse" },
  { rule::kind::avoid, "open-failures", "every file a redirection names exists: a failed "
    "redirection's status is 1 in bash and tuk and 2 in dash" },
  { rule::kind::avoid, "local-unvalued", "local always gives a value: a bare `local v` keeps the "
    "outer value in dash and unsets it in bash" },
  { rule::kind::avoid, "special-prefix", "no assignment before a special built-in: POSIX keeps "
    "it after the built-in, bash does not" },
  { rule::kind::avoid, "zero-divisor", "no division by a value that may be zero: the error ends "
    "dash, bash goes on with the next command" },
  { rule::kind::avoid, "process-names", "no $0, $$, $!, $PPID: they differ by shell and by run" },
  { rule::kind::avoid, "lexical-break", "break and continue only inside a loop of the same "
    "function or shell (N no more than the loops), return only in functions, each a statement "
    "of its own: elsewhere, or under !, in a pipeline or in the background, bash and dash part" },
  { rule::kind::avoid, "leading-separator", "IFS's separators other than white space are : and "
    ", and no word starts with one: a parameter of unquoted $* or $@ that does has an empty "
    "field first in bash and tuk (POSIX splits each parameter alone) and none in dash when "
    "another parameter or a prefix comes before it" },
  { rule::kind::avoid, "shift-in-range", "shift only as far as $# goes: past the end dash ends "
    "the shell, tuk goes on with status 1 as bash does; POSIX allows either" },
  { rule::kind::avoid, "status-after-substitution", "$? only in a command without a command "
    "substitution: after one in the same command, bash gives its status and dash the last "
    "command's; nor in a pipeline's stage after one with a substitution, which tuk expands in "
    "the shell before the stages start (a listed difference) and so sets the $? read there; "
    "nor as the first statement of a body, nor a bare exit or return there, which read it too" },
  { rule::kind::avoid, "brace-tail-subshell", "no subshell with redirections of its own as the "
    "last command of a brace group with redirections (or of a brace group last in one): dash "
    "drops the subshell's redirections there ({ (echo) >> f1; } 2>&1 writes to standard "
    "output), bash and tuk keep them" },
  { rule::kind::avoid, "nested-arith-assignment", "no arithmetic assignment inside another: "
    "which happens first is the shell's" },
  { rule::kind::avoid, "bash-forms", "nothing that is bash's alone (${v/p/r}, ${v:o:l}, $'...', "
    "<<<, &>): dash has none" },
};

namespace
{

// Applies the rewrite rules for SHELL line by line.
std::string
rewrite (const std::string &text, const std::string &shell)
{
  // Compiled once: the rules are fixed.
  static std::vector<std::pair<const rule *, std::regex>> compiled = [] {
    std::vector<std::pair<const rule *, std::regex>> c;
    // Table order is kept, and it matters: a later rule works on what earlier ones produced. For
    // dash, "dash: 2: shift: can't shift that many" first becomes "tuk: shift: can't shift that
    // many", and only then does shift-count match and give "tuk: shift: (count out of range)". The
    // stored pointers stay valid because the table never changes.
    for (const rule &r : rules)
      if (r.k == rule::kind::rewrite)
        c.emplace_back (&r, std::regex (r.pattern));
    return c;
  }();
  std::string out;
  size_t start = 0;
  // Empty text skips the loop and comes back empty, and a final newline does not produce an extra
  // empty line after it.
  while (start < text.size ())
    {
      size_t end = text.find ('\n', start);
      bool whole = end != std::string::npos;
      // The newline is left out of the line so that a pattern's $ matches at the end of the
      // message.
      std::string line = text.substr (start, whole ? end - start : std::string::npos);
      for (const auto &[r, re] : compiled)
        if (shell == r->shell || std::string ("both") == r->shell)
          line = std::regex_replace (line, re, r->replacement);
      // The newline is put back only where there was one, so output that lacks its last newline
      // still differs from output that has it.
      out += line + (whole ? "\n" : "");
      start = whole ? end + 1 : text.size ();
    }
  return out;
}

// Seconds on the monotonic clock, so that setting the system's time cannot shorten or stretch a
// run's deadline.
double
clock_now ()
{
  timespec t;
  clock_gettime (CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The whole file, byte for byte. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string
read_all (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf ();
  return s.str ();
}

// Deletes whatever is at the path, at any depth, and ignores failures. A missing path is no error,
// which make_fixture needs on the first run. As lstat does not follow links, a symbolic link to a
// directory is unlinked itself and its target is left alone.
void
remove_tree (const std::string &path)
{
  struct stat st;
  if (lstat (path.c_str (), &st) != 0)
    return;
  if (S_ISDIR (st.st_mode))
    {
      // A program may have left a directory without permissions.
      chmod (path.c_str (), 0700);
      if (DIR *d = opendir (path.c_str ()))
        {
          // The names are gathered and the directory closed before going deeper, so entries are
          // not removed while they are being read and nesting does not hold a descriptor open per
          // level.
          std::vector<std::string> names;
          while (dirent *e = readdir (d))
            if (strcmp (e->d_name, ".") != 0 && strcmp (e->d_name, "..") != 0)
              names.push_back (e->d_name);
          closedir (d);
          for (const std::string &n : names)
            remove_tree (path + "/" + n);
        }
      // This can only succeed once the directory is empty, hence after the recursion.
      rmdir (path.c_str ());
    }
  else
    unlink (path.c_str ());
}

// Appends a listing of root + rel to OUT. REL is empty or starts with a slash, so the entries are
// named from the root: the fixture's sub gives "/sub/", then "/sub/x.c:" with "x" on the next
// line. A directory that cannot be opened adds nothing beyond the line its caller wrote for it.
void
walk (const std::string &root, const std::string &rel, std::string &out)
{
  DIR *d = opendir ((root + rel).c_str ());
  if (d == nullptr)
    return;
  std::vector<std::string> names;
  while (dirent *e = readdir (d))
    if (strcmp (e->d_name, ".") != 0 && strcmp (e->d_name, "..") != 0)
      names.push_back (e->d_name);
  closedir (d);
  // readdir gives names in no fixed order; unsorted, two equal trees could yield different
  // listings.
  std::sort (names.begin (), names.end ());
  for (const std::string &n : names)
    {
      std::string r = rel + "/" + n;
      struct stat st;
      if (lstat ((root + r).c_str (), &st) != 0)
        continue;
      if (S_ISDIR (st.st_mode))
        {
          // The slash at the end tells a directory, even an empty one, from a file of the same
          // name.
          out += r + "/\n";
          walk (root, r, out);
        }
      else
        {
          std::string content = read_all (root + r);
          // Bounded for a runaway loop, far above what a program writes:
          // a cut must not fall where the rules would move it.
          constexpr size_t shown = 1 << 20;
          // The full size goes into the marker, so two files that agree up to the cut but differ
          // in length still compare as different.
          if (content.size () > shown)
            content = content.substr (0, shown) + "...(" + std::to_string (content.size ())
                      + " bytes)";
          // The content on lines of its own, where the rules find messages.
          out += r + ":\n" + content;
          // Without this mark the next entry's name would run on from the last line of the
          // content, and "x" could not be told from "x" with a newline. An empty file gets no
          // mark.
          if (!content.empty () && content.back () != '\n')
            out += "\\ no newline\n";
        }
    }
}

} // namespace

// SHELL is the name used in the rules, "dash" or "tuk", not a path; with any other string only the
// rules marked "both" apply. The status and the timeout flag are copied unchanged.
outcome
normalise (const outcome &o, const std::string &shell)
{
  // Messages land wherever the program sent them: in files and, through
  // 2>&1, on standard output too.
  outcome n = o;
  n.out = rewrite (o.out, shell);
  n.err = rewrite (o.err, shell);
  n.files = rewrite (o.files, shell);
  return n;
}

// Compares the fields exactly as they are, so both sides must have been normalised first. The
// words come in a fixed order with a space between them: if only the status and the files differ,
// the result is "status files".
std::string
differences (const outcome &a, const outcome &b)
{
  std::string d;
  auto add = [&] (bool differs, const char *what) {
    if (differs)
      d += (d.empty () ? "" : " ") + std::string (what);
  };
  add (a.timed_out != b.timed_out, "timeout");
  add (a.out != b.out, "stdout");
  add (a.err != b.err, "stderr");
  add (a.status != b.status, "status");
  add (a.files != b.files, "files");
  return d;
}

// Throws if the scratch directory cannot be made; the destructor does not run then, and there is
// nothing to remove. An empty TMPDIR counts as unset.
runner::runner (double timeout_seconds) : timeout_ (timeout_seconds)
{
  const char *tmp = getenv ("TMPDIR");
  std::string templ = std::string (tmp && *tmp ? tmp : "/tmp") + "/tuk-shell-diff.XXXXXX";
  // mkdtemp writes the name it chose over the X's, so it needs a writable buffer ending in a null
  // byte. The real path is therefore taken from the buffer and not from the template.
  std::vector<char> buf (templ.begin (), templ.end ());
  buf.push_back ('\0');
  if (mkdtemp (buf.data ()) == nullptr)
    throw std::runtime_error ("mkdtemp " + templ + ": " + strerror (errno));
  scratch_ = buf.data ();
  fixture_ = scratch_ + "/fix";
  home_ = fixture_ + "/home";
}

runner::~runner () { remove_tree (scratch_); }

void
runner::make_fixture ()
{
  remove_tree (fixture_);
  if (mkdir (fixture_.c_str (), 0755) != 0)
    throw std::runtime_error ("mkdir " + fixture_ + ": " + strerror (errno));
  // An entry with null content is a directory. The table must list a directory before the files in
  // it, as it does with sub and sub/x.c.
  for (const fixture_file &f : fixture_files)
    {
      std::string path = fixture_ + "/" + f.name;
      if (f.content == nullptr)
        mkdir (path.c_str (), 0755);
      else
        std::ofstream (path, std::ios::binary) << f.content;
    }
}

std::string
runner::snapshot () const
{
  std::string out;
  walk (fixture_, "", out);
  return out;
}

outcome
runner::run (const std::string &shell, const std::string &program)
{
  // Whatever an earlier program changed is gone before this one starts, so no run depends on the
  // one before.
  make_fixture ();
  // The captured output lies beside the fixture, not in it, so the program's globs and the
  // snapshot do not meet it.
  std::string out_path = scratch_ + "/out", err_path = scratch_ + "/err";
  pid_t pid = fork ();
  if (pid < 0)
    throw std::runtime_error (std::string ("fork: ") + strerror (errno));
  if (pid == 0)
    {
      // A group of its own, so that the whole of it can be killed, with
      // the signals as a fresh shell would find them.
      setpgid (0, 0);
      // An ignored signal stays ignored across exec, so without this a caller that ignores SIGPIPE
      // would pass that on to the shell and change how pipelines end.
      signal (SIGPIPE, SIG_DFL);
      int in = open ("/dev/null", O_RDONLY);
      int out = open (out_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open (err_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The child leaves by _exit, so that it neither flushes its copy of the parent's stdio
      // buffers nor runs the parent's exit handlers. Status 121 means the setup failed, 122 that
      // the shell could not be executed.
      if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0
          || dup2 (err, 2) < 0 || chdir (fixture_.c_str ()) != 0)
        _exit (121);
      // Drops the originals of the three descriptors just duplicated, along with those inherited
      // from the caller in this range.
      for (int fd = 3; fd < 64; fd++)
        close (fd);
      // Both shells start from the same few variables, whatever the caller's environment holds.
      clearenv ();
      setenv ("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
      setenv ("HOME", home_.c_str (), 1);
      setenv ("LC_ALL", "C", 1);
      setenv ("PWD", fixture_.c_str (), 1);
      // The part after the last slash: "/bin/dash" gives "dash". With no slash, rfind returns
      // npos, and adding one wraps to 0, which keeps the whole string. The shell puts this name in
      // front of its messages, where the prefix rules look for it.
      std::string name = shell.substr (shell.rfind ('/') + 1);
      const char *argv[] = { name.c_str (), "-c", program.c_str (), nullptr };
      // execv does not search PATH, and the child has already changed directory, so a relative
      // SHELL is looked up from the fixture.
      execv (shell.c_str (), const_cast<char **> (argv));
      _exit (122);
    }
  // Done in the parent as well as in the child, since either may run first: the group must exist
  // before the parent signals it. The call that comes second does no harm, so its result is
  // ignored.
  setpgid (pid, pid);
  outcome o;
  int status = 0;
  double deadline = clock_now () + timeout_;
  // In microseconds. The wait doubles from 100 through 3200 and then stays at 5000, so short
  // programs are noticed quickly and long ones cost little polling.
  useconds_t nap = 100;
  for (;;)
    {
      // With WNOHANG the result is 0 while the shell is still running, which falls through to the
      // deadline check.
      pid_t r = waitpid (pid, &status, WNOHANG);
      if (r == pid)
        break;
      if (r < 0 && errno != EINTR)
        throw std::runtime_error (std::string ("waitpid: ") + strerror (errno));
      if (clock_now () > deadline)
        {
          o.timed_out = true;
          kill (-pid, SIGKILL);
          // A blocking wait is fine here, as SIGKILL cannot be caught; it reaps the child and
          // fills in the status used below.
          waitpid (pid, &status, 0);
          break;
        }
      usleep (nap);
      nap = std::min<useconds_t> (nap * 2, 5000);
    }
  // Whatever the program left running goes before the files are read.
  kill (-pid, SIGKILL);
  // An exit with 3 gives 3, and death by SIGKILL, signal 9, gives 137, the same form a shell uses
  // in $?.
  o.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
  o.out = read_all (out_path);
  o.err = read_all (err_path);
  // The plug-in says it is loaded before the program runs, on either.
  for (std::string *text : { &o.out, &o.err })
    for (size_t at; (at = text->find (banner)) != std::string::npos;)
      text->erase (at, sizeof banner - 1);
  // Taken last, once the program has ended and before the next run rebuilds the directory.
  o.files = snapshot ();
  return o;
}

} // namespace shfuzz
