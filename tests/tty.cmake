# The controlling terminal, on pseudo-terminals the tests make themselves.
tuk_add_suite(tty_test tty_test.cpp)
# The object's calls of tcsetattr and ctermid must find this program's
# definitions first, so the program exports its symbols.
set_target_properties(tty_test PROPERTIES ENABLE_EXPORTS ON)
