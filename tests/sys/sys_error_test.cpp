// The error reporters, called in the built object, checked byte for byte on
// the stderr of a child process.
#include <gtest/gtest.h>

#include <errno.h>
#include <printf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "child.h"
#include "object.h"
#include <tuk/tuk-sys-utils.h>

namespace syserror
{

// Two cases hand the reporter what the compiler would warn about: an empty
// format and a conversion registered at run time.
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat"

TUK_BIND (tuk_sys_error);
TUK_BIND (tuk_sys_fatal_error);

struct report_case
{
  const char *what;
  std::function<void ()> body;
  const char *expected_err;
};

// The texts are glibc's, written out so that a reporter that printed the
// wrong errno, or nothing, cannot pass by asking the same library.
const report_case report_cases[] = {
  { "colon and blank: one line",
    [] { errno = EBADF; tuk_sys_error ("tcgetattr failed: "); },
    "tcgetattr failed: Bad file descriptor\n" },
  { "newline: the text on a line of its own",
    [] { errno = ENOMEM; tuk_sys_error ("error expanding glob\n"); },
    "error expanding glob\nCannot allocate memory\n" },
  { "no separator: runs straight on",
    [] { errno = EINVAL; tuk_sys_error ("sigaction failed for signal %d", 9); },
    "sigaction failed for signal 9Invalid argument\n" },
  { "directives expanded",
    [] {
      errno = ENXIO;
      tuk_sys_error ("opening controlling terminal %s failed: ", "/dev/tty");
    },
    "opening controlling terminal /dev/tty failed: No such device or address\n" },
  { "several directives",
    [] { errno = EINTR; tuk_sys_error ("sigprocmask failed for %d/%d", 2, 0); },
    "sigprocmask failed for 2/0Interrupted system call\n" },
  { "empty message", [] { errno = ENOENT; tuk_sys_error (""); },
    "No such file or directory\n" },
  { "errno 0", [] { errno = 0; tuk_sys_error ("x: "); }, "x: Success\n" },
  { "number without a text", [] { errno = 12345; tuk_sys_error ("x: "); },
    "x: Unknown error 12345\n" },
};

void
PrintTo (const report_case &c, std::ostream *os)
{
  *os << c.what;
}

class Report : public ::testing::TestWithParam<report_case>
{
};

TEST_P (Report, ExactBytesOnStderr)
{
  tuk::child_result r = tuk::run_in_child (GetParam ().body);
  ASSERT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.err, GetParam ().expected_err);
  EXPECT_EQ (r.out, "");
}

INSTANTIATE_TEST_SUITE_P (All, Report, ::testing::ValuesIn (report_cases),
                          [] (const ::testing::TestParamInfo<report_case> &p) {
      return tuk::case_name (p.param.what);
    });

#if defined(__SANITIZE_ADDRESS__)
#define SYSERROR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSERROR_ASAN 1
#endif
#endif
#ifdef SYSERROR_ASAN
// AddressSanitizer's printf interceptor does not know the %Y registered
// below and would say so on standard error, whose bytes the case checks;
// the presets turn it off too, this keeps the program right when run alone.
extern "C" const char *__asan_default_options ();
extern "C" const char *
__asan_default_options ()
{
  return "check_printf=0";
}
#endif

// A conversion %Y whose output routine changes errno, as a failing write
// inside the message would.
int
clobbering_output (FILE *stream, const struct printf_info *, const void *const *)
{
  errno = EACCES;
  return fprintf (stream, "<Y>");
}

int
clobbering_arginfo (const struct printf_info *, size_t, int *, int *)
{
  return 0;
}

TEST (Report, ErrnoIsReadBeforeTheMessageIsWritten)
{
  tuk::child_result r = tuk::run_in_child ([] {
    register_printf_specifier ('Y', clobbering_output, clobbering_arginfo);
    errno = ENOENT;
    tuk_sys_error ("open %Y: ");
  });
  ASSERT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.err, "open <Y>: No such file or directory\n");
}

TEST (Report, ReturnsAndLeavesTheCallerRunning)
{
  tuk::child_result r = tuk::run_in_child ([] {
    errno = EPERM;
    tuk_sys_error ("first: ");
    errno = ESRCH;
    tuk_sys_error ("second: ");
    fputs ("still here", stdout);
  });
  ASSERT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.err, "first: Operation not permitted\nsecond: No such process\n");
  EXPECT_EQ (r.out, "still here");
}

void
at_exit_marker ()
{
  fputs ("[exit handler]", stdout);
}

// The normal exit path: exit handlers run, and output still sitting in a
// stream's buffer (stdout is a pipe here, so fully buffered) reaches it.
TEST (FatalError, ExitsOneAfterHandlersAndFlush)
{
  tuk::child_result r = tuk::run_in_child ([] {
    atexit (at_exit_marker);
    fputs ("buffered;", stdout);
    errno = EBADF;
    tuk_sys_fatal_error ("could not restore tty attributes tcsetattr: ");
    fputs ("after the call", stdout);
    _exit (42);
  });
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.err, "could not restore tty attributes tcsetattr: Bad file descriptor\n");
  EXPECT_EQ (r.out, "buffered;[exit handler]");
}

TEST (FatalError, FormatsLikeTheReporter)
{
  tuk::child_result r = tuk::run_in_child ([] {
    errno = EINVAL;
    tuk_sys_fatal_error ("sigaction failed for signal %d", 9);
  });
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.err, "sigaction failed for signal 9Invalid argument\n");
}

} // namespace syserror
