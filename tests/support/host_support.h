// Running the built tuk binary in a fixture directory, the way a user does.
#ifndef TUK_TEST_HOST_SUPPORT_H
#define TUK_TEST_HOST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "pty.h"

namespace hosttest
{

extern const char banner[]; // the glob plug-in's line on stdout
extern const std::string prompt; // the interactive tuk's

// A fresh directory with the files the cases expect, and a home directory
// of its own for HOME (glob takes a word's ~ from there).  Removed again
// by the destructor.
struct fixture_dir
{
  fixture_dir ();
  ~fixture_dir ();
  std::string path;
  std::string home; // $HOME of every run
  std::string file (const std::string &name) const;
};

// TEXT without the plug-in's banner, wherever tuk put it: not what a
// case looks at.
std::string without_banner (std::string text);

// The real user's home from the password database, where a redirection's
// ~ goes.
std::string password_home ();

std::string read_file (const std::string &path);
void write_file (const std::string &path, const std::string &text,
                 int mode = 0644);
bool file_exists (const std::string &path);

// The words that run the built tuk: with TUK_HOST_VALGRIND set, under
// valgrind's leak check, which turns a leak into status 99 and a report on
// stderr.
std::vector<std::string> tuk_command ();

// Runs tuk with ARGS in DIR, HOME pinned to DIR's home; STDIN_TEXT, when
// given, is its standard input (a regular file), otherwise /dev/null.
// PREPARE runs in the child just before exec.  With TUK_HOST_VALGRIND set,
// tuk runs under valgrind's leak check, which turns a leak into status 99
// and a report on stderr.
tuk::child_result run_tuk (const fixture_dir &dir,
                           const std::vector<std::string> &args,
                           const std::string *stdin_text = nullptr,
                           const std::function<void ()> &prepare = {});

// The same for -c LINE.
tuk::child_result run_line (const fixture_dir &dir, const std::string &line);

// The interactive tuk on a pseudo-terminal of its own (tuk::terminal_session)
// in DIR, HOME pinned to DIR's home, the rest of the environment as the
// suite has it.  Under valgrind (tuk_command) the time bounds grow.
tuk::terminal_options tuk_terminal (const fixture_dir &dir);

// The tail of what a line brought: what the terminal or the line editor
// echoes of the line itself is seldom a test's business.
::testing::AssertionResult ends_with (const std::string &text,
                                      const std::string &tail);

using tuk::exited;

} // namespace hosttest

#endif
