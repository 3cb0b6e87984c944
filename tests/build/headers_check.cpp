// Each public header must stand on its own in a C++ translation unit.
#include <tuk/tuk-sys-utils.h>
#include <tuk/tuk-plugin.h>
#include <tuk/list.h>

pipeline_record cxx_pipeline;
command_record cxx_command;
