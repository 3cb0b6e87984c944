/*
 * Builds the malloc'd records that plug-ins read and rewrite, and turns them back into text for
 * display. A planned_command collects copies of the words, and built_pipeline then takes its array
 * over without copying again, so each block has one owner at any time. What the records cannot
 * hold stays in the plan, which host_data points to; the planned commands must therefore neither
 * move nor go while the pipeline lives. The functions after built_pipeline read the record as it
 * then stands, so a plug-in's changes to words and names show in what they return.
 */
#include "exec/pipeline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <tuk/list.h>

namespace tuk
{

namespace
{

// Failure becomes an exception, so the code that builds records needs no null checks and cleans up
// in one place.
void *
allocate (size_t size)
{
  void *block = malloc (size);
  if (block == nullptr)
    throw std::bad_alloc ();
  return block;
}

char *
copy_string (const std::string &s)
{
  char *block = static_cast<char *> (allocate (s.size () + 1));
  memcpy (block, s.c_str (), s.size () + 1);
  return block;
}

// strchr also finds the terminating null, so C must not be 0; quoted_for_trace stops before it.
bool
is_plain (unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || strchr ("_./:=@%+,-~", c) != nullptr;
}

// The unsigned type matters: as negative chars, the bytes of UTF-8 text would all pass for control
// characters.
bool
is_control (unsigned char c)
{
  return c < 0x20 || c == 0x7f;
}

} // namespace

planned_command::planned_command (planned_command &&other) noexcept
    : plan (std::move (other.plan)), input_name (std::move (other.input_name)),
      output_name (std::move (other.output_name)), words_ (other.words_),
      count_ (other.count_)
{
  // Both destructors will run, so the source has to let go of the array or it would be freed
  // twice.
  other.words_ = nullptr;
  other.count_ = 0;
}

planned_command &
planned_command::operator= (planned_command &&other) noexcept
{
  // Without this test a self-assignment would free the very words it is meant to keep.
  if (this != &other)
    {
      free_words ();
      plan = std::move (other.plan);
      input_name = std::move (other.input_name);
      output_name = std::move (other.output_name);
      words_ = other.words_;
      count_ = other.count_;
      other.words_ = nullptr;
      other.count_ = 0;
    }
  return *this;
}

void
planned_command::start_words (size_t count)
{
  free_words ();
  // One slot more than COUNT for the null. With the null in slot 0 the array is already valid, so
  // free_words can walk it before any word is added.
  words_ = static_cast<char **> (allocate ((count + 1) * sizeof (char *)));
  words_[0] = nullptr;
}

void
planned_command::add_word (const std::string &word)
{
  // If the copy throws, this slot still holds its null and the array stays well formed. Nothing
  // checks the room: after start_words (2) there are three slots, and the second word puts the
  // null in the last one.
  words_[count_] = copy_string (word);
  words_[++count_] = nullptr;
}

// With words_ null again, the destructor frees nothing, and start_words must come before the next
// add_word.
char **
planned_command::take_words ()
{
  char **words = words_;
  words_ = nullptr;
  count_ = 0;
  return words;
}

void
planned_command::free_words ()
{
  if (words_ == nullptr)
    return;
  for (char **word = words_; *word != nullptr; word++)
    free (*word);
  free (words_);
  words_ = nullptr;
  count_ = 0;
}

void
planned_command::clear ()
{
  free_words ();
  plan.assignments.clear ();
  plan.redirections.clear ();
  // Reset one by one to the defaults of command_plan, since assigning a fresh plan would give up
  // the vectors' memory.
  plan.has_words = true;
  plan.status = 0;
  input_name.clear ();
  output_name.clear ();
}

// COUNT must be at least 1, as the first and last commands are read at once. The record starts
// zeroed, so free_blocks can tell what has been made so far.
built_pipeline::built_pipeline (planned_command *commands, size_t count)
    : record_ ()
{
  list_init (&record_.commands);
  try
    {
      planned_command &first = commands[0];
      planned_command &last = commands[count - 1];
      // At most one redirection here may be marked for descriptor 0, and below one for descriptor
      // 1: a second copy would overwrite the pointer to the first.
      for (const planned_redirection &r : first.plan.redirections)
        if (r.through_record && r.fd == 0)
          record_.input_path = copy_string (first.input_name);
      for (const planned_redirection &r : last.plan.redirections)
        if (r.through_record && r.fd == 1)
          record_.output_path = copy_string (last.output_name);

      for (size_t i = 0; i < count; i++)
        {
          planned_command &planned = commands[i];
          // malloc and every field set, not calloc: calloc skips the
          // allocator's fast path for small blocks.
          command_record *command
              = static_cast<command_record *> (allocate (sizeof *command));
          *command = command_record ();
          // Linked as soon as its fields are set, so that free_blocks finds it if a later
          // allocation throws.
          list_push_back (&record_.commands, &command->link);
          command->host_data = &planned.plan;
          command->arguments = planned.take_words ();
          // In a pipeline of one command both tests hold, and it gets both names; in one of three,
          // the middle command gets neither.
          if (i == 0)
            command->input_path = record_.input_path;
          if (i + 1 == count)
            command->output_path = record_.output_path;
        }
    }
  catch (const std::bad_alloc &)
    {
      // The destructor does not run for an object whose constructor throws, so the blocks made so
      // far are freed here.
      free_blocks ();
      throw;
    }
}

built_pipeline::~built_pipeline () { free_blocks (); }

void
built_pipeline::free_blocks ()
{
  while (!list_empty (&record_.commands))
    {
      // Taken off the list before it is freed, because the link lies inside the block.
      command_record *command = list_record_of (
          list_pop_front (&record_.commands), command_record, link);
      if (command->arguments != nullptr)
        {
          for (char **word = command->arguments; *word != nullptr; word++)
            free (*word);
          free (command->arguments);
        }
      free (command);
    }
  // Most pipelines have neither.
  if (record_.input_path != nullptr)
    free (record_.input_path);
  if (record_.output_path != nullptr)
    free (record_.output_path);
  record_.input_path = nullptr;
  record_.output_path = nullptr;
}

// The vector holds pointers to the records, not copies, and does not follow later changes to the
// list.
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

// The result is borrowed from the record or the plan, so it lasts only as long as they leave it
// alone. A null name in the record falls back to the plan's.
const char *
redirection_name (const command_record *command, const planned_redirection &r)
{
  if (r.through_record)
    {
      const char *name = r.fd == 0 ? command->input_path : command->output_path;
      if (name != nullptr)
        return name;
    }
  return r.name.c_str ();
}

std::string
quoted_for_trace (const char *word)
{
  // An empty word starts as not plain, so it reaches the single quotes below and shows as ''.
  bool plain = *word != '\0';
  bool control = false;
  for (const char *p = word; *p != '\0'; p++)
    {
      plain = plain && is_plain ((unsigned char)*p);
      control = control || is_control ((unsigned char)*p);
    }
  if (plain)
    return word;
  // Comes before single quotes, which would let a newline through and break the one-line preview.
  if (control)
    {
      std::string quoted = "$'";
      for (const char *p = word; *p != '\0'; p++)
        {
          unsigned char c = (unsigned char)*p;
          switch (c)
            {
            case '\n':
              quoted += "\\n";
              break;
            case '\t':
              quoted += "\\t";
              break;
            case '\r':
              quoted += "\\r";
              break;
            case '\'':
              quoted += "\\'";
              break;
            case '\\':
              quoted += "\\\\";
              break;
            default:
              if (is_control (c))
                {
                  char octal[8];
                  // Always three digits, so that a digit after it is not read as part of the
                  // escape: byte 1 and then "2" give \0012.
                  snprintf (octal, sizeof octal, "\\%03o", c);
                  quoted += octal;
                }
              else
                quoted += (char)c;
            }
        }
      return quoted + "'";
    }
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
  // opens them again: it's becomes 'it'\''s'.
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
  const command_plan *plan = static_cast<const command_plan *> (command->host_data);
  std::string line;
  auto add = [&line] (const std::string &part) {
    if (!line.empty ())
      line += ' ';
    line += part;
  };
  // An empty value is left bare, as x= and not x=''.
  for (const auto &a : plan->assignments)
    add (a.first + "=" + (a.second.empty () ? "" : quoted_for_trace (a.second.c_str ())));
  if (plan->has_words)
    for (char **word = command->arguments; *word != nullptr; word++)
      add (quoted_for_trace (*word));
  for (const planned_redirection &r : plan->redirections)
    {
      // dup and close are not counted as reading, so on descriptor 0 they show their number: 0<&3.
      bool reads = r.op == redirection_op::input
                   || r.op == redirection_op::here_doc
                   || r.op == redirection_op::here_string
                   || r.op == redirection_op::read_write;
      // The number is left out when it is the operator's default: an output on 1 shows as "> f",
      // on 2 as "2> f".
      std::string fd = r.fd == (reads ? 0 : 1) ? std::string ()
                                               : std::to_string (r.fd);
      switch (r.op)
        {
        case redirection_op::clobber:
          add (fd + ">| " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::read_write:
          add (fd + "<> " + quoted_for_trace (redirection_name (command, r)));
          break;
        // This operator redirects standard error as well, so no single descriptor is shown.
        case redirection_op::output_both:
          add ("&> " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::append_both:
          add ("&>> " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::close:
          add (fd + ">&-");
          break;
        case redirection_op::here_doc:
          add (fd + "<< (here-document)");
          break;
        case redirection_op::here_string:
          add (fd + "<<< (here-string)");
          break;
        case redirection_op::input:
          add (fd + "< " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::output:
          add (fd + "> " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::append:
          add (fd + ">> " + quoted_for_trace (redirection_name (command, r)));
          break;
        case redirection_op::dup:
          add (fd + (r.fd == 0 ? "<&" : ">&") + std::to_string (r.from_fd));
          break;
        }
    }
  return line;
}

} // namespace tuk
