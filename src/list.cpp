// Intrusive doubly linked lists: structure and basic operations.
//
// Every operation is a few pointer reads and writes.  The classification
// predicates look at one element's own links only; they do not follow a link
// to see whether the neighbour points back.

#include "list.h"

#include "tuk-assert.h"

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

} // extern "C"
