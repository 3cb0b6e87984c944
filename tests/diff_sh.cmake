# The shell's language side by side with bash and dash.
tuk_add_host_suite(diff_sh_test diff_sh_test.cpp)
