# Bad input at scale, through the loaded object: huge words, commands and
# pipelines, and patterns of many stars.  Each must finish and leave the
# heap as it found it.
tuk_add_suite(scale_test scale_test.cpp)
