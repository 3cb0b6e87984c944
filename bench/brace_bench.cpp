// What brace expansion costs on words that nest or list deeply:
//
//   Nested/N    N braces each inside the next around a,b: refused at the
//               depth limit, so this times finding the groups
//   Deep/N      N levels (within the limit) around a,b: two words
//   Commas/N    one group of N+1 alternatives: N+1 words
//
// The machine is shared, so the words run interleaved: every round times
// each once, in an order that rotates from round to round, and the table
// gives the median with the least and the greatest of the rounds.  Run it
// on one core:
//
//   taskset -c 2 build/default/bench/brace_bench [--rounds=N]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "expand/brace.h"
#include "rounds.h"

namespace
{

using bench::cell;
using bench::clock_type;
using bench::seconds_since;

struct word_case
{
  std::string name, word;
  std::vector<double> seconds;
};

std::string
nested (size_t levels)
{
  return std::string (levels, '{') + "a,b" + std::string (levels, '}');
}

std::string
commas (size_t n)
{
  std::string word = "{a";
  for (size_t i = 0; i < n; i++)
    word += ",a";
  return word + "}";
}

// One expansion of C's word, timed; the words are counted so that the
// work is not thrown away.
void
time_once (word_case *c, size_t *made)
{
  std::vector<std::string> words;
  std::string error;
  clock_type::time_point t0 = clock_type::now ();
  tuk::brace_expand_source (c->word, &words, &error);
  c->seconds.push_back (seconds_since (t0));
  *made += words.size () + error.size ();
}

} // namespace

int
main (int argc, char **argv)
{
  int rounds = 9;
  for (int i = 1; i < argc; i++)
    if (strncmp (argv[i], "--rounds=", 9) == 0)
      rounds = atoi (argv[i] + 9);
    else
      {
        fprintf (stderr, "usage: %s [--rounds=N]\n", argv[0]);
        return 2;
      }

  std::vector<word_case> cases = {
    { "Nested/100000", nested (100000), {} },
    { "Deep/1000", nested (1000), {} },
    { "Commas/100000", commas (100000), {} },
  };
  size_t made = 0;
  for (int r = 0; r < rounds; r++)
    for (size_t k = 0; k < cases.size (); k++)
      time_once (&cases[(k + r) % cases.size ()], &made);

  printf ("| word | length | ms |\n|---|---:|---:|\n");
  for (word_case &c : cases)
    {
      for (double &s : c.seconds)
        s *= 1000;
      printf ("| %s | %zu | %s |\n", c.name.c_str (), c.word.size (),
              cell (c.seconds, "%.2f").c_str ());
    }
  return made == 0;
}
