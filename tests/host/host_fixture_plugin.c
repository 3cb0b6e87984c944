/* Plug-ins for the host's tests, built three ways from this file: one that
 * initialises but rewrites nothing (no pipeline hook), one whose descriptor
 * has the wrong number, one without a descriptor. */
#include <stdio.h>

#include <tuk/tuk-plugin.h>

#if defined FIXTURE_NUMBER
static int32_t
fixture_init (void *host)
{
  (void)host;
  puts ("fixture plug-in ready");
  return 1;
}

struct module_descriptor tuk_module
    = { { NULL, NULL }, FIXTURE_NUMBER, 0, fixture_init, NULL, NULL,
        NULL,           NULL,           NULL, NULL };
#else
int fixture_without_descriptor = 1;
#endif
