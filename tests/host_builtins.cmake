# tuk's text built-ins through the built binary, side by side with bash and
# dash.
tuk_add_host_suite(host_builtins_test host_builtins_test.cpp)

# write(2) interposed in tuk: interrupted and short writes, and the sizes of
# the blocks the built-ins write.  Built from the suite's own source.
tuk_add_host_module(host_builtins_write host_builtins_test.cpp)
target_compile_definitions(host_builtins_write PRIVATE TUK_WRITE_INTERPOSER)
target_link_libraries(host_builtins_write PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(host_builtins_test PRIVATE
  TUK_WRITE_INTERPOSER_PATH="$<TARGET_FILE:host_builtins_write>")
add_dependencies(host_builtins_test host_builtins_write)

# The side-by-side cases once more with tuk under valgrind: the built-ins'
# reads of uninitialised memory, which the sanitizer build does not see.
# Not the floating-point cases: valgrind computes long double with the
# precision of a double, so 1e400 is out of its range.
tuk_add_valgrind_pass(host_builtins_test TIMEOUT 600
  FILTER "*BuiltinSame.*:*BuiltinDifference.*-*float*")
