// Each public header must stand on its own in a C++ translation unit.
#include <tuk/tuk-sys-utils.h>
#include <tuk/tuk-plugin.h>
#include <tuk/list.h>
#include <tuk/glob_expansion.h>

pipeline_record cxx_pipeline;
command_record cxx_command;
tuk_pipeline_hook *cxx_hook = expand_glob;
