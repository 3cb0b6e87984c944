/* A plug-in that takes its time over every pipeline, as a long expansion
 * does, and does not look at signals while it works: a Ctrl-C typed then
 * is the shell's to act on once the hook returns. */
#include <errno.h>
#include <time.h>

#include <tuk/tuk-plugin.h>

static int32_t
slow_hook (struct pipeline_record *pipeline)
{
  (void)pipeline;
  struct timespec left = { 1, 0 };
  while (nanosleep (&left, &left) != 0 && errno == EINTR)
    ;
  return 0;
}

struct module_descriptor tuk_module
    = { { NULL, NULL }, TUK_MODULE_NUMBER, 0, NULL, NULL, slow_hook,
        NULL,           NULL,              NULL, NULL };
