# The shell's language side by side with bash and dash.
tuk_add_suite(diff_sh_test diff_sh_test.cpp host_support.cpp)
target_compile_definitions(diff_sh_test PRIVATE TUK_HOST_PATH="$<TARGET_FILE:tuk>")
add_dependencies(diff_sh_test tuk)
