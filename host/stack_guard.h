// How much of the calling thread's stack is left, for the parts of the
// shell that recurse as deep as their input nests (the parser, the
// executor, the expander): they refuse input that would not fit rather
// than overflow the stack and kill the shell.  Measured, not counted,
// since a frame's size differs from build to build (a sanitizer's frames
// are several times larger).
#ifndef TUK_HOST_STACK_GUARD_H
#define TUK_HOST_STACK_GUARD_H

#include <pthread.h>
#include <stddef.h>

namespace tuk
{

// What a recursion keeps back below its deepest frame: room for the
// library calls and the error handling of the frame that gives up.
const size_t stack_reserve = 256 * 1024;

// Used when the thread's stack cannot be found: an eighth of the usual
// 8 MB.
const size_t stack_fallback_left = 1024 * 1024;

// The main thread's stack: its lowest address (null when it cannot be
// found) and its size.  Found once: it does not move, and a shell has no
// other threads.
struct stack_extent
{
  const char *low = nullptr;
  size_t size = 0;
};

inline const stack_extent &
main_stack ()
{
  static const stack_extent extent = [] () {
    stack_extent e;
    pthread_attr_t attr;
    if (pthread_getattr_np (pthread_self (), &attr) == 0)
      {
        void *addr;
        size_t size;
        if (pthread_attr_getstack (&attr, &addr, &size) == 0)
          {
            e.low = static_cast<const char *> (addr);
            e.size = size;
          }
        pthread_attr_destroy (&attr);
      }
    return e;
  }();
  return extent;
}

// What is left below the caller's frame.
inline size_t
stack_left ()
{
  const char *low = main_stack ().low;
  // The frame itself, not a local, which a sanitizer may keep elsewhere.
  const char *top = static_cast<const char *> (__builtin_frame_address (0));
  if (low == nullptr || top <= low)
    return stack_fallback_left;
  return (size_t)(top - low);
}

// Whether a recursion should stop here.  Under a small stack (ulimit -s
// 256) the reserve is a quarter of it, or nothing at all could run.
inline bool
stack_exhausted ()
{
  size_t size = main_stack ().size;
  size_t reserve = size != 0 && size / 4 < stack_reserve ? size / 4
                                                         : stack_reserve;
  return stack_left () < reserve;
}

} // namespace tuk

#endif
