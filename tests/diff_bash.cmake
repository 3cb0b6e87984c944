# The plug-in's words against bash's pathname expansion of the same words,
# in a fixture tree of hard names, as root and as an unprivileged user.
tuk_add_suite(diff_bash_test diff_bash_test.cpp)
