// The shell's language side by side with bash (and dash where the line is
// POSIX): a table of rows, each a line run by `-c` in tuk and its peers, in
// fresh copies of the same fixture (host_support.h) with the same clean
// environment.  Standard output, standard error (the shell's name and
// bash's "line N:" normalised to "tuk:", the fixture's path to @DIR@, the
// password database's home to @PW@) and the status must agree; a
// difference that remains is a row of its own, with what it is and both
// shells' exact results.
//
// An area's table is a test source of its own (tests/host/diff_*.cpp):
//
//   #include "diff_sh.h"
//   namespace {
//   const hosttest::sh_row rows[] = {
//     { "echo a; echo b", true },                        // bash and dash
//     { "echo ${x:?}", false },                          // bash only
//     { "echo (", false, "what differs",
//       "tuk's stdout", "tuk's stderr", 2,
//       "bash's stdout", "bash's stderr", 2 },
//   };
//   TUK_DIFF_SH_SUITE (DiffAliases, rows);
//   }
//
// registered in tests/host/CMakeLists.txt with tuk_add_host_suite.
#ifndef TUK_TEST_DIFF_SH_H
#define TUK_TEST_DIFF_SH_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hosttest
{

struct sh_row
{
  const char *line;
  bool dash; // POSIX: dash agrees too
  // For a difference: what it is, then tuk's and bash's results exactly.
  const char *difference = nullptr;
  const char *tuk_out = "", *tuk_err = "";
  int tuk_status = 0;
  const char *bash_out = "", *bash_err = "";
  int bash_status = 0;
};

// What a shell made of a line, normalised as above; STATUS is the exit
// status, or 128 + the signal that ended it.
struct shell_run
{
  std::string out, err;
  int status = -1;
};

// Runs SHELL (a path) -c LINE in a fresh fixture with a clean environment:
// PATH, HOME (the fixture's) and LC_ALL=C.
shell_run run_shell (const std::string &shell, const std::string &line);

// Runs ROW in tuk and bash (and dash) and checks it: the same results, or
// for a difference exactly the results it lists.  Skips, saying why, a
// row whose line needs the plug-in to take a backslash escape out of a
// word that matches nothing, when the plug-in keeps it.
void check_sh_row (const sh_row &row);

// The case's name in listings: its index and its line.
std::string sh_row_name (const ::testing::TestParamInfo<sh_row> &info);

// Shown for the case in failures, instead of its bytes.
void PrintTo (const sh_row &row, std::ostream *os);

} // namespace hosttest

// The table ROWS as the cases SUITE.SameAsBash/N_line.
#define TUK_DIFF_SH_SUITE(suite, rows)                                       \
  class suite : public ::testing::TestWithParam< ::hosttest::sh_row>         \
  {                                                                          \
  };                                                                         \
  TEST_P (suite, SameAsBash) { ::hosttest::check_sh_row (GetParam ()); }     \
  INSTANTIATE_TEST_SUITE_P (All, suite, ::testing::ValuesIn (rows),          \
                            ::hosttest::sh_row_name)

#endif
