// The basic list operations, called in the built object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"
#include <tuk/list.h>
#include "list_items.h"
#include "object.h"

namespace listbasic
{

#include "list_basic_ops.h"

using namespace listtest;

// Labels in forward order, the list checked link by link both ways
// (contents); the object's own forward walk must meet the same elements.
std::string
walk (struct list *l)
{
  // contents reads the links from memory and fails the test on a bad one, so the loop below
  // compares the object's walk with a sequence obtained without it.
  std::vector<item *> items = contents (l);
  size_t i = 0;
  // The bound lets the walk go one step past the known items. With one item, a list_next that
  // missed the tail is compared with nullptr at i = 1, fails, and stops at i = 2 instead of
  // running on or indexing past the vector.
  for (struct list_elem *e = list_begin (l); e != list_end (l) && i <= items.size ();
       e = list_next (e), i++)
    EXPECT_EQ (e, i < items.size () ? &items[i]->elem : nullptr) << "at " << i;
  EXPECT_EQ (i, items.size ());
  // labels goes through contents again, so links disturbed by the walk itself would show here too.
  return labels (l, "");
}

// Walks with the object's backward functions alone and checks no links, so the tests call it after
// walk has verified the list. The loop must stop at list_rend before item_of, because the head
// sentinel is not inside an item.
std::string
walk_back (struct list *l)
{
  std::string s;
  for (struct list_elem *e = list_rbegin (l); e != list_rend (l);
       e = list_prev (e))
    s += item_of (e)->label;
  return s;
}

// Reads the four sentinel links directly, so the result does not depend on list_begin or the other
// accessors. The tests also use it after removing the last element: an emptied list must equal a
// freshly initialised one.
void
expect_as_initialised (struct list *l)
{
  EXPECT_EQ (l->head.prev, nullptr);
  EXPECT_EQ (l->head.next, &l->tail);
  EXPECT_EQ (l->tail.prev, &l->head);
  EXPECT_EQ (l->tail.next, nullptr);
}

// With no elements the forward walk starts at the tail and the backward walk at the head, which
// are also their end positions, so both loops run zero times.
TEST (ListBasic, EmptyListSentinels)
{
  struct list l;
  list_init (&l);
  expect_as_initialised (&l);
  EXPECT_EQ (list_begin (&l), &l.tail);
  EXPECT_EQ (list_end (&l), &l.tail);
  EXPECT_EQ (list_tail (&l), &l.tail);
  EXPECT_EQ (list_rbegin (&l), &l.head);
  EXPECT_EQ (list_rend (&l), &l.head);
  // The head sentinel must sit at the very start of struct list, so its address and the list's are
  // the same.
  EXPECT_EQ (list_head (&l), (struct list_elem *)&l);
  // Stepping inwards from a sentinel is allowed; stepping outwards (next of tail, prev of head)
  // must abort, as the table further down expects.
  EXPECT_EQ (list_next (list_head (&l)), list_tail (&l));
  EXPECT_EQ (list_prev (list_tail (&l)), list_head (&l));
  EXPECT_EQ (list_size (&l), 0u);
  EXPECT_TRUE (list_empty (&l));
}

TEST (ListBasic, OneElement)
{
  struct list l;
  item x;
  x.label = "x";
  list_init (&l);
  list_push_back (&l, &x.elem);
  EXPECT_EQ (list_begin (&l), &x.elem);
  EXPECT_EQ (list_rbegin (&l), &x.elem);
  EXPECT_EQ (list_front (&l), &x.elem);
  EXPECT_EQ (list_back (&l), &x.elem);
  // The only element has a sentinel on either side, so its neighbours are the tail and the head.
  EXPECT_EQ (list_next (&x.elem), &l.tail);
  EXPECT_EQ (list_prev (&x.elem), &l.head);
  EXPECT_FALSE (list_empty (&l));
  EXPECT_EQ (list_size (&l), 1u);

  // Removal returns the successor, which for the last remaining element is the tail sentinel and
  // not null.
  EXPECT_EQ (list_remove (&x.elem), &l.tail);
  expect_as_initialised (&l);
  // The removed element still names its former neighbours.
  EXPECT_EQ (x.elem.prev, &l.head);
  EXPECT_EQ (x.elem.next, &l.tail);
}

// Pushing a and b at the back gives "ab", then c at the front gives "cab". The pops must return
// the very elements pushed, c from the front and b from the back, leaving "a".
TEST (ListBasic, PushPopBothEnds)
{
  struct list l;
  item a, b, c;
  a.label = "a", b.label = "b", c.label = "c";
  list_init (&l);
  list_push_back (&l, &a.elem);
  list_push_back (&l, &b.elem);
  list_push_front (&l, &c.elem);
  EXPECT_EQ (walk (&l), "cab");
  EXPECT_EQ (walk_back (&l), "bac");
  EXPECT_EQ (list_size (&l), 3u);
  EXPECT_EQ (list_pop_front (&l), &c.elem);
  EXPECT_EQ (list_pop_back (&l), &b.elem);
  EXPECT_EQ (walk (&l), "a");
}

// list_insert links the new element in front of the given position, so the tail serves as the
// append position. The list grows as "1", "01", "013", "0123".
TEST (ListBasic, InsertAtPositions)
{
  struct list l;
  item it[4];
  for (int i = 0; i < 4; i++)
    it[i].label = std::string (1, (char)('0' + i));
  list_init (&l);
  list_insert (list_end (&l), &it[1].elem);   // appends to an empty list
  list_insert (list_begin (&l), &it[0].elem); // prepends
  list_insert (list_tail (&l), &it[3].elem);  // appends
  list_insert (&it[3].elem, &it[2].elem);     // in the middle
  EXPECT_EQ (walk (&l), "0123");
  EXPECT_EQ (walk_back (&l), "3210");
  // The result of list_remove is the successor, a pop returns the element.
  EXPECT_EQ (list_remove (&it[1].elem), &it[2].elem);
  // With 1 gone the list is 0 2 3, so the pop takes 0 and leaves "23".
  EXPECT_EQ (list_pop_front (&l), &it[0].elem);
  EXPECT_EQ (walk (&l), "23");
  // A removed element may go back in, into the same list or another.
  list_push_front (&l, &it[1].elem);
  EXPECT_EQ (walk (&l), "123");
}

TEST (ListBasic, RemovalDuringForwardWalk)
{
  struct list l;
  item it[6];
  list_init (&l);
  for (int i = 0; i < 6; i++)
    {
      it[i].label = std::string (1, (char)('a' + i));
      list_push_back (&l, &it[i].elem);
    }
  // Every second element first, then the rest: each visited once.
  std::string visited;
  int i = 0;
  // The body itself advances e: list_remove yields the successor, so the walk goes on without
  // reading the removed element's links. The comma operator saves the label before the removal.
  // Here i counts visits rather than places in the shrinking list, so the odd visits 1, 3 and 5
  // take b, d and f.
  for (struct list_elem *e = list_begin (&l); e != list_end (&l); i++)
    e = (i % 2 == 1) ? (visited += item_of (e)->label, list_remove (e))
                     : list_next (e);
  EXPECT_EQ (visited, "bdf");
  EXPECT_EQ (walk (&l), "ace");

  visited.clear ();
  // There is no step expression because each removal already supplies the next element; removing
  // the last one returns the tail and ends the loop.
  for (struct list_elem *e = list_begin (&l); e != list_end (&l);)
    {
      visited += item_of (e)->label;
      e = list_remove (e);
    }
  EXPECT_EQ (visited, "ace");
  expect_as_initialised (&l);
}

TEST (ListBasic, InitOnNonEmptyListLeavesElementsAlone)
{
  struct list l;
  item a, b;
  list_init (&l);
  list_push_back (&l, &a.elem);
  list_push_back (&l, &b.elem);
  // Copies by value, taken before the second list_init, so that a later change to the elements'
  // links cannot alter what they are compared with.
  struct list_elem a_links = a.elem, b_links = b.elem;
  list_init (&l);
  // Only the sentinels are reset: the list is empty, yet a still points at its head and at b, and
  // b at its tail.
  expect_as_initialised (&l);
  EXPECT_TRUE (list_empty (&l));
  EXPECT_EQ (a.elem.prev, a_links.prev);
  EXPECT_EQ (a.elem.next, a_links.next);
  EXPECT_EQ (b.elem.prev, b_links.prev);
  EXPECT_EQ (b.elem.next, b_links.next);
}

// An insertion overwrites both links of the new element, so their old values do not matter. The
// same element used as the position is refused, which the case "insert before doubly null" covers.
TEST (ListBasic, DoublyNullElementIsAcceptedOnlyAsNewElement)
{
  struct list l;
  item x, y;
  list_init (&l);
  list_push_back (&l, &x.elem);
  y.elem.prev = y.elem.next = nullptr;
  list_insert (&x.elem, &y.elem); // need not be initialised
  EXPECT_EQ (list_begin (&l), &y.elem);
  EXPECT_EQ (list_size (&l), 2u);
}

// ---- Diagnostics ---------------------------------------------------------

struct list_elem doubly_null = { nullptr, nullptr };

// The list is static so that the returned pointer outlives the call. It is initialised anew on
// each call, and two calls return the same list, so a case needing two separate lists cannot use
// it.
struct list *
empty_list ()
{
  static struct list l;
  list_init (&l);
  return &l;
}

// Each row gives the case name, the function expected in the report, the condition's text and the
// call. The text is matched as written, so rewording an assertion in the object means changing its
// rows here. Rows with several bad arguments also fix the order of the checks: "insert both null"
// must complain of the position before the element.
const death_case death_cases[] = {
  { "init null", "list_init", "list != ((void *)0)", [] { list_init (nullptr); } },
  { "begin null", "list_begin", "list != ((void *)0)", [] { list_begin (nullptr); } },
  { "end null", "list_end", "list != ((void *)0)", [] { list_end (nullptr); } },
  { "rbegin null", "list_rbegin", "list != ((void *)0)", [] { list_rbegin (nullptr); } },
  { "rend null", "list_rend", "list != ((void *)0)", [] { list_rend (nullptr); } },
  { "head null", "list_head", "list != ((void *)0)", [] { list_head (nullptr); } },
  { "tail null", "list_tail", "list != ((void *)0)", [] { list_tail (nullptr); } },
  // Operations without assertions of their own: the one they call reports.
  { "empty null", "list_begin", "list != ((void *)0)", [] { list_empty (nullptr); } },
  { "size null", "list_begin", "list != ((void *)0)", [] { list_size (nullptr); } },
  { "front null", "list_begin", "list != ((void *)0)", [] { list_front (nullptr); } },
  { "pop_back null", "list_begin", "list != ((void *)0)", [] { list_pop_back (nullptr); } },
  { "push_front null list", "list_begin", "list != ((void *)0)",
    [] { list_push_front (nullptr, &doubly_null); } },
  { "push_back null list", "list_end", "list != ((void *)0)",
    [] { list_push_back (nullptr, &doubly_null); } },
  { "push_back null elem", "list_insert", "elem != ((void *)0)",
    [] { list_push_back (empty_list (), nullptr); } },
  { "front of empty", "list_front", "!list_empty (list)", [] { list_front (empty_list ()); } },
  { "pop_front of empty", "list_front", "!list_empty (list)",
    [] { list_pop_front (empty_list ()); } },
  { "back of empty", "list_back", "!list_empty (list)", [] { list_back (empty_list ()); } },
  { "pop_back of empty", "list_back", "!list_empty (list)", [] { list_pop_back (empty_list ()); } },
  { "next of tail", "list_next", "is_head (elem) || is_interior (elem)",
    [] { list_next (list_end (empty_list ())); } },
  { "next of null", "list_next", "is_head (elem) || is_interior (elem)", [] { list_next (nullptr); } },
  { "next of doubly null", "list_next", "is_head (elem) || is_interior (elem)",
    [] { list_next (&doubly_null); } },
  { "prev of head", "list_prev", "is_interior (elem) || is_tail (elem)",
    [] { list_prev (list_head (empty_list ())); } },
  { "prev of null", "list_prev", "is_interior (elem) || is_tail (elem)", [] { list_prev (nullptr); } },
  { "prev of doubly null", "list_prev", "is_interior (elem) || is_tail (elem)",
    [] { list_prev (&doubly_null); } },
  { "insert before head", "list_insert", "is_interior (before) || is_tail (before)",
    [] { list_insert (list_head (empty_list ()), &doubly_null); } },
  { "insert before doubly null", "list_insert", "is_interior (before) || is_tail (before)",
    [] {
      // Static storage makes both links null without an initialiser. The lambdas capture nothing,
      // as conversion to the plain function pointer in death_case requires, so they reach only
      // static and global objects.
      static struct list_elem e;
      list_insert (&doubly_null, &e);
    } },
  { "insert null elem", "list_insert", "elem != ((void *)0)",
    [] { list_insert (list_tail (empty_list ()), nullptr); } },
  { "insert both null", "list_insert", "is_interior (before) || is_tail (before)",
    [] { list_insert (nullptr, nullptr); } },
  { "remove head", "list_remove", "is_interior (elem)", [] { list_remove (list_head (empty_list ())); } },
  { "remove tail", "list_remove", "is_interior (elem)", [] { list_remove (list_tail (empty_list ())); } },
  { "remove null", "list_remove", "is_interior (elem)", [] { list_remove (nullptr); } },
  { "remove doubly null", "list_remove", "is_interior (elem)", [] { list_remove (&doubly_null); } },
};

// Each use of the macro defines its own fixture class, and googletest wants one class per suite
// name, so the name must differ from that of any other diagnostic suite in the same program.
TUK_LIST_DIAGNOSTIC_SUITE (ListDiagnostic, death_cases);

} // namespace listbasic
