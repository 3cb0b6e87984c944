# Lists: splicing, reversal, sorting and the other ordered operations, their
# calls of the comparison and their diagnostics; and the same operations
# against the standard library on many random lists.
tuk_add_suite(list_ordered_test list_ordered_test.cpp list_differential_test.cpp)
