// What one `*` costs over directories of 1,000 to 300,000 files:
//
//   Expand/N    the object's pipeline hook on the command `x *`
//   Glob/N      glob alone on the same word, with the same flags, and
//               globfree: the floor, since the hook does this and more
//   OneSlot/N   glob plus a copy of the growth the hook once had, a new
//               array one slot longer for every word (n*(n-1)/2 pointer
//               copies); kept here only as the baseline
//   Bash/N      bash's own expansion of the same word (`set -- *`), timed
//               inside bash with EPOCHREALTIME so that its start-up is not
//               counted
//
// The machine is shared, so the four run interleaved: every round times each
// of them once, in an order that rotates from round to round, and the table
// gives the median with the least and the greatest of the rounds; the
// ratios to glob alone are taken within each round.  At the small sizes a
// round repeats each variant until it has expanded at least 100,000 words.
// Run it on one core:
//
//   taskset -c 2 build/default/bench/expand_bench [--rounds=N] [--sizes=1000,...]
//
// The directories are made once under TUK_BENCH_DIR (default: a fresh
// directory under $TMPDIR or /tmp) and removed at the end unless TUK_BENCH_DIR was given.
// TUK_OBJECT names another build of the object to load instead.
#include <fcntl.h>
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "rounds.h"

namespace
{

using bench::cell;
using bench::clock_type;
using bench::seconds_since;

std::string root;
// The scratch root when TUK_BENCH_DIR is not given, removed at exit.
std::unique_ptr<tuk::fixture_dir> scratch;

// The directory of N files, made on first use; the process works in it.
void
enter (long n)
{
  if (root.empty ())
    {
      const char *given = getenv ("TUK_BENCH_DIR");
      if (given != nullptr && *given != '\0')
        {
          mkdir (given, 0755);
          // Absolute, since the program moves from size to size in it.
          char *path = realpath (given, nullptr);
          if (path == nullptr)
            abort ();
          root = path;
          free (path);
        }
      else
        {
          scratch.reset (new tuk::fixture_dir ({}, "tuk-bench"));
          root = scratch->path ();
        }
    }
  std::string dir = root + "/" + std::to_string (n);
  if (mkdir (dir.c_str (), 0755) == 0)
    for (long i = 0; i < n; i++)
      {
        char name[64];
        snprintf (name, sizeof name, "%s/file-%07ld.txt", dir.c_str (), i);
        int fd = open (name, O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
          abort ();
        close (fd);
      }
  if (chdir (dir.c_str ()) != 0)
    abort ();
}


// Each variant expands `*` in the current directory once and returns the
// seconds it took and the number of words it gave.
struct timing
{
  double seconds;
  long words;
};

timing
expand ()
{
  // One command, `x *`, as a host hands it over; building it and freeing
  // the result are not timed.
  tuk::pipeline_records p (std::vector<tuk::words>{ { "x", "*" } });
  auto t0 = clock_type::now ();
  if (p.run () != 0)
    {
      fprintf (stderr, "the pipeline hook failed\n");
      exit (1);
    }
  double t = seconds_since (t0);
  long words = 0;
  for (char **w = p.command (0)->arguments + 1; *w != nullptr; w++)
    words++;
  return { t, words };
}

timing
glob_alone ()
{
  auto t0 = clock_type::now ();
  glob_t g;
  memset (&g, 0, sizeof g);
  glob ("*", GLOB_TILDE | GLOB_NOCHECK, nullptr, &g);
  long words = (long)g.gl_pathc;
  globfree (&g);
  return { seconds_since (t0), words };
}

// The old growth, as it was: a new array one slot longer for every word.
struct one_slot_vector
{
  char **items;
  int count;
};

void
one_slot_add (one_slot_vector *vec, const char *str)
{
  char **items = static_cast<char **> (
      malloc (sizeof (char *) * ((size_t)vec->count + 2)));
  for (int i = 0; i < vec->count; i++)
    items[i] = vec->items[i];
  items[vec->count] = tuk::heap_string (str);
  items[vec->count + 1] = nullptr;
  free (vec->items);
  vec->items = items;
  vec->count++;
}

timing
one_slot ()
{
  auto t0 = clock_type::now ();
  one_slot_vector vec = { nullptr, 0 };
  one_slot_add (&vec, "x");
  glob_t g;
  memset (&g, 0, sizeof g);
  glob ("*", GLOB_TILDE | GLOB_NOCHECK, nullptr, &g);
  for (char **path = g.gl_pathv; *path != nullptr; path++)
    one_slot_add (&vec, *path);
  globfree (&g);
  double t = seconds_since (t0);
  long words = vec.count - 1;
  for (int i = 0; i < vec.count; i++)
    free (vec.items[i]);
  free (vec.items);
  return { t, words };
}

// bash's own `set -- *`, timed inside bash so that its start-up is not
// counted.
timing
bash ()
{
  int out[2];
  if (pipe (out) != 0)
    abort ();
  pid_t pid = fork ();
  if (pid == 0)
    {
      dup2 (out[1], 1);
      close (out[0]);
      close (out[1]);
      execlp ("bash", "bash", "--norc", "--noprofile", "-c",
              "s=$EPOCHREALTIME; set -- *; e=$EPOCHREALTIME;"
              " echo \"${s/./} ${e/./} $#\"",
              (char *)nullptr);
      _exit (127);
    }
  close (out[1]);
  char buf[256];
  ssize_t n = read (out[0], buf, sizeof buf - 1);
  close (out[0]);
  int status;
  waitpid (pid, &status, 0);
  long long start, end;
  long words;
  if (n <= 0
      || (buf[n] = '\0',
          sscanf (buf, "%lld %lld %ld", &start, &end, &words) != 3))
    {
      fprintf (stderr, "bash gave no timing\n");
      exit (1);
    }
  return { (double)(end - start) / 1e6, words };
}

struct variant
{
  const char *name;
  timing (*run) ();
  long max_files; // not run above this size
  std::vector<double> ms, ratio;
};


} // namespace

int
main (int argc, char **argv)
{
  // Sorting and matching in the C locale, as bash is run; the program never
  // calls setlocale, and bash gets LC_ALL=C.
  setenv ("LC_ALL", "C", 1);
  int rounds = 7;
  std::vector<long> sizes = { 1000, 10000, 100000, 300000 };
  for (int i = 1; i < argc; i++)
    if (strncmp (argv[i], "--rounds=", 9) == 0)
      rounds = std::max (1, atoi (argv[i] + 9));
    else if (strncmp (argv[i], "--sizes=", 8) == 0)
      {
        sizes.clear ();
        for (const char *p = argv[i] + 8; *p != '\0';)
          {
            char *end;
            sizes.push_back (strtol (p, &end, 10));
            p = *end == ',' ? end + 1 : end;
            if (sizes.back () <= 0 || (*end != ',' && *end != '\0'))
              {
                fprintf (stderr, "%s: bad --sizes\n", argv[0]);
                return 2;
              }
          }
      }
    else
      {
        fprintf (stderr, "usage: %s [--rounds=N] [--sizes=N,...]\n",
                 argv[0]);
        return 2;
      }

  printf ("%d interleaved rounds; time of one `*`, median (min–max); ratios "
          "to glob alone taken within each round\n\n",
          rounds);
  printf ("| files | glob alone | expand_glob | ÷ glob | per word | bash | ÷ "
          "glob | one-slot growth | ÷ glob |\n"
          "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  fflush (stdout);
  for (long n : sizes)
    {
      enter (n);
      // The one-slot growth is quadratic: about half a minute a run at
      // 300,000 files.
      variant variants[] = { { "glob", glob_alone, 0, {}, {} },
                             { "expand", expand, 0, {}, {} },
                             { "bash", bash, 0, {}, {} },
                             { "one-slot", one_slot, 100000, {}, {} } };
      const int count = sizeof variants / sizeof variants[0];
      int repeat = (int)std::max (1L, 100000 / n);
      for (int r = -1; r < rounds; r++) // round -1 warms up, untimed
        {
          double t[count] = {};
          for (int v = 0; v < count; v++)
            {
              variant &x = variants[(v + (r + 1)) % count];
              if (x.max_files != 0 && n > x.max_files)
                continue;
              double sum = 0;
              for (int k = 0; k < repeat; k++)
                {
                  timing got = x.run ();
                  if (got.words != n)
                    {
                      fprintf (stderr, "%s gave %ld words for %ld files\n",
                               x.name, got.words, n);
                      return 1;
                    }
                  sum += got.seconds;
                }
              t[&x - variants] = sum * 1e3 / repeat;
            }
          if (r < 0)
            continue;
          for (int v = 0; v < count; v++)
            if (t[v] != 0)
              {
                variants[v].ms.push_back (t[v]);
                variants[v].ratio.push_back (t[v] / t[0]);
              }
        }
      std::vector<double> per_word;
      for (double ms : variants[1].ms)
        per_word.push_back (ms * 1e6 / (double)n);
      printf ("| %ld | %s | %s | %s | %s | %s | %s | %s | %s |\n", n,
              cell (variants[0].ms, "%.2f", " ms").c_str (),
              cell (variants[1].ms, "%.2f", " ms").c_str (),
              cell (variants[1].ratio, "%.2f", "").c_str (),
              cell (per_word, "%.0f", " ns").c_str (),
              cell (variants[2].ms, "%.2f", " ms").c_str (),
              cell (variants[2].ratio, "%.2f", "").c_str (),
              cell (variants[3].ms, "%.2f", " ms").c_str (),
              cell (variants[3].ratio, "%.2f", "").c_str ());
      fflush (stdout);
    }
  return 0;
}
