# Bad input at scale for the tuk host with the plug-in, end to end.  Under
# the default build the cases run once more with tuk under valgrind's leak
# check; the sanitizer build's tuk carries LeakSanitizer itself.
tuk_add_host_suite(scale_host_test scale_host_test.cpp)
tuk_add_valgrind_pass(scale_host_test TIMEOUT 900)
