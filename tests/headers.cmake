# Each public header compiles on its own, first in a translation unit of its
# own, as C and as C++, without a warning even under -Wpedantic; a header
# that leans on another having been included first fails here.  The two
# hand-written units then use the records as a C and a C++ host would.
set(tuk_public_headers list.h tuk-sys-utils.h tuk-plugin.h)
set(tuk_header_units headers_check.c headers_check.cpp)
foreach(h IN LISTS tuk_public_headers)
  string(MAKE_C_IDENTIFIER "${h}" id)
  foreach(ext c cpp)
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/header_alone_${id}.${ext}")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include <tuk/${h}>\n")
    list(APPEND tuk_header_units "${unit}")
  endforeach()
endforeach()
add_library(tuk_headers_check OBJECT ${tuk_header_units})
target_include_directories(tuk_headers_check PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(tuk_headers_check PRIVATE -Wpedantic)
foreach(unit IN LISTS tuk_header_units)
  if(unit MATCHES "\\.c$")
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS "-std=c11")
  endif()
endforeach()
