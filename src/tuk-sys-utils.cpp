// The shell's system utilities.

// The error text must come from the XSI strerror_r, which always fills the
// caller's buffer.  g++ predefines _GNU_SOURCE, and under it <string.h>
// declares the GNU strerror_r instead: that one returns a pointer and may
// leave the buffer untouched, which would print an empty error text.  Drop
// the GNU extensions for this file before the first system header.
#undef _GNU_SOURCE
#define _XOPEN_SOURCE 700

#include "tuk-sys-utils.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
template <typename T> struct is_int
{
  static const bool value = false;
};
template <> struct is_int<int>
{
  static const bool value = true;
};
char probe[1];
} // namespace

static_assert (is_int<decltype (strerror_r (0, probe, sizeof probe))>::value,
               "strerror_r must be the XSI form, which returns an int");

static void
vtuk_sys_error (const char *fmt, va_list ap)
{
  // errno first: the writes below may change it.
  char errmsg[1024];
  errmsg[0] = '\0';
  // The status is not examined: for an unknown number or an over-long text
  // the library still leaves a terminated string (and a too-short buffer
  // would at worst come back truncated, which the last byte guards).
  (void)strerror_r (errno, errmsg, sizeof errmsg);
  errmsg[sizeof errmsg - 1] = '\0';

  vfprintf (stderr, fmt, ap);
  fprintf (stderr, "%s\n", errmsg);
}

extern "C" {

void
tuk_sys_error (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  vtuk_sys_error (fmt, ap);
  va_end (ap);
}

void
tuk_sys_fatal_error (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  vtuk_sys_error (fmt, ap);
  va_end (ap);
  exit (1);
}

} // extern "C"
