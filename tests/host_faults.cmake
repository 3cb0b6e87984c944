# The built tuk under hostile input and failing systems, side by side with
# bash where bash is sane.
tuk_add_host_suite(host_faults_test host_faults_test.cpp)
