// list_sort of the built object against std::list<int>::sort and against
// its own floor.
//
//   list_sort   the object's sort, calling record_less of this program
//   std::list   std::list<int>::sort, operator< inlined
//   floor       the very calls of record_less that list_sort made, on the
//               same records in the same order, replayed from a shared
//               object of their own (list_sort_replay.cpp) with no list
//               work: what the sort would cost if walking and relinking
//               were free
//
// Both sorts sort the same keys, held in nodes of the same size laid out the
// same way: list_sort's records sit in one array in list order, 32 bytes
// apart like the heap chunks of std::list<int>'s nodes, and before every
// timed sort both lists are put back into that order and layout.  Only the
// sort (or the replay) is timed.  Comparisons are counted in one extra,
// untimed sort each.
//
// The machine is shared, so the three run interleaved: every round times
// each of them once, in an order that rotates from round to round, and the
// table gives the median with the least and the greatest of the rounds.  The
// ratios are taken within each round (both sides met the same machine) and
// summarised the same way.  Run it on one core:
//
//   taskset -c 2 build/default/bench/list_sort_bench [--rounds=N] [--only=WORD]
//
// --only=WORD keeps one case ("random/100000"), one input ("random") or one
// size ("n=100000").
// --also=OBJECT loads the list_sort of another build of the object (say, of
// the main branch) and times it in the same rounds, as a fourth variant.

#include <tuk/list.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "rounds.h"

extern "C" size_t list_sort_replay (const uint32_t *pairs, size_t count,
                                    char *base, size_t stride,
                                    size_t link_offset, list_less_func *less,
                                    void *aux);

namespace
{

using bench::cell;
using bench::clock_type;
using bench::seconds_since;

// list_sort of the object given with --also, or null.
void (*other_sort) (struct list *, list_less_func *, void *);

struct record
{
  struct list_elem link;
  int key;
  char pad[12]; // the size of a std::list<int> node's heap chunk
};
static_assert (sizeof (record) == 32, "record size");

bool
record_less (const struct list_elem *a, const struct list_elem *b, void *)
{
  return list_record_of (a, const record, link)->key
         < list_record_of (b, const record, link)->key;
}

// Every call, as the indices of its two records.
struct recorder
{
  const record *base;
  std::vector<uint32_t> pairs;
};

bool
recording_less (const struct list_elem *a, const struct list_elem *b,
                void *aux)
{
  recorder *r = static_cast<recorder *> (aux);
  r->pairs.push_back (
      (uint32_t)(list_record_of (a, const record, link) - r->base));
  r->pairs.push_back (
      (uint32_t)(list_record_of (b, const record, link) - r->base));
  return record_less (a, b, nullptr);
}

enum input
{
  random_keys,
  sorted,
  reversed,
  few_distinct,
  nearly_sorted
};

const char *const input_names[]
    = { "random", "sorted", "reversed", "few-distinct", "sorted+1%swaps" };

std::vector<int>
make_keys (input kind, int n)
{
  std::mt19937 rng (12345);
  std::vector<int> keys (n);
  for (int i = 0; i < n; i++)
    keys[i] = i;
  switch (kind)
    {
    case random_keys:
      for (int &k : keys)
        k = (int)(rng () >> 1);
      break;
    case sorted:
      break;
    case reversed:
      std::reverse (keys.begin (), keys.end ());
      break;
    case few_distinct:
      for (int &k : keys)
        k = (int)(rng () % 10);
      break;
    case nearly_sorted:
      for (int s = 0; s < n / 100; s++)
        std::swap (keys[rng () % n], keys[rng () % n]);
      break;
    }
  return keys;
}

void
relink (struct list *l, std::vector<record> &recs)
{
  list_init (l);
  for (record &r : recs)
    list_push_back (l, &r.link);
}


// One case: the same keys for the three variants, each of which times
// REPEAT sorts (small lists are sorted many times per round, so that a
// round is long enough to time) and gives the time per element.
struct sort_case
{
  std::string name;
  int n = 0, repeat = 1;
  std::vector<record> recs;
  struct list l;
  std::list<int> std_list;
  std::vector<std::list<int>::iterator> std_nodes;
  recorder rec;
  double cmp_ours = 0, cmp_std = 0;

  void
  setup (input kind, int size)
  {
    n = size;
    name = std::string (input_names[kind]) + "/" + std::to_string (n);
    repeat = std::max (1, 200000 / n);
    std::vector<int> keys = make_keys (kind, n);
    recs.resize (n);
    for (int i = 0; i < n; i++)
      recs[i].key = keys[i];
    std_list.assign (keys.begin (), keys.end ());
    for (auto it = std_list.begin (); it != std_list.end (); ++it)
      std_nodes.push_back (it);

    rec.base = recs.data ();
    relink (&l, recs);
    list_sort (&l, recording_less, &rec);
    cmp_ours = (double)(rec.pairs.size () / 2) / n;
    long cmp = 0;
    std_list.sort ([&] (int a, int b) {
      cmp++;
      return a < b;
    });
    cmp_std = (double)cmp / n;
    // Both sorted the same keys the same way, equal keys included.
    std::vector<int> ours;
    for (struct list_elem *e = list_begin (&l); e != list_end (&l);
         e = list_next (e))
      ours.push_back (list_record_of (e, record, link)->key);
    if (!std::equal (ours.begin (), ours.end (), std_list.begin (),
                     std_list.end ()))
      {
        fprintf (stderr, "%s: list_sort and std::list disagree\n",
                 name.c_str ());
        exit (1);
      }
  }

  void
  teardown ()
  {
    std::vector<record> ().swap (recs);
    std::list<int> ().swap (std_list);
    std::vector<std::list<int>::iterator> ().swap (std_nodes);
    std::vector<uint32_t> ().swap (rec.pairs);
  }

  // A list_sort, this build's or another's (--also): both are called
  // through a pointer into a shared object, the same way.
  double
  time_sort (void (*sort) (struct list *, list_less_func *, void *))
  {
    double t = 0;
    for (int i = 0; i < repeat; i++)
      {
        relink (&l, recs);
        auto t0 = clock_type::now ();
        sort (&l, record_less, nullptr);
        t += seconds_since (t0);
      }
    return t * 1e9 / repeat / n;
  }

  double
  time_std ()
  {
    double t = 0;
    for (int i = 0; i < repeat; i++)
      {
        // Back into the first order, and so into allocation order.
        for (auto it : std_nodes)
          std_list.splice (std_list.end (), std_list, it);
        auto t0 = clock_type::now ();
        std_list.sort ();
        t += seconds_since (t0);
      }
    return t * 1e9 / repeat / n;
  }

  double
  time_floor ()
  {
    double t = 0;
    size_t trues = 0;
    for (int i = 0; i < repeat; i++)
      {
        // The records where the sort starts from: the keys are where they
        // always are, but the links are rewritten as before a sort, so the
        // caches hold what they would.
        relink (&l, recs);
        auto t0 = clock_type::now ();
        trues += list_sort_replay (
            rec.pairs.data (), rec.pairs.size () / 2, (char *)recs.data (),
            sizeof (record), offsetof (record, link), record_less, nullptr);
        t += seconds_since (t0);
      }
    if (trues == (size_t)-1) // keeps the sum alive
      puts ("");
    return t * 1e9 / repeat / n;
  }
};


} // namespace

int
main (int argc, char **argv)
{
  int rounds = 7;
  std::string only;
  for (int i = 1; i < argc; i++)
    if (strncmp (argv[i], "--rounds=", 9) == 0)
      rounds = std::max (1, atoi (argv[i] + 9));
    else if (strncmp (argv[i], "--only=", 7) == 0)
      only = argv[i] + 7;
    else if (strncmp (argv[i], "--also=", 7) == 0)
      {
        // A path with a slash is a second copy, not the one already loaded.
        void *h = dlopen (argv[i] + 7, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr
            || (other_sort = (void (*) (struct list *, list_less_func *,
                                        void *))dlsym (h, "list_sort"))
                   == nullptr)
          {
            fprintf (stderr, "%s: %s\n", argv[0], dlerror ());
            return 2;
          }
      }
    else
      {
        fprintf (stderr,
                 "usage: %s [--rounds=N] [--only=WORD] [--also=OBJECT]\n",
                 argv[0]);
        return 2;
      }

  printf ("%d interleaved rounds; time per element, median (min–max); ratios "
          "taken within each round\n\n",
          rounds);
  printf ("| input | n | list_sort ns | std::list ns | floor ns | list_sort ÷ "
          "std::list | list_sort ÷ floor | floor ÷ std::list | cmp/elem "
          "list_sort | cmp/elem std::list |%s\n"
          "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n",
          other_sort ? " other ns | list_sort ÷ other |" : "",
          other_sort ? "---:|---:|" : "");
  fflush (stdout);
  for (int kind = random_keys; kind <= nearly_sorted; kind++)
    for (int n : { 1000, 100000, 1000000 })
      {
        std::string name
            = std::string (input_names[kind]) + "/" + std::to_string (n);
        if (!only.empty () && only != name && only != input_names[kind]
            && only != "n=" + std::to_string (n))
          continue;
        sort_case c;
        c.setup ((input)kind, n);
        // One untimed round first: the pages are touched and the code warm.
        c.time_sort (list_sort);
        c.time_std ();
        c.time_floor ();
        if (other_sort)
          c.time_sort (other_sort);
        std::vector<double> ours, theirs, floors, vs_std, vs_floor, floor_std;
        std::vector<double> others, vs_other;
        int variants = other_sort ? 4 : 3;
        for (int r = 0; r < rounds; r++)
          {
            double t[4];
            for (int v = 0; v < variants; v++)
              switch ((v + r) % variants)
                {
                case 3:
                  t[3] = c.time_sort (other_sort);
                  break;
                case 0:
                  t[0] = c.time_sort (list_sort);
                  break;
                case 1:
                  t[1] = c.time_std ();
                  break;
                default:
                  t[2] = c.time_floor ();
                }
            ours.push_back (t[0]);
            theirs.push_back (t[1]);
            floors.push_back (t[2]);
            vs_std.push_back (t[0] / t[1]);
            vs_floor.push_back (t[0] / t[2]);
            floor_std.push_back (t[2] / t[1]);
            if (other_sort)
              {
                others.push_back (t[3]);
                vs_other.push_back (t[0] / t[3]);
              }
          }
        printf ("| %s | %d | %s | %s | %s | %s | %s | %s | %.2f | %.2f |",
                input_names[kind], n, cell ((ours), "%.1f").c_str (),
                cell ((theirs), "%.1f").c_str (),
                cell ((floors), "%.1f").c_str (),
                cell ((vs_std), "%.2f").c_str (),
                cell ((vs_floor), "%.2f").c_str (),
                cell ((floor_std), "%.2f").c_str (), c.cmp_ours,
                c.cmp_std);
        if (other_sort)
          printf (" %s | %s |", cell ((others), "%.1f").c_str (),
                  cell ((vs_other), "%.2f").c_str ());
        printf ("\n");
        fflush (stdout);
        c.teardown ();
      }
  return 0;
}
