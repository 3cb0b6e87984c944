# The manual page tuk(1): formatted without a warning, the project's
# version, every option of tuk's usage documented.
add_test(NAME doc.man
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_man.sh ${PROJECT_SOURCE_DIR}/doc/tuk.1
          ${PROJECT_VERSION} $<TARGET_FILE:tuk>)
set_tests_properties(doc.man PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
