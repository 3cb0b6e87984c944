// Allocation failures on demand, for the paths that a real shortage takes.
//
// A program that links failing_alloc.cpp replaces malloc, calloc, realloc
// and free with entries that forward to the allocator underneath (the C
// library's, which valgrind replaces, or the sanitizer's), so every block
// still reaches the allocator that watches the program.  Once armed,
// the n-th of the calls made from inside one loaded object fails as a real
// shortage does: a null result and errno ENOMEM.  Calls from anywhere else
// (the C library's own, glob's among them) are not counted.
#ifndef TUK_TEST_FAILING_ALLOC_H
#define TUK_TEST_FAILING_ALLOC_H

namespace failing_alloc
{

// Makes the N-th allocation (N from 1) that the object holding the code or
// data at INSIDE asks for fail; earlier and later ones succeed.
void arm (const void *inside, unsigned long n);

// Counts no more; returns the number of the object's calls counted since
// arm.
unsigned long disarm ();

} // namespace failing_alloc

#endif
