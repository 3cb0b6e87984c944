// Each public header must stand on its own in a C++ translation unit.
#include "tuk-sys-utils.h"
#include "tuk-plugin.h"
#include "list.h"

pipeline_record cxx_pipeline;
command_record cxx_command;
