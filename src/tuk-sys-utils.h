/* The shell's system utilities: error reporting.
 *
 * This header compiles as C and as C++. */
#ifndef TUK_SYS_UTILS_H
#define TUK_SYS_UTILS_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TUK_API
#define TUK_API __attribute__ ((visibility ("default")))
#endif

/* ---- Error reporting ---------------------------------------------------
 *
 * Both reporters write the caller's printf-style message on stderr, followed
 * at once by the system's text for the errno that held at the call, and a
 * newline.  They add no program name and no separator: a message that ends
 * in ": " puts the error text on the same line, one that ends in "\n" puts
 * it on a line of its own, and one that ends in neither runs straight into
 * it.  errno is read before anything is written, so a failing write cannot
 * change what is reported; errno 0 is reported as the system's text for 0.
 * The message and the error text are two writes on the stream, so another
 * writer's output can fall between them. */

/* tuk_sys_error - report and return. */
TUK_API void tuk_sys_error (const char *fmt, ...)
    __attribute__ ((__format__ (__printf__, 1, 2)));

/* tuk_sys_fatal_error - report, then exit (status 1) through the normal
 * exit path: exit handlers run and buffered streams are flushed.  This ends
 * the host process too. */
TUK_API void tuk_sys_fatal_error (const char *fmt, ...)
    __attribute__ ((__format__ (__printf__, 1, 2), __noreturn__));

#ifdef __cplusplus
}
#endif

#endif
