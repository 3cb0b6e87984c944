# The shell's variables as a unit, linked from the host library: scopes,
# readonly, export, the environment handed to programs.
tuk_add_suite(host_variables_test host_variables_test.cpp)
target_link_libraries(host_variables_test PRIVATE tuk_host)
