# The tuk host, end to end through the built binaries, and on a real
# pseudo-terminal.
tuk_add_host_module(host_fixture_plugin host_fixture_plugin.c)
target_compile_definitions(host_fixture_plugin PRIVATE FIXTURE_NUMBER=1)
tuk_add_host_module(host_bad_number_plugin host_fixture_plugin.c)
target_compile_definitions(host_bad_number_plugin PRIVATE FIXTURE_NUMBER=2)
tuk_add_host_module(host_no_module_plugin host_fixture_plugin.c)

tuk_add_host_suite(host_test host_e2e_test.cpp host_tty_test.cpp)
target_compile_definitions(host_test PRIVATE
  TUK_VERSION="${PROJECT_VERSION}"
  TUK_FIXTURE_PLUGIN="$<TARGET_FILE:host_fixture_plugin>"
  TUK_BAD_NUMBER_PLUGIN="$<TARGET_FILE:host_bad_number_plugin>"
  TUK_NO_MODULE_PLUGIN="$<TARGET_FILE:host_no_module_plugin>")
add_dependencies(host_test host_fixture_plugin host_bad_number_plugin
  host_no_module_plugin)

# The end-to-end cases once more with tuk under valgrind's leak check.
tuk_add_valgrind_pass(host_test TIMEOUT 600
  FILTER "*HostPreview.*:*HostRun.*:*HostRunFiles.*:*HostSyntax.*:*HostInput.*:*HostPlugins.*")

# Install into a temporary prefix; run the installed tuk and a consumer
# built against the installed package.
add_test(NAME host.install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_install.sh ${PROJECT_BINARY_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/host_consumer ${CMAKE_C_COMPILER}
          "$<$<BOOL:${TUK_SANITIZE}>:-fsanitize=address,undefined>")
set_tests_properties(host.install PROPERTIES TIMEOUT 300)
