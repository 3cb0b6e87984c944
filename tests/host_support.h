// Running the built tuk binary in a fixture directory, the way a user does.
#ifndef TUK_TEST_HOST_SUPPORT_H
#define TUK_TEST_HOST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "child.h"

namespace hosttest
{

extern const char banner[]; // the glob plug-in's line on stdout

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

// The real user's home from the password database, where a redirection's
// ~ goes.
std::string password_home ();

std::string read_file (const std::string &path);
void write_file (const std::string &path, const std::string &text,
                 int mode = 0644);
bool file_exists (const std::string &path);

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

} // namespace hosttest

#endif
