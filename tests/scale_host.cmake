# Bad input at scale for the tuk host with the plug-in, end to end.  Under
# the default build the cases run once more with tuk under valgrind's leak
# check; the sanitizer build's tuk carries LeakSanitizer itself.
tuk_add_suite(scale_host_test scale_host_test.cpp host_support.cpp)
target_compile_definitions(scale_host_test PRIVATE TUK_HOST_PATH="$<TARGET_FILE:tuk>")
add_dependencies(scale_host_test tuk)
if(NOT TUK_SANITIZE)
  find_program(TUK_VALGRIND valgrind)
  if(TUK_VALGRIND)
    gtest_discover_tests(scale_host_test
      TEST_PREFIX valgrind.
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 900 ENVIRONMENT TUK_HOST_VALGRIND=1)
  endif()
endif()
