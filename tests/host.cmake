# The tuk host, end to end through the built binaries, and on a real
# pseudo-terminal.
add_library(host_fixture_plugin MODULE host_fixture_plugin.c)
target_compile_definitions(host_fixture_plugin PRIVATE FIXTURE_NUMBER=1)
add_library(host_bad_number_plugin MODULE host_fixture_plugin.c)
target_compile_definitions(host_bad_number_plugin PRIVATE FIXTURE_NUMBER=2)
add_library(host_no_module_plugin MODULE host_fixture_plugin.c)
foreach(t host_fixture_plugin host_bad_number_plugin host_no_module_plugin)
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(${t} PROPERTIES PREFIX "")
  # Every plug-in exports its own tuk_module.  Loaded with RTLD_LOCAL they
  # never meet, but AddressSanitizer's one-definition check sees two
  # instrumented globals of one name and stops the process; the fixtures
  # need no instrumentation.
  if(TUK_SANITIZE)
    target_compile_options(${t} PRIVATE -fno-sanitize=all)
  endif()
endforeach()

tuk_add_suite(host_test host_e2e_test.cpp host_tty_test.cpp host_support.cpp)
target_compile_definitions(host_test PRIVATE
  TUK_HOST_PATH="$<TARGET_FILE:tuk>"
  TUK_VERSION="${PROJECT_VERSION}"
  TUK_FIXTURE_PLUGIN="$<TARGET_FILE:host_fixture_plugin>"
  TUK_BAD_NUMBER_PLUGIN="$<TARGET_FILE:host_bad_number_plugin>"
  TUK_NO_MODULE_PLUGIN="$<TARGET_FILE:host_no_module_plugin>")
add_dependencies(host_test tuk host_fixture_plugin host_bad_number_plugin
  host_no_module_plugin)

# The end-to-end cases once more with tuk under valgrind's leak check.  The
# sanitizer build needs no second pass: there tuk carries LeakSanitizer and
# every case above already fails on a leak.
if(NOT TUK_SANITIZE)
  find_program(TUK_VALGRIND valgrind)
  if(TUK_VALGRIND)
    gtest_discover_tests(host_test
      TEST_PREFIX valgrind.
      TEST_FILTER "*HostPreview.*:*HostRun.*:*HostRunFiles.*:*HostSyntax.*:*HostInput.*:*HostPlugins.*"
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ENVIRONMENT TUK_HOST_VALGRIND=1)
  endif()
endif()

# Install into a temporary prefix; run the installed tuk and a consumer
# built against the installed package.
add_test(NAME host.install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_install.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/host_consumer ${CMAKE_C_COMPILER}
          "$<$<BOOL:${TUK_SANITIZE}>:-fsanitize=address,undefined>")
set_tests_properties(host.install PROPERTIES TIMEOUT 300)
