// The list suites' records and checks: an item whose link sits between
// guard words, a walk of a list that checks every link both ways, and a
// table of diagnostics each case of which must abort with the object's
// report (namespace listtest); then the live pools and the counting order
// of the ordered-operation suites (namespace listordered), whose functions
// are bound to the built object.
#ifndef TUK_TEST_LIST_ITEMS_H
#define TUK_TEST_LIST_ITEMS_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <tuk/list.h>
#include "child.h"
#include "object.h"

namespace listtest
{
// Each suite file has its own copy.
namespace
{

constexpr unsigned long guard1_word = 0x6775617264313131ul;
constexpr unsigned long guard2_word = 0x6775617264323232ul;

// The link sits between two guard words, so that a write through a wrong
// offset shows; the serial tells equal keys apart and proves stability.
struct item
{
  unsigned long guard1 = guard1_word;
  struct list_elem elem;
  unsigned long guard2 = guard2_word;
  int key = 0;
  unsigned serial = 0;
  std::string label; // "2a": key 2, told apart from 2b by its letter
};

inline item *
item_of (const struct list_elem *e)
{
  return list_record_of (const_cast<struct list_elem *> (e), item, elem);
}

// The items of L in order, read from the links themselves (not through the
// object), checking both directions: every next has a prev pointing back,
// the ends point at the sentinels, the sentinels' outer links are null, and
// every element's guard words are intact.  Any fault is a test failure.
inline std::vector<item *>
contents (const struct list *l)
{
  std::vector<item *> items;
  EXPECT_EQ (l->head.prev, nullptr);
  EXPECT_EQ (l->tail.next, nullptr);
  const struct list_elem *prev = &l->head;
  for (const struct list_elem *e = l->head.next; e != &l->tail; e = e->next)
    {
      if (e == nullptr || e->prev != prev || items.size () > 10000000)
        {
          ADD_FAILURE () << "broken forward link after element "
                         << items.size ();
          return items;
        }
      item *it = item_of (e);
      EXPECT_EQ (it->guard1, guard1_word) << it->label;
      EXPECT_EQ (it->guard2, guard2_word) << it->label;
      items.push_back (it);
      prev = e;
    }
  EXPECT_EQ (l->tail.prev, prev);
  // And back again, independently.
  size_t i = items.size ();
  for (const struct list_elem *e = l->tail.prev; e != &l->head; e = e->prev)
    {
      if (e == nullptr || i == 0 || e != &items[i - 1]->elem)
        {
          ADD_FAILURE () << "backward walk disagrees at position " << i;
          return items;
        }
      i--;
    }
  EXPECT_EQ (i, 0u);
  return items;
}

// The labels of L in order, joined by SEPARATOR.
inline std::string
labels (const struct list *l, const char *separator = " ")
{
  std::string s;
  for (item *it : contents (l))
    s += (s.empty () ? "" : separator) + it->label;
  return s;
}

// An operation called as it must not be, in a child: the object must abort
// with its report naming FUNCTION and CONDITION as written.
struct death_case
{
  const char *what;
  const char *function; // the operation that reports
  const char *condition;
  void (*body) ();
};

inline void
PrintTo (const death_case &c, std::ostream *os)
{
  *os << c.what;
}

inline std::string
death_case_name (const ::testing::TestParamInfo<death_case> &p)
{
  return tuk::case_name (p.param.what);
}

} // namespace
} // namespace listtest

// The table CASES as the cases SUITE.AbortsWithReport/what.  Each runs in
// a child with a time bound: an operation that went round forever is
// killed and fails instead of stalling the suite.  Optimised builds define
// NDEBUG; the report must come all the same.
#define TUK_LIST_DIAGNOSTIC_SUITE(suite, cases)                               \
  class suite : public ::testing::TestWithParam< ::listtest::death_case>      \
  {                                                                           \
  };                                                                          \
  TEST_P (suite, AbortsWithReport)                                            \
  {                                                                           \
    const ::listtest::death_case &c = GetParam ();                            \
    EXPECT_TRUE (::tuk::aborted_on_assertion (::tuk::run_in_child (c.body, 20), \
                                              "src/list.cpp", c.function,     \
                                              c.condition));                  \
  }                                                                           \
  INSTANTIATE_TEST_SUITE_P (All, suite, ::testing::ValuesIn (cases),          \
                            ::listtest::death_case_name)

namespace listordered
{
// Each suite file has its own copy: the bound pointers are its own.
namespace
{
using namespace listtest;

TUK_BIND (list_init);
TUK_BIND (list_begin);
TUK_BIND (list_next);
TUK_BIND (list_end);
TUK_BIND (list_prev);
TUK_BIND (list_head);
TUK_BIND (list_tail);
TUK_BIND (list_push_back);
TUK_BIND (list_splice);
TUK_BIND (list_reverse);
TUK_BIND (list_sort);
TUK_BIND (list_insert_ordered);
TUK_BIND (list_unique);
TUK_BIND (list_max);
TUK_BIND (list_min);

// The item arrays alive right now.  The comparison accepts only elements
// that are the link of one of their items: a sentinel, a stale pointer or
// a pointer into the middle of a record handed to LESS is the object's
// fault, however the keys compare.
struct pool_range
{
  const item *first;
  size_t count;
};
std::vector<pool_range> live_pools;

// Registers ITEMS as live for as long as it lives; ITEMS must not be
// resized meanwhile.
class live_pool
{
public:
  explicit live_pool (const std::vector<item> &items)
      : first_ (items.data ())
  {
    live_pools.push_back ({ items.data (), items.size () });
  }
  live_pool (const live_pool &) = delete;
  ~live_pool ()
  {
    for (size_t i = 0; i < live_pools.size (); i++)
      if (live_pools[i].first == first_)
        {
          live_pools.erase (live_pools.begin () + (long)i);
          break;
        }
  }

private:
  const item *first_;
};

// The item whose link E is, with both guard words intact; null, and a test
// failure, for anything else.  Nothing is read through E before its address
// is known to be such a link.
inline const item *
live_item (const struct list_elem *e)
{
  uintptr_t at = (uintptr_t)e;
  for (const pool_range &p : live_pools)
    {
      uintptr_t first = (uintptr_t)&p.first->elem;
      if (at < first || at >= first + p.count * sizeof (item)
          || (at - first) % sizeof (item) != 0)
        continue;
      const item *it = &p.first[(at - first) / sizeof (item)];
      if (it->guard1 != guard1_word || it->guard2 != guard2_word)
        {
          ADD_FAILURE () << "less handed " << it->label
                         << " with a broken guard word";
          return nullptr;
        }
      return it;
    }
  ADD_FAILURE () << "less handed " << e << ", the link of no live item";
  return nullptr;
}

// Items made from labels ("2a 1a 2b": keys 2, 1, 2), kept at fixed
// addresses, and put into lists.
class item_pool
{
public:
  explicit item_pool (const std::string &text)
  {
    size_t pos = 0;
    while (pos < text.size ())
      {
        size_t end = text.find (' ', pos);
        if (end == std::string::npos)
          end = text.size ();
        if (end > pos)
          {
            std::string label = text.substr (pos, end - pos);
            items_.push_back ({});
            items_.back ().key = std::stoi (label);
            items_.back ().label = label;
            items_.back ().serial = (unsigned)items_.size () - 1;
          }
        pos = end + 1;
      }
    live_.reset (new live_pool (items_));
  }
  item_pool (const item_pool &) = delete;

  item &operator[] (size_t i) { return items_.at (i); }
  size_t size () const { return items_.size (); }

  // L, initialised and holding every item in order.
  void
  fill (struct list *l)
  {
    list_init (l);
    for (item &it : items_)
      list_push_back (l, &it.elem);
  }

private:
  std::vector<item> items_;
  std::unique_ptr<live_pool> live_;
};

// The comparison handed to the object: ascending keys.  AUX must be the
// counter of the call in progress; every call is counted and recorded as
// "x<y" with the two labels, and a call with any other AUX is noted.  Both
// elements must be links of live items with intact guards (live_item);
// anything else fails the test and compares as not less.
struct order
{
  size_t calls = 0;
  std::string sequence;
  bool wrong_aux = false;
  bool record_pairs = false; // every call into pairs, however many
  std::vector<std::pair<const item *, const item *> > pairs;
};

order *current_order;

inline bool
key_less (const struct list_elem *a, const struct list_elem *b, void *aux)
{
  order *o = current_order;
  if (aux != o)
    o->wrong_aux = true;
  o->calls++;
  const item *x = live_item (a), *y = live_item (b);
  if (x == nullptr || y == nullptr)
    return false;
  if (o->calls <= 200)
    o->sequence += (o->sequence.empty () ? "" : " ") + x->label + "<"
                   + y->label;
  if (o->record_pairs)
    o->pairs.emplace_back (x, y);
  return x->key < y->key;
}

// A counter that becomes current while it lives.
struct counting
{
  order o;
  counting () { current_order = &o; }
  ~counting () { current_order = nullptr; }
  void *aux () { return &o; }
};

} // namespace
} // namespace listordered

#endif
