# Job control in the built tuk, on pseudo-terminals the suite makes itself,
# and its reports of deaths by signals beside bash's.
tuk_add_suite(host_jobs host_jobs_test.cpp host_support.cpp)
target_compile_definitions(host_jobs PRIVATE TUK_HOST_PATH="$<TARGET_FILE:tuk>")
add_dependencies(host_jobs tuk)
