// Bytes become a sequence of list operations on two lists of a pool of
// keyed records; the same operations run on a model made of vectors, and
// after every operation both lists must be well formed and hold exactly
// what the model holds, in its order.
//
// Each operation is an opcode byte followed by the argument bytes it reads
// (missing bytes read as 0).  One of them breaks a contract in a child
// process (a precondition, or a comparison that is no strict weak order):
// the child must end on the object's report naming the operation, or, for
// a broken comparison, either so or with well-formed lists.  Operations that the object does not export are
// skipped, so the target also runs against an object with the basic
// operations only.
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <algorithm>
#include <vector>

#include <tuk/list.h>
#include "object.h"

namespace listfuzz
{

#define CHECK(cond)                                                           \
  do                                                                          \
    {                                                                         \
      if (!(cond))                                                            \
        {                                                                     \
          fprintf (stderr, "list_fuzz: %s:%d: broken: %s\n", __FILE__,        \
                   __LINE__, #cond);                                          \
          abort ();                                                           \
        }                                                                     \
    }                                                                         \
  while (0)

using splice_fn = void (struct list_elem *, struct list_elem *, struct list_elem *);
using reverse_fn = void (struct list *);
using sort_fn = void (struct list *, list_less_func *, void *);
using insert_ordered_fn = void (struct list *, struct list_elem *, list_less_func *, void *);
using unique_fn = void (struct list *, struct list *, list_less_func *, void *);
using extreme_fn = struct list_elem *(struct list *, list_less_func *, void *);

#include "list_basic_ops.h"

splice_fn *const list_splice = tuk::bind_optional<splice_fn> ("list_splice");
reverse_fn *const list_reverse = tuk::bind_optional<reverse_fn> ("list_reverse");
sort_fn *const list_sort = tuk::bind_optional<sort_fn> ("list_sort");
insert_ordered_fn *const list_insert_ordered
    = tuk::bind_optional<insert_ordered_fn> ("list_insert_ordered");
unique_fn *const list_unique = tuk::bind_optional<unique_fn> ("list_unique");
extreme_fn *const list_max = tuk::bind_optional<extreme_fn> ("list_max");
extreme_fn *const list_min = tuk::bind_optional<extreme_fn> ("list_min");

constexpr int pool_size = 48;

struct node
{
  int key;
  struct list_elem link;
};

node pool[pool_size];
// Where each node is: -1 free, otherwise the list it is in.
int where[pool_size];
struct list lists[2];
std::vector<int> model[2];

int aux_token;
size_t less_calls;

int
id_of (const struct list_elem *e)
{
  const node *n = list_record_of (e, const node, link);
  CHECK (n >= pool && n < pool + pool_size);
  return (int)(n - pool);
}

bool
less (const struct list_elem *a, const struct list_elem *b, void *aux)
{
  CHECK (aux == &aux_token);
  less_calls++;
  return pool[id_of (a)].key < pool[id_of (b)].key;
}

bool
model_less (int a, int b)
{
  return pool[a].key < pool[b].key;
}

struct reader
{
  const uint8_t *data;
  size_t size, at = 0;
  bool more () const { return at < size; }
  unsigned byte () { return at < size ? data[at++] : 0; }
};

// Checks both lists link by link against the model, forward and back.
void
check_lists ()
{
  for (int l = 0; l < 2; l++)
    {
      struct list *L = &lists[l];
      const std::vector<int> &m = model[l];
      CHECK (L->head.prev == nullptr && L->tail.next == nullptr);
      struct list_elem *prev = &L->head;
      struct list_elem *e = list_begin (L);
      for (int id : m)
        {
          CHECK (e == &pool[id].link);
          CHECK (e->prev == prev);
          prev = e;
          e = list_next (e);
        }
      CHECK (e == list_end (L) && e->prev == prev);
      e = list_rbegin (L);
      for (size_t i = m.size (); i-- > 0;)
        {
          CHECK (e == &pool[m[i]].link);
          e = list_prev (e);
        }
      CHECK (e == list_rend (L));
      CHECK (list_size (L) == m.size ());
      CHECK (list_empty (L) == m.empty ());
    }
}

// The element at index I of list L; the tail sentinel at its size.
struct list_elem *
at (int l, size_t i)
{
  return i < model[l].size () ? &pool[model[l][i]].link : list_tail (&lists[l]);
}

int
free_node (unsigned pick)
{
  for (int k = 0; k < pool_size; k++)
    {
      int id = (int)((pick + (unsigned)k) % pool_size);
      if (where[id] < 0)
        return id;
    }
  return -1;
}

// A comparison that is no order at all: the bytes of SALT decide.
bool
broken_less (const struct list_elem *a, const struct list_elem *b, void *aux)
{
  unsigned salt = *static_cast<unsigned *> (aux);
  unsigned x = (unsigned)id_of (a) * 2654435761u ^ (unsigned)id_of (b) * 40503u;
  return ((x ^ salt) >> 3) & 1;
}

// Runs the broken call KIND on list L in a child and checks how it ends.
void
break_contract (unsigned kind, unsigned salt, int l)
{
  int err[2];
  CHECK (pipe (err) == 0);
  fflush (stderr);
  pid_t pid = fork ();
  CHECK (pid >= 0);
  const char *function = nullptr;
  switch (kind)
    {
    case 0: function = "list_front"; break;
    case 1: function = "list_remove"; break;
    case 2: function = "list_next"; break;
    case 3: function = "list_insert"; break;
    case 4: function = "list_sort"; break;
    default: function = "list_insert_ordered"; break;
    }
  if (pid == 0)
    {
      close (err[0]);
      dup2 (err[1], 2);
      // The report's abort is the expected end here, not a crash for
      // libFuzzer's handler to save.
      signal (SIGABRT, SIG_DFL);
      signal (SIGALRM, SIG_DFL);
      alarm (10); // a broken comparison must not make anything go round forever
      struct list *L = &lists[l];
      struct list empty;
      list_init (&empty);
      switch (kind)
        {
        case 0: list_front (&empty); break;
        case 1: list_remove (list_head (L)); break;
        case 2: list_next (list_tail (L)); break;
        case 3:
          {
            struct node spare{ 0, {} };
            list_insert (list_head (L), &spare.link);
            break;
          }

        case 4:
          if (!list_sort)
            _exit (0);
          list_sort (L, broken_less, &salt);
          break;
        default:
          {
            // A record of the pool in no list, which the comparison knows.
            int spare = -1;
            for (int id = 0; id < pool_size && spare < 0; id++)
              if (where[id] < 0)
                spare = id;
            if (!list_insert_ordered || spare < 0)
              _exit (0);
            list_insert_ordered (L, &pool[spare].link, broken_less, &salt);
            list_remove (&pool[spare].link);
            break;
          }
        }
      // Only a broken comparison may end well, and only with lists that
      // are lists still, holding what they held.
      if (kind < 4)
        _exit (3);
      size_t n = 0;
      for (struct list_elem *e = list_begin (L); e != list_end (L); e = list_next (e))
        if (++n > (size_t)pool_size)
          _exit (4);
      _exit (n == model[l].size () ? 0 : 5);
    }
  close (err[1]);
  std::string report;
  char block[512];
  for (ssize_t n; (n = read (err[0], block, sizeof block)) != 0;)
    if (n > 0)
      report.append (block, (size_t)n);
    else
      CHECK (errno == EINTR);
  close (err[0]);
  int status = 0;
  while (waitpid (pid, &status, 0) < 0)
    CHECK (errno == EINTR);
  bool reported = WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT
                  && report.find ("Assertion `") != std::string::npos
                  && report.find (function) != std::string::npos;
  bool ended_well = kind >= 4 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
  if (!reported && !ended_well)
    fprintf (stderr, "list_fuzz: contract %u broken, status %#x: %s\n", kind,
             status, report.c_str ());
  CHECK (reported || ended_well);
}

void
run (const uint8_t *data, size_t size)
{
  for (int l = 0; l < 2; l++)
    {
      list_init (&lists[l]);
      model[l].clear ();
    }
  for (int id = 0; id < pool_size; id++)
    where[id] = -1;

  reader in{ data, size };
  // A child costs more than the rest of a run: one broken contract a run.
  bool broke = false;
  while (in.more ())
    {
      unsigned op = in.byte () % 16;
      int l = (int)(in.byte () & 1);
      std::vector<int> &m = model[l];
      struct list *L = &lists[l];
      switch (op)
        {
        case 0: // push front, push back, insert anywhere
        case 1:
        case 2:
          {
            unsigned pick = in.byte (), key = in.byte () % 8, pos = in.byte ();
            int id = free_node (pick);
            if (id < 0)
              break;
            pool[id].key = (int)key;
            memset (&pool[id].link, 0xEE, sizeof pool[id].link);
            size_t i = op == 0 ? 0 : op == 1 ? m.size () : pos % (m.size () + 1);
            if (op == 0)
              list_push_front (L, &pool[id].link);
            else if (op == 1)
              list_push_back (L, &pool[id].link);
            else
              list_insert (at (l, i), &pool[id].link);
            m.insert (m.begin () + (long)i, id);
            where[id] = l;
            break;
          }
        case 3: // remove; the result is the next cursor
          {
            if (m.empty ())
              break;
            size_t i = in.byte () % m.size ();
            struct list_elem *next = at (l, i + 1);
            CHECK (list_remove (at (l, i)) == next);
            where[m[i]] = -1;
            m.erase (m.begin () + (long)i);
            break;
          }
        case 4: // pops, front and back
          {
            if (m.empty ())
              break;
            bool front = in.byte () & 1;
            struct list_elem *want = front ? list_front (L) : list_back (L);
            CHECK (want == &pool[front ? m.front () : m.back ()].link);
            CHECK ((front ? list_pop_front (L) : list_pop_back (L)) == want);
            where[id_of (want)] = -1;
            m.erase (front ? m.begin () : m.end () - 1);
            break;
          }
        case 5: // init on a list that may hold elements: they are dropped
          list_init (L);
          for (int id : m)
            where[id] = -1;
          m.clear ();
          break;
        case 6: // splice [first, last) of one list before an element of either
          {
            if (!list_splice)
              break;
            int src = (int)(in.byte () & 1);
            std::vector<int> &s = model[src];
            size_t a = in.byte () % (s.size () + 1), b = in.byte () % (s.size () + 1);
            if (a > b)
              std::swap (a, b);
            size_t bi = in.byte () % (m.size () + 1);
            // before may not lie inside the range, though it may be last.
            if (src == l && bi >= a && bi < b)
              break;
            list_splice (at (l, bi), at (src, a), at (src, b));
            std::vector<int> moved (s.begin () + (long)a, s.begin () + (long)b);
            int before_id = bi < m.size () ? m[bi] : -1;
            s.erase (s.begin () + (long)a, s.begin () + (long)b);
            auto pos = before_id < 0 ? m.end () : std::find (m.begin (), m.end (), before_id);
            m.insert (pos, moved.begin (), moved.end ());
            for (int id : moved)
              where[id] = l;
            break;
          }
        case 7:
          if (!list_reverse)
            break;
          list_reverse (L);
          std::reverse (m.begin (), m.end ());
          break;
        case 8:
          {
            if (!list_sort)
              break;
            bool sorted = std::is_sorted (m.begin (), m.end (), model_less);
            less_calls = 0;
            list_sort (L, less, &aux_token);
            std::stable_sort (m.begin (), m.end (), model_less);
            size_t n = m.size ();
            if (sorted)
              CHECK (less_calls == (n > 0 ? 2 * (n - 1) : 0));
            break;
          }
        case 9:
          {
            if (!list_insert_ordered)
              break;
            unsigned pick = in.byte (), key = in.byte () % 8;
            int id = free_node (pick);
            if (id < 0)
              break;
            pool[id].key = (int)key;
            memset (&pool[id].link, 0xEE, sizeof pool[id].link);
            less_calls = 0;
            list_insert_ordered (L, &pool[id].link, less, &aux_token);
            CHECK (less_calls <= m.size ());
            auto pos = std::find_if (m.begin (), m.end (),
                                     [id] (int e) { return model_less (id, e); });
            m.insert (pos, id);
            where[id] = l;
            break;
          }
        case 10: // unique, the duplicates to the other list or dropped
          {
            if (!list_unique)
              break;
            bool collect = in.byte () & 1;
            std::vector<int> &d = model[1 - l];
            size_t n = m.size ();
            less_calls = 0;
            list_unique (L, collect ? &lists[1 - l] : nullptr, less, &aux_token);
            if (n > 0)
              CHECK (less_calls >= n - 1 && less_calls <= 2 * (n - 1));
            else
              CHECK (less_calls == 0);
            std::vector<int> kept;
            for (int id : m)
              if (!kept.empty () && !model_less (kept.back (), id)
                  && !model_less (id, kept.back ()))
                {
                  if (collect)
                    {
                      d.push_back (id);
                      where[id] = 1 - l;
                    }
                  else
                    where[id] = -1;
                }
              else
                kept.push_back (id);
            m = kept;
            break;
          }
        case 11: // max and min: the first extreme, the tail when empty
        case 12:
          {
            extreme_fn *f = op == 11 ? list_max : list_min;
            if (!f)
              break;
            less_calls = 0;
            struct list_elem *got = f (L, less, &aux_token);
            if (m.empty ())
              {
                CHECK (got == list_end (L) && less_calls == 0);
                break;
              }
            CHECK (less_calls == m.size () - 1);
            auto want = op == 11 ? std::max_element (m.begin (), m.end (), model_less)
                                 : std::min_element (m.begin (), m.end (), model_less);
            // std::max_element gives the first largest only with <; ask for it.
            if (op == 11)
              want = std::find_if (m.begin (), m.end (), [&] (int e) {
                return !model_less (e, *want) && !model_less (*want, e);
              });
            CHECK (got == &pool[*want].link);
            break;
          }
        case 13: // the sentinels as positions
          CHECK (list_next (list_head (L)) == at (l, 0));
          CHECK (list_prev (list_tail (L)) == (m.empty () ? list_head (L) : at (l, m.size () - 1)));
          break;
        case 15: // a contract broken, in a child; nothing here changes
          {
            unsigned kind = in.byte () % 6;
            unsigned salt = in.byte ();
            if (!broke)
              break_contract (kind, salt, l);
            broke = true;
            break;
          }
        case 14: // a forward walk that removes every element of one key
          {
            int key = (int)(in.byte () % 8);
            for (struct list_elem *e = list_begin (L); e != list_end (L);)
              if (pool[id_of (e)].key == key)
                {
                  where[id_of (e)] = -1;
                  e = list_remove (e);
                }
              else
                e = list_next (e);
            m.erase (std::remove_if (m.begin (), m.end (),
                                     [key] (int id) { return pool[id].key == key; }),
                     m.end ());
            break;
          }
        }
      check_lists ();
      for (int id = 0; id < pool_size; id++)
        if (where[id] >= 0)
          CHECK (std::count (model[where[id]].begin (), model[where[id]].end (), id) == 1);
    }
  }

} // namespace listfuzz

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  listfuzz::run (data, size);
  return 0;
}
