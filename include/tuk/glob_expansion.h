/* The glob expansion plug-in, glob_expansion.so: its entries beyond the
 * plug-in interface of <tuk/tuk-plugin.h>, which it includes.
 *
 * Its descriptor, tuk_module, has number TUK_MODULE_NUMBER, init_hook and
 * pipeline_hook (expand_glob) set, link and every other slot zero; the
 * object never reads or writes it.  Its init_hook writes the banner
 * "Plugin 'glob_expansion' initialized..." and a newline on standard output
 * each time it is called and returns 1; it does not read HOST and keeps no
 * state, so expand_glob does not depend on it having run.
 *
 * A host that only loads plug-ins needs none of this: it reaches the entry
 * through the descriptor.  This header is for callers that link the object
 * and call expand_glob by name.
 *
 * This header compiles as C and as C++. */
#ifndef TUK_GLOB_EXPANSION_H
#define TUK_GLOB_EXPANSION_H

#include <stdint.h>

#include <tuk/tuk-plugin.h>

#ifdef __cplusplus
extern "C" {
#endif

/* expand_glob - the glob plug-in's pipeline hook: expands the words of
 * every command as file-name patterns, and a leading '~' of the
 * redirection names.
 * Requires: PIPELINE is a valid record whose commands is an initialised
 *           list of command_records; every command's arguments is a
 *           non-null array holding at least the command name; every word,
 *           every arguments array and the pipeline's two names (where not
 *           null) are blocks of their own from malloc (the heap
 *           contract of <tuk/tuk-plugin.h>), owned through their fields;
 *           nothing in the first command's input_path or the last
 *           command's output_path still has to be freed through them.
 *           None of this is checked.  Not on two threads at once: the
 *           password database answers in shared storage.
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
