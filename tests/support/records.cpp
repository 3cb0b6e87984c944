/*
 * Builds a pipeline in separate heap blocks, hands it to the plug-in's hook and reads back the
 * words left in it. The constructor fills and links the records, run passes them on, and words_of
 * and host_bytes_intact inspect them until the destructor frees them. Reading and freeing go
 * through commands_, not the links, so they do not depend on what the hook does to the list. A
 * failed allocation aborts.
 */
#include "records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "object.h"

namespace tuk
{

char host_in[] = "host-in";
char host_out[] = "host-out";
void *const host_data = reinterpret_cast<void *> (0xC0FFEEul);

char *
heap_string (const std::string &s)
{
  char *p = static_cast<char *> (malloc (s.size () + 1));
  if (p == nullptr)
    abort ();
  memcpy (p, s.c_str (), s.size () + 1);
  return p;
}

module_descriptor *
module ()
{
  return static_cast<module_descriptor *> (symbol ("tuk_module"));
}

// A record of SIZE bytes followed by the host's own.
static void *
host_block (size_t size)
{
  // The first SIZE bytes stay uninitialised, so the caller must set each field before it is read.
  unsigned char *p = static_cast<unsigned char *> (malloc (size + host_extra));
  if (p == nullptr)
    abort ();
  memset (p + size, host_byte, host_extra);
  return p;
}

static bool
intact (const void *record, size_t size)
{
  const unsigned char *extra = static_cast<const unsigned char *> (record) + size;
  for (size_t i = 0; i < host_extra; i++)
    if (extra[i] != host_byte)
      return false;
  return true;
}

pipeline_records::pipeline_records (const std::vector<words> &commands,
                                    const char *in, const char *out)
{
  p_ = static_cast<pipeline_record *> (host_block (sizeof *p_));
  p_->commands.head.prev = nullptr;
  p_->commands.head.next = &p_->commands.tail;
  p_->commands.tail.prev = &p_->commands.head;
  p_->commands.tail.next = nullptr;
  p_->input_path = in != nullptr ? heap_string (in) : nullptr;
  p_->output_path = out != nullptr ? heap_string (out) : nullptr;
  for (const words &cmd : commands)
    {
      command_record *c = static_cast<command_record *> (host_block (sizeof *c));
      c->arguments = static_cast<char **> (malloc (sizeof (char *) * (cmd.size () + 1)));
      if (c->arguments == nullptr)
        abort ();
      for (size_t i = 0; i < cmd.size (); i++)
        c->arguments[i] = heap_string (cmd[i]);
      // words_of and the destructor find the end of the array by this null alone.
      c->arguments[cmd.size ()] = nullptr;
      c->input_path = host_in;
      c->output_path = host_out;
      c->host_data = host_data;
      // Links in before the tail sentinel; for the first command tail.prev is still the head, so
      // head.next becomes this link.
      c->link.prev = p_->commands.tail.prev;
      c->link.next = &p_->commands.tail;
      p_->commands.tail.prev->next = &c->link;
      p_->commands.tail.prev = &c->link;
      commands_.push_back (c);
    }
}

pipeline_records::~pipeline_records ()
{
  for (command_record *c : commands_)
    {
      // Reads the array afresh, so words and an array the hook put in place are what gets freed.
      for (char **w = c->arguments; *w != nullptr; w++)
        free (*w);
      free (c->arguments);
      free (c);
    }
  free (p_->input_path);
  free (p_->output_path);
  free (p_);
}

words
pipeline_records::words_of (size_t i) const
{
  words v;
  for (char **w = command (i)->arguments; *w != nullptr; w++)
    v.push_back (*w);
  return v;
}

bool
pipeline_records::host_bytes_intact () const
{
  bool ok = intact (p_, sizeof *p_);
  for (const command_record *c : commands_)
    ok = ok && intact (c, sizeof *c);
  return ok;
}

int
pipeline_records::run ()
{
  return module ()->pipeline_hook (p_);
}

std::vector<words>
expand (const std::vector<words> &commands, const char *in, const char *out,
        bool keep, int *status)
{
  pipeline_records records (commands, in, out);
  int rc = records.run ();
  // Zero is stored too, so the caller need not preset it.
  if (status != nullptr)
    *status = rc;
  else if (rc != 0)
    {
      fprintf (stderr, "the pipeline hook returned %d\n", rc);
      abort ();
    }
  std::vector<words> result;
  if (keep)
    for (size_t i = 0; i < records.size (); i++)
      result.push_back (records.words_of (i));
  return result;
}

words
expand_word (const std::string &word)
{
  // The leading "x" puts WORD second and is dropped afterwards: { "x", "a", "b" } gives { "a", "b"
  // }, and { "x" } alone gives an empty list.
  words w = expand ({ { "x", word } }).at (0);
  w.erase (w.begin ());
  return w;
}

} // namespace tuk
