# The project built from its sources as others build it: on a machine with
# only a compiler and CMake, and as a subproject of another project.
foreach(mode bare subproject)
  add_test(NAME build.${mode}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/build_standalone.sh ${mode}
            ${PROJECT_SOURCE_DIR} ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  set_tests_properties(build.${mode} PROPERTIES TIMEOUT 300)
endforeach()
