# Signal masks and handlers, with real signals, each case in a child.
tuk_add_suite(signal_test signal_test.cpp signal_c_handler.c)
set_source_files_properties(signal_c_handler.c PROPERTIES
  COMPILE_OPTIONS "-std=c11;-Wpedantic;-Wstrict-prototypes")
# The object's calls of sigprocmask must find this program's definition
# first, so the program exports its symbols.
set_target_properties(signal_test PROPERTIES ENABLE_EXPORTS ON)
