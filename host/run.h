// Running a rewritten pipeline: the built-ins, or one process per command.
#ifndef TUK_HOST_RUN_H
#define TUK_HOST_RUN_H

#include <tuk/tuk-plugin.h>

namespace tuk
{

struct run_state
{
  int status = 0;             // of the last pipeline
  bool exit_requested = false; // set by the exit built-in
};

// Runs PIPELINE as its plug-ins left it and sets STATE->status to the
// status of its last command (128 + the signal number when a signal ended
// it).  Returns the signal that ended the last command, or 0.
int run_pipeline (pipeline_record *pipeline, run_state *state);

} // namespace tuk

#endif
