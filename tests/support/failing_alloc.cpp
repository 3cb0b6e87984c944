#include "failing_alloc.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace
{

using malloc_fn = void *(size_t);
using calloc_fn = void *(size_t, size_t);
using realloc_fn = void *(void *, size_t);
using free_fn = void (void *);

malloc_fn *next_malloc;
calloc_fn *next_calloc;
realloc_fn *next_realloc;
free_fn *next_free;

// Looking the next definitions up may allocate before they are known; such
// early blocks come from here and are never given back.
alignas (16) unsigned char early[4096];
size_t early_used;
bool resolving;

void *
early_block (size_t n)
{
  n = (n + 15) & ~size_t (15);
  if (early_used + n > sizeof early)
    abort ();
  void *p = early + early_used;
  early_used += n;
  return p;
}

bool
is_early (const void *p)
{
  return p >= early && p < early + sizeof early;
}

void
resolve ()
{
  resolving = true;
  next_malloc = reinterpret_cast<malloc_fn *> (dlsym (RTLD_NEXT, "malloc"));
  next_calloc = reinterpret_cast<calloc_fn *> (dlsym (RTLD_NEXT, "calloc"));
  next_realloc = reinterpret_cast<realloc_fn *> (dlsym (RTLD_NEXT, "realloc"));
  next_free = reinterpret_cast<free_fn *> (dlsym (RTLD_NEXT, "free"));
  resolving = false;
  if (!next_malloc || !next_calloc || !next_realloc || !next_free)
    abort ();
}

// The object's code, and the countdown.
uintptr_t object_low, object_high;
unsigned long countdown, counted;
bool armed;

// Whether the call from RETURN_ADDRESS is the one to fail.
bool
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

extern "C" void *
malloc (size_t n)
{
  if (resolving)
    return early_block (n);
  if (next_malloc == nullptr)
    resolve ();
  return fails (__builtin_return_address (0)) ? nullptr : next_malloc (n);
}

extern "C" void *
calloc (size_t n, size_t m)
{
  if (resolving)
    return early_block (n * m); // static storage: already zero
  if (next_calloc == nullptr)
    resolve ();
  return fails (__builtin_return_address (0)) ? nullptr : next_calloc (n, m);
}

extern "C" void *
realloc (void *old, size_t n)
{
  if (next_realloc == nullptr)
    resolve ();
  if (is_early (old))
    abort (); // nothing the lookup made is ever resized
  return fails (__builtin_return_address (0)) ? nullptr : next_realloc (old, n);
}

extern "C" void
free (void *p)
{
  if (p == nullptr || is_early (p))
    return;
  if (next_free == nullptr)
    resolve ();
  next_free (p);
}
