// list_sort of the built object against std::list<int>::sort.
//
// Both sort the same keys, held in nodes of the same size laid out the same
// way: list_sort's records sit in one array in list order, 32 bytes apart
// like the heap chunks of std::list<int>'s nodes, and before every timed
// sort both lists are put back into that order and layout.  Only the sort
// itself is timed.  Comparisons are counted in one extra, untimed sort each,
// so that counting costs neither side any time.
//
// Each is run five times and the best run counts.  At the end a table
// gives, for every input and size, the time per element of both sorts,
// their ratio and the comparisons per element.

#include <benchmark/benchmark.h>

#include <tuk/list.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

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

bool
counting_less (const struct list_elem *a, const struct list_elem *b,
               void *aux)
{
  ++*static_cast<long *> (aux);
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

double
seconds_since (std::chrono::steady_clock::time_point t0)
{
  return std::chrono::duration<double> (std::chrono::steady_clock::now ()
                                        - t0)
      .count ();
}

// Rate counters would divide by the CPU time of the whole loop, setup
// included; these divide by the timed sorts only.
void
report (benchmark::State &state, int n, long comparisons, double timed)
{
  state.counters["cmp/elem"] = (double)comparisons / n;
  state.counters["ns/elem"]
      = timed * 1e9 / ((double)state.iterations () * (double)n);
}

void
bench_list_sort (benchmark::State &state, input kind)
{
  int n = (int)state.range (0);
  std::vector<int> keys = make_keys (kind, n);
  std::vector<record> recs (n);
  for (int i = 0; i < n; i++)
    recs[i].key = keys[i];
  struct list l;

  long comparisons = 0;
  double timed = 0;
  relink (&l, recs);
  list_sort (&l, counting_less, &comparisons);

  for (auto _ : state)
    {
      relink (&l, recs);
      auto t0 = std::chrono::steady_clock::now ();
      list_sort (&l, record_less, nullptr);
      double t = seconds_since (t0);
      timed += t;
      state.SetIterationTime (t);
    }
  report (state, n, comparisons, timed);
}

void
bench_std_list_sort (benchmark::State &state, input kind)
{
  int n = (int)state.range (0);
  std::vector<int> keys = make_keys (kind, n);
  std::list<int> l (keys.begin (), keys.end ());
  // The nodes in their first order, to put them back into it (and so into
  // allocation order) before every sort.
  std::vector<std::list<int>::iterator> nodes;
  for (auto it = l.begin (); it != l.end (); ++it)
    nodes.push_back (it);
  auto restore = [&] {
    for (auto it : nodes)
      l.splice (l.end (), l, it);
  };

  long comparisons = 0;
  double timed = 0;
  l.sort ([&] (int a, int b) {
    comparisons++;
    return a < b;
  });

  for (auto _ : state)
    {
      restore ();
      auto t0 = std::chrono::steady_clock::now ();
      l.sort ();
      double t = seconds_since (t0);
      timed += t;
      state.SetIterationTime (t);
    }
  report (state, n, comparisons, timed);
}

// Console output as usual, plus the figures kept for the closing table.
class table_reporter : public benchmark::ConsoleReporter
{
public:
  struct figures
  {
    double ns_per_elem = 0, cmp_per_elem = 0;
  };
  // "random/1000" -> sort -> figures: the best of the repetitions, or the
  // single run when there are none.
  std::map<std::string, std::map<std::string, figures> > rows;
  std::vector<std::string> order;

  void
  ReportRuns (const std::vector<Run> &runs) override
  {
    ConsoleReporter::ReportRuns (runs);
    for (const Run &run : runs)
      {
        if (run.error_occurred)
          continue;
        bool best = run.run_type == Run::RT_Aggregate
                    && run.aggregate_name == "min";
        if (run.run_type == Run::RT_Aggregate && !best)
          continue;
        std::string name = run.run_name.function_name; // sort:input
        std::string sort = name.substr (0, name.find (':'));
        std::string row = name.substr (name.find (':') + 1) + "/"
                          + run.run_name.args;
        if (rows.find (row) == rows.end ())
          order.push_back (row);
        figures f;
        f.ns_per_elem = run.counters.at ("ns/elem");
        f.cmp_per_elem = run.counters.at ("cmp/elem");
        if (best || rows[row].find (sort) == rows[row].end ())
          rows[row][sort] = f;
      }
  }

  void
  print_table () const
  {
    printf ("\n| input | n | list_sort ns/elem | std::list ns/elem | ratio "
            "| list_sort cmp/elem | std::list cmp/elem |\n"
            "|---|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string &row : order)
      {
        const auto &r = rows.at (row);
        auto ours = r.find ("list_sort"), theirs = r.find ("std_list_sort");
        if (ours == r.end () || theirs == r.end ())
          continue;
        std::string input = row.substr (0, row.rfind ('/'));
        std::string n = row.substr (row.rfind ('/') + 1);
        printf ("| %s | %s | %.1f | %.1f | %.2f | %.2f | %.2f |\n",
                input.c_str (), n.c_str (), ours->second.ns_per_elem,
                theirs->second.ns_per_elem,
                ours->second.ns_per_elem / theirs->second.ns_per_elem,
                ours->second.cmp_per_elem, theirs->second.cmp_per_elem);
      }
  }
};

// A sort of 100,000 elements lives in the shared last-level cache, where a
// busy neighbour can slow one run severalfold; the best of a few runs is
// what the sort itself costs.
void
best_of_repetitions (benchmark::internal::Benchmark *b)
{
  b->UseManualTime ()
      ->Unit (benchmark::kMicrosecond)
      ->Repetitions (5)
      ->ReportAggregatesOnly (true)
      ->ComputeStatistics ("min", [] (const std::vector<double> &v) {
        return *std::min_element (v.begin (), v.end ());
      });
}

} // namespace

int
main (int argc, char **argv)
{
  benchmark::Initialize (&argc, argv);
  if (benchmark::ReportUnrecognizedArguments (argc, argv))
    return 1;
  // Each pair runs back to back, so both sorts meet the same machine.
  for (int kind = random_keys; kind <= nearly_sorted; kind++)
    for (int n : { 1000, 100000, 1000000 })
      {
        std::string input = input_names[kind];
        benchmark::RegisterBenchmark (("list_sort:" + input).c_str (),
                                      bench_list_sort, (enum input)kind)
            ->Arg (n)
            ->Apply (best_of_repetitions);
        benchmark::RegisterBenchmark (("std_list_sort:" + input).c_str (),
                                      bench_std_list_sort, (enum input)kind)
            ->Arg (n)
            ->Apply (best_of_repetitions);
      }
  table_reporter reporter;
  benchmark::RunSpecifiedBenchmarks (&reporter);
  reporter.print_table ();
  benchmark::Shutdown ();
  return 0;
}
