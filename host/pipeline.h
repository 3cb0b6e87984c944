// The pipeline records handed to the plug-ins: building, showing, freeing.
//
// Every word, every word array and the two redirection names are blocks of
// their own from malloc, so that a plug-in can free and replace any of them.
// The host owns the redirection names through the pipeline alone: a
// command's input_path and output_path are only views of them (the plug-in
// stores the pipeline's pointers there), so they are never freed through the
// command.
#ifndef TUK_HOST_PIPELINE_H
#define TUK_HOST_PIPELINE_H

#include <string>
#include <vector>

#include "parse.h"
#include <tuk/tuk-plugin.h>

namespace tuk
{

// A new pipeline_record holding LINE's commands.  The first command's
// input_path and the last command's output_path already point at the
// pipeline's names, so a pipeline that no plug-in rewrites still runs with
// its redirections.
pipeline_record *build_pipeline (const parsed_line &line);

// Frees every block of PIPELINE exactly once, the record itself included.
void free_pipeline (pipeline_record *pipeline);

// The commands of PIPELINE in order.
std::vector<command_record *> commands_of (pipeline_record *pipeline);

// WORD as the preview shows it: bare when it holds only letters, digits and
// _./:=@%+,-~ (and is not empty), otherwise in single quotes.
std::string quote_word (const char *word);

// One line of the preview for COMMAND, without the newline.
std::string describe_command (const command_record *command);

} // namespace tuk

#endif
