# Where the built and the installed tuk look for libraries, and which ones
# they need.
add_test(NAME host.binary
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_tuk_binary.sh ${PROJECT_BINARY_DIR}
          $<TARGET_FILE:tuk> ${CMAKE_C_COMPILER} $<$<BOOL:${TUK_SANITIZE}>:sanitize>)
set_tests_properties(host.binary PROPERTIES TIMEOUT 120)
