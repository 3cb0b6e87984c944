// Running a rewritten pipeline: built-ins in the shell, or one process per
// command through the job table.
#ifndef TUK_HOST_RUN_H
#define TUK_HOST_RUN_H

#include <string>

#include <tuk/tuk-plugin.h>

namespace tuk
{

struct shell;

struct run_state
{
  int status = 0;              // of the last pipeline
  bool exit_requested = false; // set by the exit built-in or a fatal error
};

// Runs PIPELINE as its plug-ins left it (every command's host_data its
// command_plan) and sets SH->run.status to its status: that of its last
// command, 128 + the signal number when a signal ended it, 0 when it went
// to the background.  TEXT is the pipeline as typed.  Returns the signal
// that ended the last command, or 0.
int run_pipeline (shell *sh, pipeline_record *pipeline, const std::string &text,
                  bool background);

} // namespace tuk

#endif
