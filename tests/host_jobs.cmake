# Job control in the built tuk, on pseudo-terminals the suite makes itself,
# and its reports of deaths by signals beside bash's.
tuk_add_suite(host_jobs host_jobs_test.cpp host_support.cpp)
target_compile_definitions(host_jobs PRIVATE TUK_HOST_PATH="$<TARGET_FILE:tuk>")
add_dependencies(host_jobs tuk)

add_library(host_jobs_slow_plugin MODULE host_jobs_slow_plugin.c)
target_include_directories(host_jobs_slow_plugin PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(host_jobs_slow_plugin PROPERTIES PREFIX "")
# tuk itself links the object and its tuk_module; as with the host suite's
# fixtures, a second instrumented tuk_module would stop AddressSanitizer's
# one-definition check, and the plug-in needs no instrumentation.
if(TUK_SANITIZE)
  target_compile_options(host_jobs_slow_plugin PRIVATE -fno-sanitize=all)
endif()
target_compile_definitions(host_jobs PRIVATE
  TUK_SLOW_PLUGIN="$<TARGET_FILE:host_jobs_slow_plugin>")
add_dependencies(host_jobs host_jobs_slow_plugin)
