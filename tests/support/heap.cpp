#include "heap.h"

#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#define TUK_HEAP_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUK_HEAP_SANITIZER 1
#endif
#endif

#ifdef TUK_HEAP_SANITIZER

// The sanitizer runtime's allocator queries (gcc ships no header for them).
extern "C" size_t __sanitizer_get_allocated_size (const volatile void *p);
extern "C" int __sanitizer_get_ownership (const volatile void *p);

namespace heap
{
bool
live (const void *p)
{
  return __sanitizer_get_ownership (p) != 0;
}
size_t
size (const void *p)
{
  return __sanitizer_get_allocated_size (p);
}
block
snapshot (const void *p)
{
  return { p, 0 };
}
bool
freed_since (const block &b)
{
  return !live (b.p);
}
} // namespace heap

#else

#include <atomic>

extern "C" void *__libc_malloc (size_t);
extern "C" void *__libc_calloc (size_t, size_t);
extern "C" void *__libc_realloc (void *, size_t);
extern "C" void __libc_free (void *);

namespace
{

// Open addressing with linear probing; deletion shifts the following
// entries back, so no tombstones pile up.  Static storage: the table must
// not allocate from the heap it watches.
struct slot
{
  uintptr_t p;
  size_t size;
  uint64_t serial;
};

constexpr size_t table_bits = 21;
constexpr size_t table_size = size_t (1) << table_bits;
slot table[table_size];
size_t used;
uint64_t next_serial = 1;
std::atomic_flag lock = ATOMIC_FLAG_INIT;

struct guard
{
  guard ()
  {
    while (lock.test_and_set (std::memory_order_acquire))
      ;
  }
  ~guard () { lock.clear (std::memory_order_release); }
};

size_t
home_of (uintptr_t p)
{
  return (size_t)((p >> 4) * 0x9E3779B97F4A7C15ull >> (64 - table_bits));
}

slot *
find (uintptr_t p)
{
  for (size_t i = home_of (p);; i = (i + 1) & (table_size - 1))
    {
      if (table[i].p == p)
        return &table[i];
      if (table[i].p == 0)
        return nullptr;
    }
}

void
record (void *ptr, size_t n)
{
  if (ptr == nullptr)
    return;
  guard g;
  if (used * 4 > table_size * 3)
    abort (); // a test holding more than ~1.5 million blocks: enlarge table
  uintptr_t p = (uintptr_t)ptr;
  size_t i = home_of (p);
  while (table[i].p != 0 && table[i].p != p)
    i = (i + 1) & (table_size - 1);
  if (table[i].p == 0)
    used++;
  table[i] = { p, n, next_serial++ };
}

void
forget (void *ptr)
{
  if (ptr == nullptr)
    return;
  guard g;
  uintptr_t p = (uintptr_t)ptr;
  size_t i = home_of (p);
  while (table[i].p != p)
    {
      if (table[i].p == 0)
        return; // allocated before we saw it, or by libc internally
      i = (i + 1) & (table_size - 1);
    }
  table[i].p = 0;
  used--;
  // Shift back every following entry that may no longer be reachable.
  for (size_t j = (i + 1) & (table_size - 1); table[j].p != 0;
       j = (j + 1) & (table_size - 1))
    {
      size_t h = home_of (table[j].p);
      bool reachable = (i <= j) ? (i < h && h <= j) : (i < h || h <= j);
      if (!reachable)
        {
          table[i] = table[j];
          table[j].p = 0;
          i = j;
        }
    }
}

} // namespace

extern "C" void *
malloc (size_t n)
{
  void *p = __libc_malloc (n);
  record (p, n);
  return p;
}

extern "C" void *
calloc (size_t n, size_t m)
{
  void *p = __libc_calloc (n, m);
  record (p, n * m);
  return p;
}

extern "C" void *
realloc (void *old, size_t n)
{
  void *p = __libc_realloc (old, n);
  if (p != nullptr || n == 0)
    forget (old);
  record (p, n);
  return p;
}

extern "C" void
free (void *p)
{
  forget (p);
  __libc_free (p);
}

namespace heap
{
bool
live (const void *p)
{
  guard g;
  return p != nullptr && find ((uintptr_t)p) != nullptr;
}
size_t
size (const void *p)
{
  guard g;
  slot *s = find ((uintptr_t)p);
  return s != nullptr ? s->size : 0;
}
block
snapshot (const void *p)
{
  guard g;
  slot *s = find ((uintptr_t)p);
  return { p, s != nullptr ? s->serial : 0 };
}
bool
freed_since (const block &b)
{
  guard g;
  slot *s = find ((uintptr_t)b.p);
  return s == nullptr || s->serial != b.serial;
}
} // namespace heap

#endif
