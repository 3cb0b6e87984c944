# Line editing in the built tuk on real pseudo-terminals.  The cases that
# need the editor skip, saying why, when tuk was built without libedit.
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
tuk_add_suite(host_edit_test host_edit_test.cpp host_support.cpp)
target_compile_definitions(host_edit_test PRIVATE
  TUK_HOST_PATH="$<TARGET_FILE:tuk>"
  TUK_HOST_LIBEDIT=$<BOOL:${tuk_line_editing}>)
add_dependencies(host_edit_test tuk)

# Once more with tuk under valgrind's leak check (libedit's allocations
# included); in the sanitizer build tuk carries LeakSanitizer instead.
if(NOT TUK_SANITIZE)
  find_program(TUK_VALGRIND valgrind)
  if(TUK_VALGRIND)
    gtest_discover_tests(host_edit_test
      TEST_PREFIX valgrind.
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ENVIRONMENT TUK_HOST_VALGRIND=1)
  endif()
endif()
