// Reaching the built shared object the way a host does: dlopen and dlsym.
//
// A suite binds the functions it uses inside a named namespace of its own:
//
//     namespace listtest {
//     TUK_BIND (list_init);
//     TEST (List, Init) { struct list l; list_init (&l); ... }
//     }
//
// Inside the namespace the bound pointer hides the header's declaration, so
// the test reads like ordinary C while every call goes into the object.
#ifndef TUK_TEST_OBJECT_H
#define TUK_TEST_OBJECT_H

#include <string>

namespace tuk
{

// The handle of the object under test, opened once (RTLD_NOW | RTLD_GLOBAL).
void *object ();

// The address of NAME in the object; a missing symbol ends the program with
// a message, since no test of that program could mean anything.
void *symbol (const char *name);

// The path of the object under test, as the build produced it.
std::string object_path ();

// The address of NAME in the object, or null when it does not export it:
// for programs that also run against objects with fewer operations.
void *find_symbol (const char *name);

template <typename F>
F *
bind (const char *name)
{
  return reinterpret_cast<F *> (symbol (name));
}

template <typename F>
F *
bind_optional (const char *name)
{
  return reinterpret_cast<F *> (find_symbol (name));
}

} // namespace tuk

#define TUK_BIND(name)                                                        \
  static decltype (&::name) const name = ::tuk::bind<decltype (::name)> (#name)

#endif
