// Watching the blocks of the one heap that host and plug-in share.
//
// In a plain build the test program replaces malloc, calloc, realloc and
// free (over glibc's __libc_* entries) and records every live block with
// its requested size and an allocation serial number; the serial tells a
// block that was freed and whose address came back for a new block apart
// from the block itself.  Under AddressSanitizer the sanitizer's own
// allocator answers the same questions (its quarantine keeps freed
// addresses from coming back soon).
#ifndef TUK_TEST_HEAP_H
#define TUK_TEST_HEAP_H

#include <stddef.h>
#include <stdint.h>

namespace heap
{

struct block
{
  const void *p;
  uint64_t serial;
};

// Whether P is the start of a live block.
bool live (const void *p);

// The size that was asked for when live block P was allocated.
size_t size (const void *p);

// Remembers live block P, to ask later whether it was freed.
block snapshot (const void *p);

// Whether the block has been freed since its snapshot (its address may be
// in use again by a newer block).
bool freed_since (const block &b);

} // namespace heap

#endif
