# The glob expansion plug-in, driven through its descriptor as a host does.
# The program replaces malloc and friends to watch the heap contract, and
# glob to force a failing expansion.
tuk_add_suite(plugin_test plugin_test.cpp support/heap.cpp)
# The plug-in when memory runs out, through an allocator that fails the
# n-th call the object makes.
tuk_add_suite(plugin_oom_test plugin_oom_test.cpp support/failing_alloc.cpp)
