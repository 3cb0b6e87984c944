# Line editing in the built tuk on real pseudo-terminals.  The cases that
# need the editor skip, saying why, when tuk was built without libedit.
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
tuk_add_host_suite(host_edit_test host_edit_test.cpp)
target_compile_definitions(host_edit_test PRIVATE
  TUK_HOST_LIBEDIT=$<BOOL:${tuk_line_editing}>)

# Once more with tuk under valgrind's leak check (libedit's allocations
# included).
tuk_add_valgrind_pass(host_edit_test TIMEOUT 600)
