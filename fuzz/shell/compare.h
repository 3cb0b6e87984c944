// Running one program in tuk and in dash, each in a fresh copy of the same
// fixture directory, and telling whether the two ends differ once the
// listed rules have been applied.
#ifndef TUK_FUZZ_SHELL_COMPARE_H
#define TUK_FUZZ_SHELL_COMPARE_H

#include <regex>
#include <string>
#include <vector>

namespace shfuzz
{

// How a program ended in one shell.
struct outcome
{
  std::string out, err; // as written, the plug-in's banner taken out of tuk's
  int status = 0;       // the exit code, or 128 + the signal
  bool timed_out = false;
  std::string files;    // the fixture afterwards: one line per entry
};

// A known difference between the two shells, with why it is not a fault.
// Rules that rewrite text are applied to standard error (every line, in
// the shell they name); the others say what the generator keeps away from,
// and are listed so that a reader sees every exclusion in one place.
struct rule
{
  enum class kind { rewrite, avoid };
  kind k;
  const char *name;
  const char *why;
  const char *shell = "";   // rewrite: "dash" or "tuk"
  const char *pattern = ""; // rewrite: an ECMAScript regular expression
  const char *replacement = "";
};

extern const std::vector<rule> rules;

// Applies the rewrite rules to one side's results.
outcome normalise (const outcome &o, const std::string &shell);

// What differs between two normalised outcomes: a word per aspect
// ("stdout", "stderr", "status", "files", "timeout"), or empty.
std::string differences (const outcome &a, const outcome &b);

// Runs programs in a fixture under a scratch directory of its own.
class runner
{
public:
  // TIMEOUT bounds each run; a shell still running is killed with its
  // whole process group.
  explicit runner (double timeout_seconds);
  ~runner ();
  runner (const runner &) = delete;
  runner &operator= (const runner &) = delete;

  // SHELL -c PROGRAM, with the fixture made afresh at the same path each
  // time, so that names printed in one run are those of the other.
  outcome run (const std::string &shell, const std::string &program);
  const std::string &fixture () const { return fixture_; }

private:
  std::string scratch_, fixture_, home_;
  double timeout_;
  void make_fixture ();
  std::string snapshot () const;
};

// The plug-in's line on standard output when tuk loads it.
extern const char banner[];

} // namespace shfuzz

#endif
