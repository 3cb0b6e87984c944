/* Assertions that stay in every build.
 *
 * The report goes through the C library's own assertion facility, so it reads
 * exactly as a failed assert() does ("prog: FILE:LINE: FUNC: Assertion `COND'
 * failed.") and then aborts.  Two things differ from <assert.h>'s assert():
 *
 *  - NDEBUG does not remove it.  Release builds define NDEBUG, and a broken
 *    list invariant must still stop the process there.
 *  - The function is named by __func__.  glibc's assert() compiled as C++
 *    names the whole signature ("list_elem* list_begin(list*)"); the reports
 *    of this library name the bare operation.
 *
 * The condition is reported as written, so the sources spell null as
 * ((void *)0) where the report must say so.  Private to the shared object. */
#ifndef TUK_ASSERT_H
#define TUK_ASSERT_H

#ifdef __cplusplus
extern "C"
#endif
    void
    __assert_fail (const char *assertion, const char *file, unsigned int line,
                   const char *function)
#ifdef __cplusplus
        noexcept
#endif
        __attribute__ ((__noreturn__));

#define TUK_ASSERT(cond)                                                      \
  (__builtin_expect (!!(cond), 1)                                             \
       ? (void)0                                                              \
       : __assert_fail (#cond, __FILE__, __LINE__, __func__))

#endif
