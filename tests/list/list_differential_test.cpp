// The ordered list operations of the built object against the standard
// library, on many random lists.  Keys come from small ranges so that ties
// are common; sorted, reversed and nearly sorted inputs join them.  After
// every operation every list involved is walked both ways, and every item
// must still be one of the pool's, at its own address, guards intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "list_items.h"

namespace listordered
{
namespace
{

// One pool of items at fixed addresses for a whole test; the items are
// relinked into lists over and over, never copied.
class Differential : public ::testing::Test
{
protected:
  static constexpr size_t pool_size = 600;

  Differential () : pool_ (pool_size) {}

  std::mt19937 rng_{ 20240611 };
  std::vector<item> pool_;
  live_pool live_{ pool_ }; // what the comparison accepts

  size_t
  random (size_t n)
  {
    return std::uniform_int_distribution<size_t> (0, n - 1) (rng_);
  }

  // Items FROM .. FROM + N - 1 with keys of one of the shapes, serials in
  // list order, linked into L.
  std::vector<item *>
  make_list (struct list *l, size_t from, size_t n)
  {
    int shape = (int)random (6);
    int range = 1 + (int)random (n < 8 ? 3 : n / 4 + 1);
    std::vector<item *> items;
    list_init (l);
    for (size_t i = 0; i < n; i++)
      {
        item *it = &pool_[from + i];
        switch (shape)
          {
          case 0: // sorted
            it->key = (int)i / 2;
            break;
          case 1: // reversed
            it->key = (int)(n - i) / 2;
            break;
          default: // random over a small range
            it->key = (int)random ((size_t)range);
          }
        it->serial = (unsigned)i;
        it->label = std::to_string (it->key) + "#" + std::to_string (i);
        items.push_back (it);
      }
    if (shape == 0 && n > 1)
      for (size_t s = 0; s <= n / 20; s++) // nearly sorted: a few swaps
        if (random (2) == 0)
          std::swap (items[random (n)]->key, items[random (n)]->key);
    for (item *it : items)
      list_push_back (l, &it->elem);
    return items;
  }

  // Every item found in LISTS is one of the pool's (an element never moves:
  // only links change), none twice.
  void
  expect_pool_items (std::initializer_list<const std::vector<item *> *> lists)
  {
    std::set<item *> seen;
    for (const std::vector<item *> *items : lists)
      for (item *it : *items)
        {
          EXPECT_TRUE (it >= &pool_.front () && it <= &pool_.back ()
                       && (size_t)(it - &pool_.front ()) < pool_.size ())
              << it->label;
          EXPECT_TRUE (seen.insert (it).second) << it->label;
        }
  }
};

bool
by_key (const item *a, const item *b)
{
  return a->key < b->key;
}

TEST_F (Differential, SortIsStdStableSort)
{
  for (int round = 0; round < 1500; round++)
    {
      size_t n = random (round < 500 ? 12 : pool_size + 1);
      struct list l;
      std::vector<item *> expected = make_list (&l, 0, n);

      // The most passes a strict weak order may need: ceil(log2 R), R runs.
      size_t runs = n == 0 ? 0 : 1, passes = 1;
      for (size_t i = 1; i < n; i++)
        runs += expected[i]->key < expected[i - 1]->key;
      while (((size_t)1 << passes) < runs)
        passes++;
      bool sorted_input = runs <= 1;

      std::stable_sort (expected.begin (), expected.end (), by_key);
      counting k;
      list_sort (&l, key_less, k.aux ());
      std::vector<item *> got = contents (&l);
      ASSERT_EQ (got, expected) << "round " << round << ", n " << n;
      expect_pool_items ({ &got });
      EXPECT_FALSE (k.o.wrong_aux);
      if (sorted_input)
        EXPECT_EQ (k.o.calls, n == 0 ? 0 : 2 * (n - 1));
      else
        EXPECT_LT (k.o.calls, 3 * n * passes + n);
    }
}

// The sort's comparisons, made by the passes as they are meant to run, on a
// std::list of the same items: which pairs are asked, in which order.  The
// object may touch memory as it likes, but every call of LESS it makes must
// be one of these, in this order.
std::vector<std::pair<const item *, const item *> >
model_sort_calls (std::vector<item *> order)
{
  std::vector<std::pair<const item *, const item *> > calls;
  std::list<item *> l (order.begin (), order.end ());
  using pos = std::list<item *>::iterator;
  auto less = [&] (pos x, pos y) {
    calls.emplace_back (*x, *y);
    return (*x)->key < (*y)->key;
  };
  auto is_sorted = [&] (pos a, pos b) {
    if (a == b)
      return;
    for (pos prev = a++; a != b && !less (a, prev); prev = a++)
      ;
  };
  auto end_of_run = [&] (pos a) {
    pos prev = a++;
    while (a != l.end () && !less (a, prev))
      prev = a++;
    return a;
  };
  size_t runs;
  do
    {
      runs = 0;
      for (pos a0 = l.begin (); a0 != l.end ();)
        {
          runs++;
          pos a1b0 = end_of_run (a0);
          if (a1b0 == l.end ())
            break;
          pos b1 = end_of_run (a1b0);
          is_sorted (a0, a1b0);
          is_sorted (a1b0, b1);
          while (a0 != a1b0 && a1b0 != b1)
            if (!less (a1b0, a0))
              ++a0;
            else
              l.splice (a0, l, a1b0++);
          a0 = b1;
        }
    }
  while (runs > 1);
  is_sorted (l.begin (), l.end ());
  return calls;
}

TEST_F (Differential, SortAsksExactlyTheModelsQuestions)
{
  // The pool's lists, and a few long ones whose runs outgrow any distance
  // that the walks look ahead.
  for (int round = 0; round < 300; round++)
    {
      size_t n = random (round < 100 ? 12 : pool_size + 1);
      struct list l;
      std::vector<item *> items = make_list (&l, 0, n);
      counting k;
      k.o.record_pairs = true;
      list_sort (&l, key_less, k.aux ());
      ASSERT_EQ (k.o.pairs, model_sort_calls (items))
          << "round " << round << ", n " << n;
    }
  std::mt19937 rng (7);
  for (size_t n : { 5000, 20000 })
    for (int shape = 0; shape < 3; shape++)
      {
        std::vector<item> big (n);
        live_pool live (big);
        std::vector<item *> items;
        struct list l;
        list_init (&l);
        for (size_t i = 0; i < n; i++)
          {
            // random, sorted in long stretches, few distinct keys
            big[i].key = shape == 0   ? (int)(rng () % 100000)
                         : shape == 1 ? (int)(i % 3000)
                                      : (int)(rng () % 4);
            big[i].serial = (unsigned)i;
            items.push_back (&big[i]);
            list_push_back (&l, &big[i].elem);
          }
        counting k;
        k.o.record_pairs = true;
        list_sort (&l, key_less, k.aux ());
        ASSERT_EQ (k.o.pairs, model_sort_calls (items))
            << "n " << n << ", shape " << shape;
      }
}

TEST_F (Differential, UniqueKeepsFirstOfEachRunOfEquals)
{
  for (int round = 0; round < 1000; round++)
    {
      size_t n = random (pool_size / 2);
      size_t d = random (4);
      struct list l, dups;
      std::vector<item *> items = make_list (&l, 0, n);
      std::vector<item *> old_dups = make_list (&dups, n, d);
      bool with_dups = random (4) != 0;

      std::vector<item *> kept, removed = old_dups;
      size_t calls = 0;
      for (item *it : items)
        {
          if (kept.empty ())
            {
              kept.push_back (it);
              continue;
            }
          item *first = kept.back (); // the first of its stretch
          bool equal = !(first->key < it->key) && !(it->key < first->key);
          calls += first->key < it->key ? 1 : 2;
          (equal ? removed : kept).push_back (it);
        }

      counting k;
      list_unique (&l, with_dups ? &dups : nullptr, key_less, k.aux ());
      std::vector<item *> got = contents (&l), got_dups = contents (&dups);
      ASSERT_EQ (got, kept) << "round " << round;
      EXPECT_EQ (got_dups, with_dups ? removed : old_dups);
      EXPECT_EQ (k.o.calls, calls);
      EXPECT_FALSE (k.o.wrong_aux);
      expect_pool_items ({ &got, &got_dups });
    }
}

TEST_F (Differential, InsertOrderedGoesBeforeFirstGreater)
{
  for (int round = 0; round < 1000; round++)
    {
      size_t n = random (pool_size / 2);
      struct list l;
      std::vector<item *> items = make_list (&l, 0, n);
      if (random (2) == 0) // sorted, as the operation expects
        {
          std::stable_sort (items.begin (), items.end (), by_key);
          list_init (&l);
          for (item *it : items)
            list_push_back (&l, &it->elem);
        }
      item *elem = &pool_[n];
      elem->key = (int)random (n / 4 + 2);
      elem->label = "new";
      elem->elem = { nullptr, nullptr }; // insertion must not read it

      // In front of the first element it is less than: behind every equal
      // one in a sorted list, std::upper_bound's place.
      auto pos = std::find_if (items.begin (), items.end (), [&] (item *it) {
        return elem->key < it->key;
      });
      size_t calls = (size_t)(pos - items.begin ()) + (pos != items.end ());
      items.insert (pos, elem);

      counting k;
      list_insert_ordered (&l, &elem->elem, key_less, k.aux ());
      std::vector<item *> got = contents (&l);
      ASSERT_EQ (got, items) << "round " << round;
      EXPECT_EQ (k.o.calls, calls);
      EXPECT_FALSE (k.o.wrong_aux);
      expect_pool_items ({ &got });
    }
}

TEST_F (Differential, MaxAndMinAreTheFirstExtremes)
{
  for (int round = 0; round < 1000; round++)
    {
      size_t n = random (pool_size / 2);
      struct list l;
      std::vector<item *> items = make_list (&l, 0, n);
      counting k;
      struct list_elem *max = list_max (&l, key_less, k.aux ());
      struct list_elem *min = list_min (&l, key_less, k.aux ());
      if (n == 0)
        {
          EXPECT_EQ (max, list_end (&l));
          EXPECT_EQ (min, list_end (&l));
        }
      else
        {
          // Both give the first of several equal extremes.
          EXPECT_EQ (item_of (max),
                     *std::max_element (items.begin (), items.end (), by_key));
          EXPECT_EQ (item_of (min),
                     *std::min_element (items.begin (), items.end (), by_key));
        }
      EXPECT_EQ (k.o.calls, n < 2 ? 0 : 2 * (n - 1));
      EXPECT_FALSE (k.o.wrong_aux);
      ASSERT_EQ (contents (&l), items);
    }
}

TEST_F (Differential, SpliceIsStdListSplice)
{
  struct list lists[3];
  std::list<item *> mirrors[3];
  size_t used = 0;
  for (int i = 0; i < 3; i++)
    {
      size_t n = 20 + random (100);
      std::vector<item *> items = make_list (&lists[i], used, n);
      used += n;
      mirrors[i].assign (items.begin (), items.end ());
    }
  auto elem_at = [&] (int li, std::list<item *>::iterator it) {
    return it == mirrors[li].end () ? list_end (&lists[li]) : &(*it)->elem;
  };

  for (int round = 0; round < 5000; round++)
    {
      int from = (int)random (3), to = (int)random (3);
      std::list<item *> &src = mirrors[from], &dst = mirrors[to];
      size_t i = random (src.size () + 1);
      size_t j = i + random (src.size () - i + 1);
      auto first = std::next (src.begin (), (long)i);
      auto last = std::next (src.begin (), (long)j);
      std::list<item *>::iterator before;
      if (from != to)
        before = std::next (dst.begin (), (long)random (dst.size () + 1));
      else
        {
          // Anywhere outside [first, last); last itself is allowed.
          size_t k = random (src.size () - (j - i) + 1);
          before = std::next (src.begin (), (long)(k < i ? k : k + (j - i)));
        }

      list_splice (elem_at (to, before), elem_at (from, first),
                   elem_at (from, last));
      dst.splice (before, src, first, last);

      std::vector<item *> got[3];
      for (int li = 0; li < 3; li++)
        {
          got[li] = contents (&lists[li]);
          ASSERT_EQ (got[li], std::vector<item *> (mirrors[li].begin (),
                                                   mirrors[li].end ()))
              << "round " << round << ", list " << li;
        }
      expect_pool_items ({ &got[0], &got[1], &got[2] });
    }
}

TEST_F (Differential, ReverseIsStdReverse)
{
  for (int round = 0; round < 300; round++)
    {
      size_t n = random (pool_size + 1);
      struct list l;
      std::vector<item *> items = make_list (&l, 0, n);
      list_reverse (&l);
      std::reverse (items.begin (), items.end ());
      std::vector<item *> got = contents (&l);
      ASSERT_EQ (got, items) << "round " << round;
      expect_pool_items ({ &got });
    }
}

} // namespace
} // namespace listordered
