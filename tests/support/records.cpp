#include "records.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "object.h"

namespace tuk
{

char *
heap_string (const std::string &s)
{
  char *p = static_cast<char *> (malloc (s.size () + 1));
  memcpy (p, s.c_str (), s.size () + 1);
  return p;
}

module_descriptor *
module ()
{
  return static_cast<module_descriptor *> (symbol ("tuk_module"));
}

std::vector<words>
expand (const std::vector<words> &commands, const char *in, const char *out,
        bool keep)
{
  pipeline_record *p = static_cast<pipeline_record *> (malloc (sizeof *p));
  p->commands.head.prev = nullptr;
  p->commands.head.next = &p->commands.tail;
  p->commands.tail.prev = &p->commands.head;
  p->commands.tail.next = nullptr;
  p->input_path = in ? heap_string (in) : nullptr;
  p->output_path = out ? heap_string (out) : nullptr;
  std::vector<command_record *> recs;
  for (const words &cmd : commands)
    {
      command_record *c = static_cast<command_record *> (malloc (sizeof *c));
      c->arguments = static_cast<char **> (malloc (sizeof (char *) * (cmd.size () + 1)));
      for (size_t i = 0; i < cmd.size (); i++)
        c->arguments[i] = heap_string (cmd[i]);
      c->arguments[cmd.size ()] = nullptr;
      c->input_path = c->output_path = nullptr;
      c->host_data = nullptr;
      c->link.prev = p->commands.tail.prev;
      c->link.next = &p->commands.tail;
      p->commands.tail.prev->next = &c->link;
      p->commands.tail.prev = &c->link;
      recs.push_back (c);
    }
  EXPECT_EQ (module ()->pipeline_hook (p), 0);
  std::vector<words> result;
  for (command_record *c : recs)
    {
      if (keep)
        result.emplace_back ();
      for (char **w = c->arguments; *w != nullptr; w++)
        {
          if (keep)
            result.back ().push_back (*w);
          free (*w);
        }
      free (c->arguments);
      free (c);
    }
  // The first and last commands share these: freed once, through here.
  free (p->input_path);
  free (p->output_path);
  free (p);
  return result;
}

words
expand_word (const std::string &word)
{
  words w = expand ({ { "x", word } }).at (0);
  w.erase (w.begin ());
  return w;
}

} // namespace tuk
