/*
 * Builds the C records of a pipeline from a parsed line, frees them, and prints commands back as
 * shell text. The records and strings built here come from malloc or calloc, so free_pipeline
 * releases them with free. Commands hang on the pipeline's list through their embedded link, and
 * the end commands borrow the pipeline's path strings.
 */
#include "pipeline.h"

#include <stdlib.h>
#include <string.h>

#include <tuk/list.h>

namespace tuk
{

static char *
copy_string (const std::string &s)
{
  char *block = static_cast<char *> (malloc (s.size () + 1));
  memcpy (block, s.c_str (), s.size () + 1);
  return block;
}

pipeline_record *
build_pipeline (const parsed_line &line)
{
  // Zeroed memory leaves the paths null unless they are set below, which is how a missing
  // redirection is told apart.
  pipeline_record *pipeline
      = static_cast<pipeline_record *> (calloc (1, sizeof *pipeline));
  list_init (&pipeline->commands);
  if (line.input_path)
    pipeline->input_path = copy_string (*line.input_path);
  if (line.output_path)
    pipeline->output_path = copy_string (*line.output_path);

  for (size_t i = 0; i < line.commands.size (); i++)
    {
      const std::vector<std::string> &words = line.commands[i];
      command_record *command
          = static_cast<command_record *> (calloc (1, sizeof *command));
      command->arguments = static_cast<char **> (
          malloc ((words.size () + 1) * sizeof (char *)));
      for (size_t w = 0; w < words.size (); w++)
        command->arguments[w] = copy_string (words[w]);
      // The null after the last word is the only mark of the array's end; free_pipeline and
      // describe_command both walk up to it.
      command->arguments[words.size ()] = nullptr;
      // With a | b | c, a gets the input path and c the output path; a lone command gets both.
      // These are the pipeline's own pointers, not copies.
      if (i == 0)
        command->input_path = pipeline->input_path;
      if (i + 1 == line.commands.size ())
        command->output_path = pipeline->output_path;
      list_push_back (&pipeline->commands, &command->link);
    }
  return pipeline;
}

void
free_pipeline (pipeline_record *pipeline)
{
  while (!list_empty (&pipeline->commands))
    {
      // The link lies inside the record, so it is taken off the list before the record is freed.
      // The command's paths are not freed here, since the pipeline's strings are freed once below.
      command_record *command = list_record_of (
          list_pop_front (&pipeline->commands), command_record, link);
      if (command->arguments != nullptr)
        {
          for (char **word = command->arguments; *word != nullptr; word++)
            free (*word);
          free (command->arguments);
        }
      free (command);
    }
  free (pipeline->input_path);
  free (pipeline->output_path);
  free (pipeline);
}

// The pointers are borrowed from the list, in pipeline order, and are dead once free_pipeline has
// run.
std::vector<command_record *>
commands_of (pipeline_record *pipeline)
{
  std::vector<command_record *> commands;
  struct list *list = &pipeline->commands;
  for (struct list_elem *e = list_begin (list); e != list_end (list);
       e = list_next (e))
    commands.push_back (list_record_of (e, command_record, link));
  return commands;
}

static bool
is_plain (unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || strchr ("_./:=@%+,-~", c) != nullptr;
}

std::string
quote_word (const char *word)
{
  // An empty word needs quotes too, or it would vanish from the printed line; it comes out as ''.
  bool plain = *word != '\0';
  for (const char *p = word; plain && *p != '\0'; p++)
    plain = is_plain ((unsigned char)*p);
  if (plain)
    return word;
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds \' and
  // reopens it: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char *p = word; *p != '\0'; p++)
    if (*p == '\'')
      quoted += "'\\''";
    else
      quoted += *p;
  return quoted + "'";
}

std::string
describe_command (const command_record *command)
{
  std::string line;
  if (command->arguments != nullptr)
    for (char **word = command->arguments; *word != nullptr; word++)
      {
        if (word != command->arguments)
          line += ' ';
        line += quote_word (*word);
      }
  if (command->input_path != nullptr)
    line += " < " + quote_word (command->input_path);
  if (command->output_path != nullptr)
    line += " > " + quote_word (command->output_path);
  return line;
}

} // namespace tuk
