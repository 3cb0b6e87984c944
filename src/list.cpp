// Intrusive doubly linked lists: structure, basic and ordered operations.
//
// Every basic operation is a few pointer reads and writes.  The
// classification predicates look at one element's own links only; they do
// not follow a link to see whether the neighbour points back.
//
// The ordered operations call the exported basic ones (list_next,
// list_prev, list_splice, ...) so that every step keeps its assertion.  The
// object is built so that those calls bind here and can be inlined; in the
// sort they would otherwise cost more than the comparisons.

#include <tuk/list.h>

#include "tuk-assert.h"

#include <stdint.h>

static inline bool
is_head (struct list_elem *elem)
{
  return elem != nullptr && elem->prev == nullptr && elem->next != nullptr;
}

static inline bool
is_interior (struct list_elem *elem)
{
  return elem != nullptr && elem->prev != nullptr && elem->next != nullptr;
}

static inline bool
is_tail (struct list_elem *elem)
{
  return elem != nullptr && elem->prev != nullptr && elem->next == nullptr;
}

extern "C" {

void
list_init (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  list->head.prev = nullptr;
  list->head.next = &list->tail;
  list->tail.prev = &list->head;
  list->tail.next = nullptr;
}

struct list_elem *
list_begin (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return list->head.next;
}

struct list_elem *
list_next (struct list_elem *elem)
{
  TUK_ASSERT (is_head (elem) || is_interior (elem));
  return elem->next;
}

struct list_elem *
list_end (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return &list->tail;
}

struct list_elem *
list_rbegin (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return list->tail.prev;
}

struct list_elem *
list_prev (struct list_elem *elem)
{
  TUK_ASSERT (is_interior (elem) || is_tail (elem));
  return elem->prev;
}

struct list_elem *
list_rend (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return &list->head;
}

struct list_elem *
list_head (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return &list->head;
}

struct list_elem *
list_tail (struct list *list)
{
  TUK_ASSERT (list != ((void *)0));
  return &list->tail;
}

void
list_insert (struct list_elem *before, struct list_elem *elem)
{
  TUK_ASSERT (is_interior (before) || is_tail (before));
  TUK_ASSERT (elem != ((void *)0));
  elem->prev = before->prev;
  elem->next = before;
  // before->prev still names the old predecessor here; it is replaced last.
  before->prev->next = elem;
  before->prev = elem;
}

void
list_push_front (struct list *list, struct list_elem *elem)
{
  list_insert (list_begin (list), elem);
}

void
list_push_back (struct list *list, struct list_elem *elem)
{
  list_insert (list_end (list), elem);
}

struct list_elem *
list_remove (struct list_elem *elem)
{
  TUK_ASSERT (is_interior (elem));
  elem->prev->next = elem->next;
  elem->next->prev = elem->prev;
  // elem keeps its old links: they are how the caller's walk goes on.
  return elem->next;
}

struct list_elem *
list_pop_front (struct list *list)
{
  struct list_elem *front = list_front (list);
  list_remove (front);
  return front;
}

struct list_elem *
list_pop_back (struct list *list)
{
  struct list_elem *back = list_back (list);
  list_remove (back);
  return back;
}

struct list_elem *
list_front (struct list *list)
{
  TUK_ASSERT (!list_empty (list));
  return list->head.next;
}

struct list_elem *
list_back (struct list *list)
{
  TUK_ASSERT (!list_empty (list));
  return list->tail.prev;
}

size_t
list_size (struct list *list)
{
  size_t count = 0;
  for (struct list_elem *e = list_begin (list); e != list_end (list);
       e = list_next (e))
    count++;
  return count;
}

bool
list_empty (struct list *list)
{
  struct list_elem *begin = list_begin (list);
  return begin == list_end (list);
}

void
list_splice (struct list_elem *before, struct list_elem *first,
             struct list_elem *last)
{
  TUK_ASSERT (is_interior (before) || is_tail (before));
  if (first == last)
    return;
  last = list_prev (last);
  TUK_ASSERT (is_interior (first));
  TUK_ASSERT (is_interior (last));

  // Cut the range out first, then read before's neighbour: when before is
  // the element right behind the range, its prev has by then been pointed
  // back at the range's old predecessor and the range goes back where it
  // was.
  first->prev->next = last->next;
  last->next->prev = first->prev;
  first->prev = before->prev;
  last->next = before;
  before->prev->next = first;
  before->prev = last;
}

static inline void
swap (struct list_elem **a, struct list_elem **b)
{
  struct list_elem *t = *a;
  *a = *b;
  *b = t;
}

void
list_reverse (struct list *list)
{
  if (list_empty (list))
    return;
  // After the swap an element's prev names its former successor.
  for (struct list_elem *e = list_begin (list); e != list_end (list);
       e = e->prev)
    swap (&e->prev, &e->next);
  swap (&list->head.next, &list->tail.prev);
  // The old end elements still point out at the sentinels they used to face.
  swap (&list->head.next->prev, &list->tail.prev->next);
}

// Whether no element of [a, b) other than a is less than its predecessor.
static bool
is_sorted (struct list_elem *a, struct list_elem *b, list_less_func *less,
           void *aux)
{
  if (a == b)
    return true;
  for (;;)
    {
      a = list_next (a);
      if (a == b)
        return true;
      if (less (a, list_prev (a), aux))
        return false;
    }
}

// The end of the run that starts at a within the non-empty range [a, b):
// the first element behind a that is less than its predecessor, or b.
static struct list_elem *
find_end_of_run (struct list_elem *a, struct list_elem *b,
                 list_less_func *less, void *aux)
{
  TUK_ASSERT (a != ((void *)0));
  TUK_ASSERT (b != ((void *)0));
  TUK_ASSERT (less != ((void *)0));
  TUK_ASSERT (a != b);
  do
    a = list_next (a);
  while (a != b && !less (a, list_prev (a), aux));
  return a;
}

// Merges the sorted neighbouring runs [a0, a1b0) and [a1b0, b1).  Only
// elements of the second run move, each to just in front of the element of
// the first run that it is less than; so an element never passes one equal
// to it, which is what keeps the sort stable.
static void
inplace_merge (struct list_elem *a0, struct list_elem *a1b0,
               struct list_elem *b1, list_less_func *less, void *aux)
{
  TUK_ASSERT (a0 != ((void *)0));
  TUK_ASSERT (a1b0 != ((void *)0));
  TUK_ASSERT (b1 != ((void *)0));
  TUK_ASSERT (less != ((void *)0));
  // find_end_of_run has just said so; asking again catches a less that
  // changes its answers before any link is rewritten.
  TUK_ASSERT (is_sorted (a0, a1b0, less, aux));
  TUK_ASSERT (is_sorted (a1b0, b1, less, aux));

  while (a0 != a1b0 && a1b0 != b1)
    {
      // Only one of the two runs advances, but which is not known until
      // less answers; in a long list each step would otherwise wait for
      // memory, one run at a time.  A hint only: nothing is followed.
      __builtin_prefetch (a0->next);
      __builtin_prefetch (a1b0->next);
      if (!less (a1b0, a0, aux))
        a0 = list_next (a0);
      else
        {
          a1b0 = list_next (a1b0);
          list_splice (a0, list_prev (a1b0), a1b0);
        }
    }
}

// flatten: the helpers and the steps they take through list_next,
// list_prev and list_splice are inlined into the sort, assertions and all.
__attribute__ ((flatten)) void
list_sort (struct list *list, list_less_func *less, void *aux)
{
  TUK_ASSERT (list != ((void *)0));
  TUK_ASSERT (less != ((void *)0));

  // A strict weak order never needs more passes than ceil(log2 R) for R
  // runs, but a less that is true for equal elements splits and swaps
  // equal neighbours on every pass, and one that is always true does the
  // same to everything: the run count then never falls to 1.  So once the
  // first pass has counted what it left behind (c runs, at most
  // ceil(log2 c) more passes for a strict weak order), one pass more than
  // that is allowed and then the final check below decides.  For a strict
  // weak order the limit is never reached and changes nothing.
  size_t passes_left = SIZE_MAX; // not yet known before the first pass
  size_t output_run_cnt;
  for (;;)
    {
      output_run_cnt = 0;
      struct list_elem *a0 = list_begin (list);
      while (a0 != list_end (list))
        {
          output_run_cnt++;
          struct list_elem *a1b0
              = find_end_of_run (a0, list_end (list), less, aux);
          if (a1b0 == list_end (list))
            break; // a lone last run stays where it is
          struct list_elem *b1
              = find_end_of_run (a1b0, list_end (list), less, aux);
          inplace_merge (a0, a1b0, b1, less, aux);
          a0 = b1;
        }
      if (!(output_run_cnt > 1))
        break;
      if (passes_left == SIZE_MAX)
        {
          passes_left = 1; // the margin
          for (size_t r = output_run_cnt - 1; r != 0; r >>= 1)
            passes_left++;
        }
      if (passes_left == 0)
        break;
      passes_left--;
    }

  TUK_ASSERT (is_sorted (list_begin (list), list_end (list), less, aux));
}

void
list_insert_ordered (struct list *list, struct list_elem *elem,
                     list_less_func *less, void *aux)
{
  TUK_ASSERT (list != ((void *)0));
  TUK_ASSERT (elem != ((void *)0));
  TUK_ASSERT (less != ((void *)0));
  struct list_elem *e = list_begin (list);
  while (e != list_end (list) && !less (elem, e, aux))
    e = list_next (e);
  list_insert (e, elem);
}

void
list_unique (struct list *list, struct list *duplicates, list_less_func *less,
             void *aux)
{
  TUK_ASSERT (list != ((void *)0));
  TUK_ASSERT (less != ((void *)0));
  if (list_empty (list))
    return;
  struct list_elem *elem = list_begin (list);
  for (;;)
    {
      struct list_elem *next = list_next (elem);
      if (next == list_end (list))
        break;
      if (!less (elem, next, aux) && !less (next, elem, aux))
        {
          // elem stays the one the next element is compared with.
          list_remove (next);
          if (duplicates != nullptr)
            list_push_back (duplicates, next);
        }
      else
        elem = next;
    }
}

struct list_elem *
list_max (struct list *list, list_less_func *less, void *aux)
{
  struct list_elem *max = list_begin (list);
  if (max == list_end (list))
    return max;
  for (struct list_elem *e = list_next (max); e != list_end (list);
       e = list_next (e))
    if (less (max, e, aux))
      max = e;
  return max;
}

struct list_elem *
list_min (struct list *list, list_less_func *less, void *aux)
{
  struct list_elem *min = list_begin (list);
  if (min == list_end (list))
    return min;
  for (struct list_elem *e = list_next (min); e != list_end (list);
       e = list_next (e))
    if (less (e, min, aux))
      min = e;
  return min;
}

} // extern "C"
