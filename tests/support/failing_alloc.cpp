#include "failing_alloc.h"

#include <errno.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace
{

// The next definitions: the sanitizer's entries where it replaces the
// allocator, the C library's own otherwise (valgrind replaces those too).
// Neither needs a lookup that could itself allocate.
extern "C" void *__interceptor_malloc (size_t) __attribute__ ((weak));
extern "C" void *__interceptor_calloc (size_t, size_t) __attribute__ ((weak));
extern "C" void *__interceptor_realloc (void *, size_t) __attribute__ ((weak));
extern "C" void __interceptor_free (void *) __attribute__ ((weak));
extern "C" void *__libc_malloc (size_t);
extern "C" void *__libc_calloc (size_t, size_t);
extern "C" void *__libc_realloc (void *, size_t);
extern "C" void __libc_free (void *);

// The replacements run before the sanitizer has set itself up (it looks up
// what it intercepts, and a failed lookup allocates), when no memory it
// checks is there yet: they must not be instrumented.
// And each passes the call on as a tail call, so that the allocator below
// sees the real caller: LeakSanitizer takes blocks that the dynamic linker
// allocates for reachable by their caller.
#define UNCHECKED __attribute__ ((no_sanitize ("address"), optimize ("O2")))

// The object's code, and the countdown.
uintptr_t object_low, object_high;
unsigned long countdown, counted;
bool armed;

// Whether the call from RETURN_ADDRESS is the one to fail.
UNCHECKED bool
fails (void *return_address)
{
  uintptr_t at = reinterpret_cast<uintptr_t> (return_address);
  if (!armed || at < object_low || at >= object_high)
    return false;
  counted++;
  if (--countdown != 0)
    return false;
  errno = ENOMEM;
  return true;
}

struct object_search
{
  uintptr_t inside, low, high;
};

int
find_object (struct dl_phdr_info *info, size_t, void *data)
{
  object_search *s = static_cast<object_search *> (data);
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; i++)
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      {
        uintptr_t start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
        uintptr_t end = start + info->dlpi_phdr[i].p_memsz;
        low = start < low ? start : low;
        high = end > high ? end : high;
      }
  if (s->inside < low || s->inside >= high)
    return 0;
  s->low = low;
  s->high = high;
  return 1;
}

} // namespace

namespace failing_alloc
{

void
arm (const void *inside, unsigned long n)
{
  object_search s = { reinterpret_cast<uintptr_t> (inside), 0, 0 };
  if (n == 0 || dl_iterate_phdr (find_object, &s) == 0)
    abort ();
  object_low = s.low;
  object_high = s.high;
  countdown = n;
  counted = 0;
  armed = true;
}

unsigned long
disarm ()
{
  armed = false;
  return counted;
}

} // namespace failing_alloc

extern "C" UNCHECKED void *
malloc (size_t n)
{
  if (fails (__builtin_return_address (0)))
    return nullptr;
  if (__interceptor_malloc)
    return __interceptor_malloc (n);
  return __libc_malloc (n);
}

extern "C" UNCHECKED void *
calloc (size_t n, size_t m)
{
  if (fails (__builtin_return_address (0)))
    return nullptr;
  if (__interceptor_calloc)
    return __interceptor_calloc (n, m);
  return __libc_calloc (n, m);
}

extern "C" UNCHECKED void *
realloc (void *old, size_t n)
{
  if (fails (__builtin_return_address (0)))
    return nullptr;
  if (__interceptor_realloc)
    return __interceptor_realloc (old, n);
  return __libc_realloc (old, n);
}

extern "C" UNCHECKED void
free (void *p)
{
  if (__interceptor_free)
    __interceptor_free (p);
  else
    __libc_free (p);
}
