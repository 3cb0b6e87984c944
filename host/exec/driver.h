// Pipelines of simple commands through the plug-ins, and the planning of
// redirections that every command shares.
#ifndef TUK_HOST_DRIVER_H
#define TUK_HOST_DRIVER_H

#include <string>
#include <vector>

#include "exec/pipeline.h"
#include "read/parse.h"

namespace tuk
{

struct shell;
struct field;

// set -f: every character of F that a pattern would read is literal (a ~
// still expands).
void literal_patterns (field *f);

// R expanded into *PR: names expanded, a here-document's body written to
// a file of its own.  False after reporting why not.
bool plan_redirection (const shell &sh, const redirection &r,
                       planned_redirection *pr);

// Every redirection of RS, in order.
bool plan_redirections (const shell &sh, const tree_vector<redirection> &rs,
                        std::vector<planned_redirection> *out);

// Every plug-in's pipeline hook on RECORD, in order.
void run_plugins (shell *sh, pipeline_record *record);

// P, whose commands are all simple: expanded, through the plug-ins, then
// run (or shown, under tuk -n).  HOW: the connector before it, for the
// preview.  Returns the signal that ended it, or 0.
int run_simple_pipeline (shell *sh, const pipeline &p, connector how,
                         bool background);

// The words of `for NAME in WORDS`, expanded and through the plug-ins as a
// command whose name is `for`, into *OUT (and shown under set -x).  False
// on a Ctrl-C.
bool expand_for_words (shell *sh, const std::string &name,
                       const word_list &words,
                       std::vector<std::string> *out);

} // namespace tuk

#endif
