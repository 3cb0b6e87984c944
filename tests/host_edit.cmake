# Line editing in the built tuk on real pseudo-terminals.  The cases that
# need the editor skip, saying why, when tuk was built without libedit.
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
tuk_add_host_suite(host_edit_test host_edit_test.cpp)
# dlopen failing for libedit, preloaded into tuk: a system without it.
tuk_add_host_module(host_edit_no_libedit host_edit_no_libedit.c)
target_link_libraries(host_edit_no_libedit PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(host_edit_test PRIVATE
  TUK_HOST_LIBEDIT=$<BOOL:${tuk_line_editing}>
  TUK_NO_LIBEDIT_PATH="$<TARGET_FILE:host_edit_no_libedit>")
add_dependencies(host_edit_test host_edit_no_libedit)

# Once more with tuk under valgrind's leak check (libedit's allocations
# included).
tuk_add_valgrind_pass(host_edit_test TIMEOUT 600)
