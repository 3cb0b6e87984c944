/* A plug-in other than the glob one, written against the interface header
 * alone.  It names its own hook as the glob plug-in names its entry: were
 * the glob plug-in's declarations part of the interface, this file-local
 * definition would clash with them and the unit would not compile. */
#include <stddef.h>

#include <tuk/tuk-plugin.h>

static int32_t
expand_glob (struct pipeline_record *pipeline)
{
  (void)pipeline;
  return 0;
}

struct module_descriptor tuk_module
    = { { NULL, NULL }, TUK_MODULE_NUMBER, 0, NULL, NULL, expand_glob,
        NULL,           NULL,              NULL, NULL };
