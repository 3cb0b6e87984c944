# tuk's text built-ins through the built binary, side by side with bash and
# dash.
tuk_add_suite(host_builtins_test host_builtins_test.cpp host_support.cpp)
target_compile_definitions(host_builtins_test PRIVATE
  TUK_HOST_PATH="$<TARGET_FILE:tuk>")
add_dependencies(host_builtins_test tuk)

# write(2) interposed in tuk: interrupted and short writes, and the sizes of
# the blocks the built-ins write.  Built from the suite's own source; like
# the host's fixture plug-ins it needs no instrumentation.
add_library(host_builtins_write MODULE host_builtins_test.cpp)
target_compile_definitions(host_builtins_write PRIVATE TUK_WRITE_INTERPOSER)
set_target_properties(host_builtins_write PROPERTIES PREFIX "")
target_link_libraries(host_builtins_write PRIVATE ${CMAKE_DL_LIBS})
if(TUK_SANITIZE)
  target_compile_options(host_builtins_write PRIVATE -fno-sanitize=all)
endif()
target_compile_definitions(host_builtins_test PRIVATE
  TUK_WRITE_INTERPOSER_PATH="$<TARGET_FILE:host_builtins_write>")
add_dependencies(host_builtins_test host_builtins_write)

# The side-by-side cases once more with tuk under valgrind: the built-ins'
# reads of uninitialised memory, which the sanitizer build does not see.
# Not the floating-point cases: valgrind computes long double with the
# precision of a double, so 1e400 is out of its range.
if(NOT TUK_SANITIZE)
  find_program(TUK_VALGRIND valgrind)
  if(TUK_VALGRIND)
    gtest_discover_tests(host_builtins_test
      TEST_PREFIX valgrind.
      TEST_FILTER "*BuiltinSame.*:*BuiltinDifference.*-*float*"
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ENVIRONMENT TUK_HOST_VALGRIND=1)
  endif()
endif()
