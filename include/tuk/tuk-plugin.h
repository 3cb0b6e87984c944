/* The records that the tuk shell and its plug-ins share.
 *
 * A plug-in is a shared object that exports one descriptor, tuk_module.  The
 * host looks it up after dlopen, checks number, calls init_hook once and then
 * pipeline_hook with every pipeline it has parsed, before running it.  The
 * byte layouts below are the contract between separately built objects; the
 * static assertions pin every offset and size.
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

/* tuk_init_hook - slot 1: the plug-in's start, called by the host after it
 * has checked number.
 * Requires: nothing; HOST is the host's own and may be null.
 * Effects:  the glob plug-in writes its banner, "Plugin 'glob_expansion'
 *           initialized..." and a newline, on standard output each time it
 *           is called, and returns 1; it does not read HOST and keeps no
 *           state, so pipeline_hook does not depend on it having run.
 * Complexity: constant. */
typedef int32_t tuk_init_hook (void *host);

/* tuk_pipeline_hook - slot 3: rewrites a parsed pipeline in place before
 * the host runs it and returns 0.  For the glob plug-in it is expand_glob,
 * whose contract is at the end of this header. */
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

/* tuk_module - the glob plug-in's descriptor: number TUK_MODULE_NUMBER,
 * init_hook and pipeline_hook (expand_glob) set, link and every other slot
 * zero.  The object never reads or writes it; link is the host's. */
extern TUK_API struct module_descriptor tuk_module;

/* expand_glob - the glob plug-in's pipeline hook: expands the words of
 * every command as file-name patterns, and a leading '~' of the
 * redirection names.
 * Requires: PIPELINE is a valid record whose commands is an initialised
 *           list of command_records; every command's arguments is a
 *           non-null array holding at least the command name; every word,
 *           every arguments array and the pipeline's two names (where not
 *           null) are blocks of their own from malloc (the heap contract
 *           above), owned through their fields; nothing in the first
 *           command's input_path or the last command's output_path still
 *           has to be freed through them.  None of this is checked.  Not on
 *           two threads at once: the password database answers in shared
 *           storage.
 * Effects:  Redirection names first: a name "~" or "~/..." gets the real
 *           user's home from the password database (never $HOME) in place
 *           of the '~'; "~name" or "~name/..." gets that user's home in
 *           place of "~name".  Such a name becomes a new block and the old
 *           one is freed at once; a name that does not start with '~', or
 *           whose user has no entry, stays the very same block.  Then the
 *           first command's input_path is set to the pipeline's input_path
 *           and the last command's output_path to its output_path: the very
 *           same pointers, null ones too, overwriting without freeing.  No
 *           other command's names are touched.
 *           Words, command by command: the command name is copied as it
 *           is.  Every other word is expanded by glob with GLOB_TILDE |
 *           GLOB_NOCHECK and replaced, at its place, by the paths it
 *           matches in glob's sorted order (a word's "~" and "~name" are
 *           glob's, so "~" comes from $HOME); of a word that ends in '/'
 *           only the directories count.  A word is kept when nothing stands
 *           for it (it matches nothing, glob fails without a path, a word
 *           ending in '/' finds no directory, or it is too deep for glob,
 *           see below), and then as a POSIX shell keeps it after tilde
 *           expansion and quote removal: a leading "~" or "~name" up to the
 *           first '/' becomes the directory that glob itself puts there, a
 *           "~name" that is no user stays, and every backslash escape is
 *           removed ("\x" becomes "x"; a lone backslash at the very end
 *           stays).  A word that did match is never touched: its paths are
 *           real names.  A host thus passes a character literally by
 *           escaping it with a backslash.
 *           Every word is then a new block of exactly its length plus one,
 *           every arguments array a new block of exactly count + 1
 *           pointers; every old word and array has been freed.
 *           Failures: a failed glob writes "error expanding glob\n" and the
 *           system's text for errno on standard error, and the expansion
 *           goes on with whatever paths glob gave.  A word on which glob
 *           would recurse deeper than what is left of the calling thread's
 *           stack allows is not handed to glob: it is reported the same way
 *           ("File name too long") and kept.  A failed allocation writes
 *           "out of memory: " and the system's text and ends the process
 *           with status 1: there is no half-rewritten pipeline to hand back.
 *           Returns 0.  Bytes of the records beyond the fields above, and
 *           every host_data, are neither read nor written.
 * Complexity: one glob call per word after the first, and one more for a
 *           kept word that starts with '~'; one password-database lookup
 *           per redirection name that starts with '~'; the word arrays grow
 *           by doubling, so the copying is linear in the words made. */
TUK_API int32_t expand_glob (struct pipeline_record *pipeline);

#ifdef __cplusplus
}
#endif

#endif
