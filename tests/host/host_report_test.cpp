// The shell's messages as the built tuk writes them: each one whole in a
// single write to standard error, whichever part of the shell says it (a
// built-in, the executor, a child between vfork and exec, the command line,
// the plug-in loader, the parser), so that processes sharing standard error
// never cut into each other's lines; and, while a start-up file runs, every
// one names the file and the line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_support.h"

namespace hosttest
{

namespace
{

const char record_end = 0x1e; // as stderr_writes.c ends each record

// The writes to standard error that tuk ARGS made, one string each, with
// the preloaded recorder.
std::vector<std::string>
stderr_writes (const fixture_dir &dir, const std::vector<std::string> &args,
               tuk::child_result *result)
{
  std::string log = dir.file ("stderr-writes");
  unlink (log.c_str ());
  *result = run_tuk (dir, args, nullptr, [&log] {
    setenv ("LD_PRELOAD", TUK_STDERR_WRITES, 1);
    setenv ("TUK_TEST_STDERR_LOG", log.c_str (), 1);
    // The recorder is no sanitized object; it need not come after the
    // sanitizer's runtime.
    const char *asan = getenv ("ASAN_OPTIONS");
    std::string options = std::string (asan != nullptr ? asan : "")
                          + ":verify_asan_link_order=0";
    setenv ("ASAN_OPTIONS", options.c_str (), 1);
  });
  std::vector<std::string> writes;
  if (!file_exists (log))
    return writes;
  std::string text = read_file (log);
  size_t from = 0;
  for (size_t end; (end = text.find (record_end, from)) != std::string::npos;
       from = end + 1)
    writes.push_back (text.substr (from, end - from));
  return writes;
}

std::string
usage_text (const fixture_dir &dir)
{
  return run_tuk (dir, { "--help" }).out;
}

struct write_case
{
  const char *what;
  std::vector<std::string> args;
  std::vector<std::string> writes; // "USAGE": what --help prints
};

const std::string long_name (2000, 'n');

const write_case write_cases[] = {
  { "a built-in's error", { "-c", "cd /nonexistent" },
    { "tuk: cd: /nonexistent: No such file or directory\n" } },
  { "a built-in's error and its usage", { "-c", "cd -Q" },
    { "tuk: cd: -Q: invalid option\n"
      "cd: usage: cd [-L|[-P [-e]] [-@]] [dir]\n" } },
  { "the built-ins' option reader", { "-c", "alias -Q" },
    { "tuk: alias: -Q: invalid option\n"
      "alias: usage: alias [-p] [name[=value] ... ]\n" } },
  { "a built-in's own option loop", { "-c", "read -p" },
    { "tuk: read: -p: option requires an argument\n"
      "read: usage: read [-r] [-p prompt] [name ...]\n" } },
  { "a built-in's usage alone", { "-c", "printf" },
    { "printf: usage: printf format [arguments]\n" } },
  { "a built-in's message without its name", { "-c", "readonly r=1; read r <<< v" },
    { "tuk: r: readonly variable\n" } },
  { "the executor's assignment", { "-c", "readonly r=1; r=2 :" },
    { "tuk: r: readonly variable\n" } },
  { "the executor's exec", { "-c", "exec /nonexistent/prog" },
    { "tuk: exec: /nonexistent/prog: No such file or directory\n" } },
  { "a child that finds no program", { "-c", "nosuch_program_x" },
    { "tuk: nosuch_program_x: command not found\n" } },
  { "a child's redirection", { "-c", "/bin/true > /nonexistent/f" },
    { "tuk: /nonexistent/f: No such file or directory\n" } },
  { "a child's message cut to its buffer, still one line",
    { "-c", long_name },
    { "tuk: " + long_name.substr (0, 1024 - 6) + "\n" } },
  { "the parser's two lines", { "-c", "echo a |;" },
    { "tuk: -c: line 1: syntax error near unexpected token `;'\n"
      "tuk: -c: line 1: `echo a |;'\n" } },
  { "the parser's warning", { "-c", "cat <<E\nx" },
    { "tuk: warning: here-document at line 1 delimited by end-of-file "
      "(wanted `E')\n" } },
  { "the command line's error and the usage", { "-Z" },
    { "tuk: unknown option -Z\nUSAGE" } },
  { "the plug-in loader", { "-p", "/nonexistent/x.so", "-c", ":" },
    { "tuk: /nonexistent/x.so: cannot open shared object file: No such "
      "file or directory\n" } },
};

TEST (HostReport, EachMessageIsOneWrite)
{
  fixture_dir dir;
  std::string usage = usage_text (dir);
  ASSERT_FALSE (usage.empty ());
  for (const write_case &c : write_cases)
    {
      std::vector<std::string> expected = c.writes;
      for (std::string &e : expected)
        {
          size_t at = e.find ("USAGE");
          if (at != std::string::npos)
            e.replace (at, 5, usage);
        }
      tuk::child_result result;
      std::vector<std::string> writes = stderr_writes (dir, c.args, &result);
      EXPECT_EQ (writes, expected) << c.what << "\n" << result.describe ();
      // What the terminal would show is the same, banner aside.
      std::string joined;
      for (const std::string &e : expected)
        joined += e;
      EXPECT_EQ (without_banner (result.err), joined) << c.what;
    }
}

// Start-up file errors from every part of the shell name the file and the
// line, the executor's, the built-ins' and the parser's alike.
TEST (HostReport, StartUpFileMessagesNameTheFileAndLine)
{
  fixture_dir dir;
  std::string rc = dir.home + "/.tukrc";
  write_file (rc, "readonly r=1\n"
                  "r=2\n"
                  "read r <<< v\n"
                  "nosuch_in_rc\n"
                  ": > /nonexistent/f\n"
                  "cd -Q\n"
                  "unset -v r\n"
                  "cat <<E\n"
                  "x");
  tuk::child_result result = run_tuk (dir, { "-i" }, nullptr, [] {
    unsetenv ("PS1");
    unsetenv ("ENV");
  });
  std::string at = "tuk: " + rc + ": line ";
  EXPECT_EQ (without_banner (result.err),
             at + "2: r: readonly variable\n"
             + at + "3: r: readonly variable\n"
             + at + "4: nosuch_in_rc: command not found\n"
             + at + "5: /nonexistent/f: No such file or directory\n"
             + at + "6: cd: -Q: invalid option\n"
             "cd: usage: cd [-L|[-P [-e]] [-@]] [dir]\n"
             + at + "7: unset: r: cannot unset: readonly variable\n"
             + at + "8: warning: here-document at line 8 delimited by "
                    "end-of-file (wanted `E')\n"
             "tuk> \n")
      << result.describe ();
}

} // namespace

} // namespace hosttest
