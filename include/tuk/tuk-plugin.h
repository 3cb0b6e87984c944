/* The plug-in interface of the tuk shell: what the host and every plug-in
 * share.
 *
 * A plug-in is a shared object that exports one descriptor, tuk_module.  The
 * host looks it up after dlopen, checks number, calls init_hook once and then
 * pipeline_hook with every pipeline it has parsed, before running it.  The
 * byte layouts below are the contract between separately built objects; the
 * static assertions pin every offset and size.  This header holds nothing of
 * any one plug-in: the glob plug-in's own entry is in
 * <tuk/glob_expansion.h>.
 *
 * Heap contract: every redirection file name, every word and every word
 * array held in these records is a block of its own from malloc, in the one
 * heap that host and plug-in share.  A hook that rewrites a field frees the
 * old block and installs a new one.
 *
 * This header compiles as C and as C++. */
#ifndef TUK_PLUGIN_H
#define TUK_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include <tuk/list.h>

#ifdef __cplusplus
extern "C" {
#endif

struct pipeline_record;

#ifndef TUK_API
#define TUK_API __attribute__ ((visibility ("default")))
#endif

/* tuk_init_hook - slot 1: the plug-in's start, called by the host once,
 * after it has checked number, before any pipeline_hook.
 * Requires: nothing; HOST is the host's own and may be null.
 * Effects:  whatever the plug-in needs to start; it may write a banner on
 *           standard output.  Returns 1; the tuk shell does not read the
 *           result.  A plug-in with nothing to start leaves slot 1 null.
 * Complexity: the plug-in's. */
typedef int32_t tuk_init_hook (void *host);

/* tuk_pipeline_hook - slot 3: rewrites a parsed pipeline in place, before
 * the host runs it.
 * Requires: PIPELINE is a valid record whose commands is an initialised
 *           list of command_records, each with a non-null arguments array
 *           holding at least the command name; its blocks follow the heap
 *           contract above.
 * Effects:  the plug-in's rewriting, within the fields below and the heap
 *           contract: a block it replaces it frees, a block it installs is
 *           the host's to free afterwards.  Returns 0; the tuk shell does
 *           not read the result.  A plug-in that rewrites nothing leaves
 *           slot 3 null.
 * Complexity: the plug-in's. */
typedef int32_t tuk_pipeline_hook (struct pipeline_record *pipeline);

/* The layout version that a host checks in module_descriptor.number. */
#define TUK_MODULE_NUMBER 1

struct module_descriptor
{
  struct list_elem link; /* the host's: all zero in the object */
  int32_t number;        /* TUK_MODULE_NUMBER */
  int32_t reserved0;     /* zero */
  tuk_init_hook *init_hook;         /* slot 1 */
  void *slot2;                      /* null */
  tuk_pipeline_hook *pipeline_hook; /* slot 3 */
  void *slot4;
  void *slot5;
  void *slot6;
  void *slot7;
};

/* One command of a pipeline, linked into pipeline_record.commands through
 * link.  arguments is never null and holds at least the command name. */
struct command_record
{
  char **arguments;   /* null-terminated; the command name first */
  char *input_path;   /* null for none */
  char *output_path;  /* null for none */
  void *host_data;    /* the host's own; plug-ins neither read nor write it */
  struct list_elem link;
};

/* A parsed pipeline.  A host may embed it at the start of a larger record;
 * plug-ins touch nothing past output_path. */
struct pipeline_record
{
  struct list commands; /* command_records in pipeline order */
  char *input_path;     /* null for none */
  char *output_path;    /* null for none */
};

#ifdef __cplusplus
#define TUK_PLUGIN_STATIC_ASSERT static_assert
#else
#define TUK_PLUGIN_STATIC_ASSERT _Static_assert
#endif

TUK_PLUGIN_STATIC_ASSERT (sizeof (struct module_descriptor) == 80, "descriptor");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, link) == 0, "link");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, number) == 16, "number");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, init_hook) == 24, "slot 1");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, slot2) == 32, "slot 2");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, pipeline_hook) == 40, "slot 3");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, slot4) == 48, "slot 4");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct module_descriptor, slot7) == 72, "slot 7");

TUK_PLUGIN_STATIC_ASSERT (offsetof (struct pipeline_record, commands) == 0, "commands");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct pipeline_record, input_path) == 32, "input_path");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct pipeline_record, output_path) == 40, "output_path");
TUK_PLUGIN_STATIC_ASSERT (sizeof (struct pipeline_record) == 48, "pipeline_record");

TUK_PLUGIN_STATIC_ASSERT (offsetof (struct command_record, arguments) == 0, "arguments");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct command_record, input_path) == 8, "input_path");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct command_record, output_path) == 16, "output_path");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct command_record, host_data) == 24, "host_data");
TUK_PLUGIN_STATIC_ASSERT (offsetof (struct command_record, link) == 32, "link");
TUK_PLUGIN_STATIC_ASSERT (sizeof (struct command_record) == 48, "command_record");

/* tuk_module - the descriptor every plug-in exports under this name, the
 * one symbol the host looks up: number TUK_MODULE_NUMBER, link zero (the
 * host's), the slots the plug-in fills and the others null.  Declared here
 * so that a plug-in built with hidden visibility still exports its own. */
extern TUK_API struct module_descriptor tuk_module;

#ifdef __cplusplus
}
#endif

#endif
