# Error reporting with the system's error text.
tuk_add_suite(sys_error_test sys_error_test.cpp)
