# Lists: structure, walks, insertion and removal, and their diagnostics.
tuk_add_suite(list_basic_test list_basic_test.cpp)
