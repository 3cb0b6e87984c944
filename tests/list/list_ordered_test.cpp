// Splicing, reversal and the ordered list operations, called in the built
// object: results, the exact calls of the comparison, and the diagnostics.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <string>

#include "child.h"
#include "list_items.h"

namespace listordered
{
namespace
{

// ---- list_splice ---------------------------------------------------------

TEST (ListSplice, WithinOneList)
{
  // Positions 0..4 are e1..e5, 5 is the tail sentinel.
  struct splice_case
  {
    // Indices into the pool, with first and last naming a half-open range: the element at last
    // stays where it is.
    int before, first, last;
    const char *after;
  };
  // Taking { 1, 3, 5 }: the range is e4 e5, up to the tail, and goes in front of e2, which gives
  // e1 e4 e5 e2 e3. When before equals last the range already stands in its place, so the order
  // must not change.
  const splice_case cases[] = {
    { 0, 2, 4, "e3 e4 e1 e2 e5" },
    { 5, 0, 2, "e3 e4 e5 e1 e2" },
    { 1, 3, 5, "e1 e4 e5 e2 e3" },
    { 3, 1, 3, "e1 e2 e3 e4 e5" }, // in front of its own end
    { 4, 0, 4, "e1 e2 e3 e4 e5" }, // the same, from the first element
    { 0, 2, 2, "e1 e2 e3 e4 e5" }, // empty range
    { 0, 4, 5, "e5 e1 e2 e3 e4" },
  };
  for (const splice_case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.before << " [" << c.first << ", "
                                        << c.last << ")");
      item_pool p ("1 2 3 4 5");
      // The pool reads each key from the start of its text with std::stoi, which would throw on
      // "e1", so the labels are replaced after construction.
      for (size_t i = 0; i < p.size (); i++)
        p[i].label = "e" + std::to_string (i + 1);
      struct list l;
      p.fill (&l);
      // Turns an index into a link address. The addresses hold because the pool adds no items once
      // it is constructed.
      auto at = [&] (int i) { return i == 5 ? list_tail (&l) : &p[i].elem; };
      list_splice (at (c.before), at (c.first), at (c.last));
      EXPECT_EQ (labels (&l), c.after);
    }
}

// When first equals last there is nothing to move, and the call must return before checking or
// reading either, so null and unlinked elements pass. The position is checked all the same:
// "splice before null" hands over three nulls and must abort.
TEST (ListSplice, EmptyRangeExaminesNeitherEnd)
{
  item_pool p ("1 2");
  struct list l;
  p.fill (&l);
  list_splice (&p[0].elem, nullptr, nullptr);
  struct list_elem unlinked = { nullptr, nullptr };
  list_splice (list_end (&l), &unlinked, &unlinked);
  EXPECT_EQ (labels (&l), "1 2");
  EXPECT_EQ (unlinked.prev, nullptr);
  EXPECT_EQ (unlinked.next, nullptr);
}

TEST (ListSplice, WholeListAppendedLeavesSourceEmpty)
{
  item_pool p ("1 2 3 4 5");
  struct list x, y;
  list_init (&x);
  list_init (&y);
  // Items 1 and 2 go into x, and 3, 4 and 5 into y.
  for (size_t i = 0; i < 5; i++)
    list_push_back (i < 2 ? &x : &y, &p[i].elem);
  list_splice (list_end (&x), list_begin (&y), list_end (&y));
  EXPECT_EQ (labels (&x), "1 2 3 4 5");
  EXPECT_EQ (labels (&y), "");
  // With its whole range taken away, the sentinels of y must point at each other again, or y could
  // not be used as a target below.
  EXPECT_EQ (y.head.next, &y.tail);
  EXPECT_EQ (y.tail.prev, &y.head);

  // And back into the now empty list, whose tail is the only position.
  list_splice (list_end (&y), &p[1].elem, &p[4].elem);
  // The range starts at item 2 and stops before item 5, so 2 3 4 move and x closes up around the
  // gap.
  EXPECT_EQ (labels (&x), "1 5");
  EXPECT_EQ (labels (&y), "2 3 4");
}

// ---- list_reverse ----------------------------------------------------------

TEST (ListReverse, EmptyListKeepsEveryLink)
{
  struct list l;
  list_init (&l);
  struct list before;
  // A byte copy of the whole struct, so that the comparison after the reversal covers all the
  // sentinel links at once.
  memcpy (&before, &l, sizeof l);
  list_reverse (&l);
  EXPECT_EQ (memcmp (&before, &l, sizeof l), 0);
}

TEST (ListReverse, OneElementStaysLinkedToBothSentinels)
{
  item_pool p ("7");
  struct list l;
  p.fill (&l);
  list_reverse (&l);
  EXPECT_EQ (labels (&l), "7");
  // Reversal swaps directions, so a lone element could end up with head and tail exchanged; its
  // links must come out as they went in.
  EXPECT_EQ (p[0].elem.prev, &l.head);
  EXPECT_EQ (p[0].elem.next, &l.tail);
}

TEST (ListReverse, TwiceRestoresTheOrder)
{
  // Lengths two, three and six cover lists with and without a middle element, which keeps its
  // place.
  for (const char *text : { "1 2", "1 2 3", "1 2 3 4 5 6" })
    {
      item_pool p (text);
      struct list l;
      p.fill (&l);
      list_reverse (&l);
      std::string reversed;
      // Testing before decrementing lets the unsigned index reach 0 without wrapping: for three
      // items the body sees 2, 1, 0.
      for (size_t i = p.size (); i-- > 0;)
        reversed += (reversed.empty () ? "" : " ") + p[i].label;
      EXPECT_EQ (labels (&l), reversed); // walked both ways
      list_reverse (&l);
      EXPECT_EQ (labels (&l), text);
    }
}

// ---- list_sort -------------------------------------------------------------

struct sort_case
{
  const char *what;
  const char *input;
  const char *sorted;
  // Compared only when sequence is not null, so the 0 in the two "stable" rows makes no claim.
  size_t calls;
  // Null means that only the resulting order is checked. key_less records no more than the first
  // 200 calls, so a row with a sequence must stay within that.
  const char *sequence; // every call, "x<y" for less (x, y, aux)
};

// A sequence lists the calls that find two runs, recheck both, merge them, and finally check the
// whole list. For 1 3 5 2 4 the runs take 3<1 5<3 2<5 and 4<2, the rechecks 3<1 5<3 and 4<2, the
// merge 2<1 2<3 4<3 4<5, and the final check four more: 15 calls. Merging asks whether the later
// run's element is less, so equal elements keep their order.
const sort_case sort_cases[] = {
  { "empty", "", "", 0, "" },
  { "one element", "7", "7", 0, "" },
  { "two elements descending", "2 1", "1 2", 3, "1<2 1<2 2<1" },
  // Already sorted: one pass, 2(n - 1) calls, nothing moves.
  { "sorted", "1 2 3 4 5", "1 2 3 4 5", 8,
    "2<1 3<2 4<3 5<4 2<1 3<2 4<3 5<4" },
  { "all equal", "3a 3b 3c 3d", "3a 3b 3c 3d", 6,
    "3b<3a 3c<3b 3d<3c 3b<3a 3c<3b 3d<3c" },
  // Two runs: one pass merges them.
  { "two runs", "1 3 5 2 4", "1 2 3 4 5", 15,
    "3<1 5<3 2<5 4<2 3<1 5<3 4<2 2<1 2<3 4<3 4<5 2<1 3<2 4<3 5<4" },
  // First pass: 1 4 5 | 2 3 (the lone last run stays); second pass merges.
  { "three runs", "5 1 4 2 3", "1 2 3 4 5", 21,
    "1<5 4<1 2<4 4<1 1<5 4<5 3<2 "
    "4<1 5<4 2<5 3<2 4<1 5<4 3<2 2<1 2<4 3<4 "
    "2<1 3<2 4<3 5<4" },
  // First pass: 3 4 | 1 2; second pass: 1 2 3 4.
  { "descending", "4 3 2 1", "1 2 3 4", 15,
    "3<4 2<3 3<4 1<2 1<2 "
    "4<3 1<4 2<1 4<3 2<1 1<3 2<3 "
    "2<1 3<2 4<3" },
  { "stable", "2a 1a 2b 1b", "1a 1b 2a 2b", 0, nullptr },
  { "stable with runs of equals", "3a 1a 3b 1b 1c 2a 3c 2b", "1a 1b 1c 2a 2b 3a 3b 3c",
    0, nullptr },
};

// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void
PrintTo (const sort_case &c, std::ostream *os)
{
  *os << c.what;
}

class ListSort : public ::testing::TestWithParam<sort_case>
{
};

TEST_P (ListSort, OrderAndCallsOfLess)
{
  const sort_case &c = GetParam ();
  item_pool p (c.input);
  struct list l;
  p.fill (&l);
  // Must exist before the sort starts and outlast it, because key_less counts through the
  // current_order pointer that this object sets and clears.
  counting k;
  list_sort (&l, key_less, k.aux ());
  EXPECT_EQ (labels (&l), c.sorted);
  EXPECT_FALSE (k.o.wrong_aux);
  if (c.sequence != nullptr)
    {
      EXPECT_EQ (k.o.calls, c.calls);
      EXPECT_EQ (k.o.sequence, c.sequence);
    }
}

// The names come from the what fields; googletest needs them to be unique within the suite, so no
// two rows may share one.
INSTANTIATE_TEST_SUITE_P (
    Cases, ListSort, ::testing::ValuesIn (sort_cases),
    [] (const ::testing::TestParamInfo<sort_case> &p) {
      return tuk::case_name (p.param.what);
    });

TEST (ListSortLong, SortedListCostsTwoCallsPerElementAndMovesNothing)
{
  for (const char *kind : { "ascending", "equal" })
    {
      SCOPED_TRACE (kind);
      std::string text;
      // Builds "0 1 2 ..." or a thousand fives. The pool's parser skips the trailing space.
      for (int i = 0; i < 1000; i++)
        text += std::to_string (kind[0] == 'a' ? i : 5) + " ";
      item_pool p (text);
      struct list l;
      p.fill (&l);
      // Every element's links before the sort; comparing them afterwards shows rewiring that the
      // order of the labels alone would not.
      struct list_elem links[1000];
      for (int i = 0; i < 1000; i++)
        links[i] = p[i].elem;
      counting k;
      list_sort (&l, key_less, k.aux ());
      // The whole list is one run: 999 calls find its end and 999 more make the final check, with
      // nothing to merge.
      EXPECT_EQ (k.o.calls, 2u * 999);
      bool moved = false;
      for (int i = 0; i < 1000; i++)
        moved |= links[i].prev != p[i].elem.prev
                 || links[i].next != p[i].elem.next;
      EXPECT_FALSE (moved);
    }
}

// ---- list_insert_ordered ---------------------------------------------------

TEST (ListInsertOrdered, LandsBehindEqualsOrBeforeFirstGreater)
{
  struct insert_case
  {
    const char *list, *elem, *after, *sequence;
  };
  // The new element is always the first argument of less, and the search stops at the first true
  // answer. For 2c in 1 2a 2b 3 the answers are false for 1, 2a and 2b and true for 3, so it lands
  // in front of 3 after four calls. With no true answer it is appended.
  const insert_case cases[] = {
    { "1 2a 2b 3", "2c", "1 2a 2b 2c 3", "2c<1 2c<2a 2c<2b 2c<3" },
    { "3 1", "2", "2 3 1", "2<3" }, // unsorted: before the first greater
    { "1 2", "3", "1 2 3", "3<1 3<2" },
    { "", "5", "5", "" },
  };
  for (const insert_case &c : cases)
    {
      SCOPED_TRACE (c.list);
      // Both pools must be live during the call, since key_less is handed links from each of them.
      item_pool p (c.list), e (c.elem);
      struct list l;
      p.fill (&l);
      counting k;
      list_insert_ordered (&l, &e[0].elem, key_less, k.aux ());
      EXPECT_EQ (labels (&l), c.after);
      EXPECT_EQ (k.o.sequence, c.sequence);
      EXPECT_FALSE (k.o.wrong_aux);
    }
}

// ---- list_unique -----------------------------------------------------------

TEST (ListUnique, KeepsFirstOfEachStretchAndCollectsTheRest)
{
  // Each element is compared with the kept first of the current stretch: a second call is needed
  // only if the first says not less. So 1b costs two calls, 2a one, and 2b, 2c and 1c two each,
  // nine in all. 1c stays because it is compared with 2a and not with the earlier 1a.
  item_pool p ("1a 1b 2a 2b 2c 1c"), nine ("9");
  struct list l, dups;
  p.fill (&l);
  nine.fill (&dups);
  counting k;
  list_unique (&l, &dups, key_less, k.aux ());
  EXPECT_EQ (labels (&l), "1a 2a 1c");
  // Removed elements are appended in the order they are met, behind what the duplicates list
  // already held.
  EXPECT_EQ (labels (&dups), "9 1b 2b 2c");
  EXPECT_EQ (k.o.calls, 9u);
  EXPECT_EQ (k.o.sequence,
             "1a<1b 1b<1a 1a<2a 2a<2b 2b<2a 2a<2c 2c<2a 2a<1c 1c<2a");
  EXPECT_FALSE (k.o.wrong_aux);
}

TEST (ListUnique, WithoutDuplicatesListOnlyUnlinks)
{
  item_pool p ("1a 1b 2a 2b 2c 1c");
  struct list l;
  p.fill (&l);
  counting k;
  list_unique (&l, nullptr, key_less, k.aux ());
  EXPECT_EQ (labels (&l), "1a 2a 1c");
  // Without a list to collect them, duplicates are found by the same number of comparisons.
  EXPECT_EQ (k.o.calls, 9u);
}

TEST (ListUnique, ShortListsCallNothingAndLeaveDuplicatesAlone)
{
  // Fewer than two elements make no pair, so nothing is compared and the duplicates list keeps its
  // 9.
  for (const char *text : { "", "4" })
    {
      item_pool p (text), nine ("9");
      struct list l, dups;
      p.fill (&l);
      nine.fill (&dups);
      counting k;
      list_unique (&l, &dups, key_less, k.aux ());
      EXPECT_EQ (labels (&l), text);
      EXPECT_EQ (labels (&dups), "9");
      EXPECT_EQ (k.o.calls, 0u);
    }
}

// ---- list_max, list_min ----------------------------------------------------

TEST (ListExtremes, FirstOfEqualExtremes)
{
  struct extreme_case
  {
    bool max;
    // A null result stands for the end of the list, the answer expected for an empty one.
    const char *list, *result, *sequence;
  };
  // The maximum asks less (best, candidate) and the minimum less (candidate, best), and only a
  // true answer replaces the best. In 3 5a 1 5b, 5a replaces 3, then 5a<1 and 5a<5b are both
  // false, so the earlier of the equal fives remains.
  const extreme_case cases[] = {
    { true, "3 5a 1 5b", "5a", "3<5a 5a<1 5a<5b" },
    { false, "2 1a 3 1b", "1a", "1a<2 3<1a 1b<1a" },
    { true, "4", "4", "" },
    { false, "4", "4", "" },
    { true, "", nullptr, "" },
    { false, "", nullptr, "" },
  };
  for (const extreme_case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << (c.max ? "max " : "min ") << c.list);
      item_pool p (c.list);
      struct list l;
      p.fill (&l);
      counting k;
      struct list_elem *e = (c.max ? list_max : list_min) (&l, key_less, k.aux ());
      // The empty case has to be split off, because the returned tail sentinel belongs to no item
      // and item_of must not be applied to it.
      if (c.result == nullptr)
        EXPECT_EQ (e, list_end (&l));
      else
        EXPECT_EQ (item_of (e)->label, c.result);
      EXPECT_EQ (k.o.sequence, c.sequence);
      EXPECT_FALSE (k.o.wrong_aux);
      EXPECT_EQ (labels (&l), c.list);
    }
}

// ---- The suites' comparison ------------------------------------------------

// key_less stands guard for every suite here: whatever the object hands it
// that is not the link of a live item with intact guards fails the test.
TEST (ListTestOrder, RefusesWhatIsNoLiveItem)
{
  item_pool p ("1 2");
  struct list l;
  p.fill (&l);
  counting k;
  EXPECT_TRUE (key_less (&p[0].elem, &p[1].elem, k.aux ()));
  // EXPECT_NONFATAL_FAILURE wants exactly one failure containing the text. If key_less returned
  // true, the inner EXPECT_FALSE would add a second, so this proves both the complaint and the
  // false result.
  EXPECT_NONFATAL_FAILURE (
      EXPECT_FALSE (key_less (&p[0].elem, list_end (&l), k.aux ())),
      "the link of no live item");
  // An address inside a record but not its link.
  EXPECT_NONFATAL_FAILURE (
      EXPECT_FALSE (key_less ((const struct list_elem *)&p[1].key,
                              &p[0].elem, k.aux ())),
      "the link of no live item");
  // The address is now a proper link, so only the guard comparison can refuse it.
  p[1].guard2 = 0;
  EXPECT_NONFATAL_FAILURE (
      EXPECT_FALSE (key_less (&p[0].elem, &p[1].elem, k.aux ())),
      "less handed 2 with a broken guard word");
  p[1].guard2 = guard2_word;
  // Keeps an address whose pool is gone. Destroying q takes its range off live_pools, and
  // live_item compares the address as a number without reading through it, so the stale pointer
  // can be passed.
  struct list_elem *gone;
  {
    item_pool q ("3");
    gone = &q[0].elem;
  }
  EXPECT_NONFATAL_FAILURE (
      EXPECT_FALSE (key_less (gone, &p[0].elem, k.aux ())),
      "the link of no live item");
}

// ---- Diagnostics -----------------------------------------------------------

// Lists built inside the child, from labels.
struct list *
list_of (const char *text)
{
  // Room for four lists in one process; the cases use at most two, and each case runs in its own
  // child, where the count starts at zero. The pools are never deleted, because the returned list
  // links straight into their items.
  static item_pool *pools[4];
  static struct list lists[4];
  static int used;
  pools[used] = new item_pool (text);
  pools[used]->fill (&lists[used]);
  return &lists[used++];
}

// Counts from 0 and follows the raw links, so that a report can come only from the operation under
// test. N may be at most the list's length, which gives the tail sentinel.
struct list_elem *
nth (struct list *l, int n)
{
  struct list_elem *e = l->head.next;
  while (n-- > 0)
    e = e->next;
  return e;
}

// Not a strict order: for equal keys it is true both ways round. In 1a 1b the second looks less,
// is moved to the front, and the final check then finds 1a less than 1b. Unlike key_less it needs
// no live counter.
bool
less_or_equal (const struct list_elem *a, const struct list_elem *b, void *)
{
  return item_of (a)->key <= item_of (b)->key;
}

// Makes every element a run of its own. On 1 2 3 a pass merges the first two and leaves the third,
// so by run count alone the passes would not finish.
bool
always_true (const struct list_elem *, const struct list_elem *, void *)
{
  return true;
}

// Right for its first N calls, then the other way round: the runs that
// find_end_of_run has just found fail the merge's recheck.
template <int N>
bool
turncoat (const struct list_elem *a, const struct list_elem *b, void *)
{
  // Each value of N has its own counter, starting at zero in every child. With N = 2 the first two
  // answers are right and the third is inverted.
  static int calls;
  bool right = item_of (a)->key < item_of (b)->key;
  return ++calls <= N ? right : !right;
}

// A list with several runs of equal keys in no order.
struct list *
scrambled (int n, int distinct)
{
  std::string text;
  // A fixed formula, so that every run gets the same list. With four distinct keys it starts 0 3 2
  // 1 0; with 10000 of 10000 each key occurs once, as 7919 shares no factor with 10000.
  for (int i = 0; i < n; i++)
    text += std::to_string ((i * 7919) % distinct) + " ";
  return list_of (text.c_str ());
}

// The condition that list_sort itself reports when its result is out of order, shared by the rows
// whose comparison breaks the rules.
const char *const final_check
    = "is_sorted (list_begin (list), list_end (list), less, aux)";

const death_case death_cases[] = {
  { "splice before head", "list_splice", "is_interior (before) || is_tail (before)",
    [] {
      // The range is empty, yet the head is still refused as a position: that check comes before
      // the early return.
      struct list *l = list_of ("1 2");
      list_splice (list_head (l), nth (l, 0), nth (l, 0));
    } },
  { "splice before null", "list_splice", "is_interior (before) || is_tail (before)",
    [] { list_splice (nullptr, nullptr, nullptr); } },
  { "splice last is head", "list_prev", "is_interior (elem) || is_tail (elem)",
    [] {
      // The report comes from list_prev because the splice steps back from last to find the final
      // element to move, and nothing precedes the head.
      struct list *l = list_of ("1 2"), *m = list_of ("3");
      list_splice (list_end (m), nth (l, 0), list_head (l));
    } },
  { "splice first is head", "list_splice", "is_interior (first)",
    [] {
      struct list *l = list_of ("1 2"), *m = list_of ("3");
      list_splice (list_end (m), list_head (l), list_end (l));
    } },
  { "splice last is first element", "list_splice", "is_interior (last)",
    [] {
      // The range runs backwards, from 2 to 1. The element before 1 is the head sentinel, so the
      // end of the range is not an interior element.
      struct list *l = list_of ("1 2"), *m = list_of ("3");
      list_splice (list_end (m), nth (l, 1), nth (l, 0));
    } },
  { "reverse null", "list_begin", "list != ((void *)0)", [] { list_reverse (nullptr); } },
  { "sort null list", "list_sort", "list != ((void *)0)",
    [] { list_sort (nullptr, nullptr, nullptr); } },
  { "sort null less", "list_sort", "less != ((void *)0)",
    [] { list_sort (list_of ("1"), nullptr, nullptr); } },
  { "insert_ordered null list", "list_insert_ordered", "list != ((void *)0)",
    [] { list_insert_ordered (nullptr, nullptr, nullptr, nullptr); } },
  { "insert_ordered null elem", "list_insert_ordered", "elem != ((void *)0)",
    [] { list_insert_ordered (list_of (""), nullptr, nullptr, nullptr); } },
  { "insert_ordered null less", "list_insert_ordered", "less != ((void *)0)",
    [] {
      // A valid non-null element, so that the check of less is the one that fails.
      static struct list_elem e;
      list_insert_ordered (list_of (""), &e, nullptr, nullptr);
    } },
  { "unique null list", "list_unique", "list != ((void *)0)",
    [] { list_unique (nullptr, nullptr, nullptr, nullptr); } },
  { "unique null less", "list_unique", "less != ((void *)0)",
    [] { list_unique (list_of (""), nullptr, nullptr, nullptr); } },
  { "max null", "list_begin", "list != ((void *)0)",
    [] { list_max (nullptr, key_less, nullptr); } },
  { "min null", "list_begin", "list != ((void *)0)",
    [] { list_min (nullptr, key_less, nullptr); } },

  // Comparisons that break their contract.  The sort must end, on its own
  // checks, however often the passes would otherwise go round.
  { "less true for two equal", "list_sort", final_check,
    [] { list_sort (list_of ("1a 1b"), less_or_equal, nullptr); } },
  { "less true for three equal", "list_sort", final_check,
    [] { list_sort (list_of ("1a 1b 1c"), less_or_equal, nullptr); } },
  { "less true for equal in a long list", "list_sort", final_check,
    [] { list_sort (scrambled (1000, 4), less_or_equal, nullptr); } },
  { "less always true on three", "list_sort", final_check,
    [] { list_sort (list_of ("1 2 3"), always_true, nullptr); } },
  { "less always true on many", "list_sort", final_check,
    [] { list_sort (scrambled (10000, 10000), always_true, nullptr); } },
  // 1 2 0: find_end_of_run answers 1 2 | 0, then the recheck asks 2<1 anew.
  { "less changes answer on first run", "inplace_merge", "is_sorted (a0, a1b0, less, aux)",
    [] { list_sort (list_of ("1 2 0"), turncoat<2>, nullptr); } },
  // 2 0 1: runs 2 | 0 1, and the recheck of the second run asks 1<0 anew.
  { "less changes answer on second run", "inplace_merge", "is_sorted (a1b0, b1, less, aux)",
    [] { list_sort (list_of ("2 0 1"), turncoat<2>, nullptr); } },
};

TUK_LIST_DIAGNOSTIC_SUITE (ListOrderedDiagnostic, death_cases);

} // namespace
} // namespace listordered
