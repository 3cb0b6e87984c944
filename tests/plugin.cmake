# The glob expansion plug-in, driven through its descriptor as a host does.
# The program replaces malloc and friends to watch the heap contract, and
# glob to force a failing expansion.
tuk_add_suite(plugin_test plugin_test.cpp support/heap.cpp)
