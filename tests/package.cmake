# The Debian package that cpack makes of the installed tree: what it holds,
# what it depends on, and tuk run from the unpacked package.
add_test(NAME package.deb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_package.sh ${PROJECT_BINARY_DIR}
          $<TARGET_FILE:tuk> ${PROJECT_VERSION} ${CMAKE_CURRENT_SOURCE_DIR}/host_consumer
          ${CMAKE_CURRENT_SOURCE_DIR}/exports
          ${CMAKE_C_COMPILER} $<$<BOOL:${TUK_SANITIZE}>:sanitize>)
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
set_tests_properties(package.deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "TUK_LINE_EDITING=$<BOOL:${tuk_line_editing}>")
