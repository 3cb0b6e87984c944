/* Each public header must stand on its own in a C translation unit. */
#include <tuk/glob_expansion.h>
#include <tuk/list.h>
#include <tuk/tuk-plugin.h>
#include <tuk/tuk-sys-utils.h>

/* The records, as a C host would declare them. */
struct pipeline_record c_pipeline;
struct command_record c_command;
list c_list;
list_elem c_elem;

/* The glob plug-in's entry has the type of a pipeline hook. */
tuk_pipeline_hook *c_hook = expand_glob;
