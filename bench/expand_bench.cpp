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
// Every case reports per_word, the time per resulting word in seconds.  The
// directories are made once under TUK_BENCH_DIR (default: a fresh directory
// in /tmp) and removed at the end unless TUK_BENCH_DIR was given.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include <tuk/tuk-plugin.h>

namespace
{

std::string root;
bool remove_root;

int
remove_entry (const char *path, const struct stat *, int, struct FTW *)
{
  return remove (path);
}

void
cleanup ()
{
  if (remove_root && !root.empty ())
    nftw (root.c_str (), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
}

// The directory of N files, made on first use; the process works in it.
void
enter (long n)
{
  if (root.empty ())
    {
      const char *given = getenv ("TUK_BENCH_DIR");
      if (given != nullptr && *given != '\0')
        {
          root = given;
          mkdir (root.c_str (), 0755);
        }
      else
        {
          char tmpl[] = "/tmp/tuk-bench-XXXXXX";
          if (mkdtemp (tmpl) == nullptr)
            abort ();
          root = tmpl;
          remove_root = true;
        }
      atexit (cleanup);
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

module_descriptor *
module ()
{
  static module_descriptor *m = [] {
    const char *path = getenv ("TUK_OBJECT");
    void *h = dlopen (path && *path ? path : TUK_OBJECT_PATH, RTLD_NOW);
    if (h == nullptr)
      {
        fprintf (stderr, "%s\n", dlerror ());
        abort ();
      }
    return static_cast<module_descriptor *> (dlsym (h, "tuk_module"));
  }();
  return m;
}

char *
heap_copy (const char *s)
{
  char *p = static_cast<char *> (malloc (strlen (s) + 1));
  strcpy (p, s);
  return p;
}

void
report (benchmark::State &state, long words)
{
  state.counters["per_word"] = benchmark::Counter (
      (double)words * (double)state.iterations (),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void
Expand (benchmark::State &state)
{
  enter (state.range (0));
  long words = 0;
  for (auto _ : state)
    {
      state.PauseTiming ();
      // One command, `x *`, as a host hands it over.
      pipeline_record p;
      command_record c;
      p.commands.head.prev = nullptr;
      p.commands.head.next = &c.link;
      p.commands.tail.prev = &c.link;
      p.commands.tail.next = nullptr;
      c.link.prev = &p.commands.head;
      c.link.next = &p.commands.tail;
      p.input_path = p.output_path = nullptr;
      c.arguments = static_cast<char **> (malloc (3 * sizeof (char *)));
      c.arguments[0] = heap_copy ("x");
      c.arguments[1] = heap_copy ("*");
      c.arguments[2] = nullptr;
      state.ResumeTiming ();

      module ()->pipeline_hook (&p);

      state.PauseTiming ();
      words = 0;
      for (char **w = c.arguments + 1; *w != nullptr; w++, words++)
        free (*w);
      free (c.arguments[0]);
      free (c.arguments);
      state.ResumeTiming ();
    }
  if (words != state.range (0))
    state.SkipWithError ("the hook did not give one word per file");
  report (state, words);
}

void
Glob (benchmark::State &state)
{
  enter (state.range (0));
  long words = 0;
  for (auto _ : state)
    {
      glob_t g;
      memset (&g, 0, sizeof g);
      glob ("*", GLOB_TILDE | GLOB_NOCHECK, nullptr, &g);
      words = (long)g.gl_pathc;
      globfree (&g);
    }
  report (state, words);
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
  char **items = static_cast<char **> (malloc (sizeof (char *) * ((size_t)vec->count + 2)));
  for (int i = 0; i < vec->count; i++)
    items[i] = vec->items[i];
  items[vec->count] = heap_copy (str);
  items[vec->count + 1] = nullptr;
  free (vec->items);
  vec->items = items;
  vec->count++;
}

void
OneSlot (benchmark::State &state)
{
  enter (state.range (0));
  long words = 0;
  for (auto _ : state)
    {
      one_slot_vector vec = { nullptr, 0 };
      one_slot_add (&vec, "x");
      glob_t g;
      memset (&g, 0, sizeof g);
      glob ("*", GLOB_TILDE | GLOB_NOCHECK, nullptr, &g);
      for (char **path = g.gl_pathv; *path != nullptr; path++)
        one_slot_add (&vec, *path);
      globfree (&g);
      state.PauseTiming ();
      words = vec.count - 1;
      for (int i = 0; i < vec.count; i++)
        free (vec.items[i]);
      free (vec.items);
      state.ResumeTiming ();
    }
  report (state, words);
}

void
Bash (benchmark::State &state)
{
  enter (state.range (0));
  long words = 0;
  for (auto _ : state)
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
      if (n <= 0 || (buf[n] = '\0', sscanf (buf, "%lld %lld %ld", &start, &end, &words) != 3))
        {
          state.SkipWithError ("bash gave no timing");
          return;
        }
      state.SetIterationTime ((double)(end - start) / 1e6);
    }
  report (state, words);
}

} // namespace

// Runs of at least half a second, and never fewer than three at the
// largest sizes, where one run takes long.
BENCHMARK (Glob)->RangeMultiplier (10)->Arg (1000)->Arg (10000)->Arg (100000)->Arg (300000)
    ->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (Expand)->Arg (1000)->Arg (10000)->Arg (100000)->Arg (300000)
    ->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (Bash)->Arg (1000)->Arg (10000)->Arg (100000)->Arg (300000)
    ->Unit (benchmark::kMillisecond)->UseManualTime ()->MinTime (0.5);
// 300,000 files would take about half a minute per run.
BENCHMARK (OneSlot)->Arg (1000)->Arg (10000)->Arg (100000)
    ->Unit (benchmark::kMillisecond)->MinTime (0.5);

int
main (int argc, char **argv)
{
  // Sorting and matching in the C locale, as bash is run; the program never
  // calls setlocale, and bash gets LC_ALL=C.
  setenv ("LC_ALL", "C", 1);
  benchmark::Initialize (&argc, argv);
  if (benchmark::ReportUnrecognizedArguments (argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks ();
  benchmark::Shutdown ();
  return 0;
}
