# The public headers compile on their own, as C and as C++, without a
# warning even under -Wpedantic.
add_library(tuk_headers_check OBJECT headers_check.c headers_check.cpp)
target_include_directories(tuk_headers_check PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tuk_headers_check PRIVATE -Wpedantic)
set_source_files_properties(headers_check.c PROPERTIES COMPILE_OPTIONS "-std=c11")
