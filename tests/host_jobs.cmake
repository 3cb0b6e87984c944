# Job control in the built tuk, on pseudo-terminals the suite makes itself,
# and its reports of deaths by signals beside bash's.
tuk_add_host_suite(host_jobs_test host_jobs_test.cpp)

tuk_add_host_module(host_jobs_slow_plugin host_jobs_slow_plugin.c)
target_compile_definitions(host_jobs_test PRIVATE
  TUK_SLOW_PLUGIN="$<TARGET_FILE:host_jobs_slow_plugin>")
add_dependencies(host_jobs_test host_jobs_slow_plugin)
