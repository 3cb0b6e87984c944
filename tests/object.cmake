# The object's dynamic interface: exports and needed libraries.
add_test(NAME object.interface
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_object.sh $<TARGET_FILE:glob_expansion>
          ${CMAKE_CURRENT_SOURCE_DIR}/exports $<$<BOOL:${TUK_SANITIZE}>:sanitize>)
