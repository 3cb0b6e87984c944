/* Intrusive doubly linked lists with head and tail sentinels.
 *
 * A record that is to be listed embeds a struct list_elem; a struct list is a
 * header holding two sentinel elements, the head before the first element and
 * the tail after the last.  The library only rewrites the two links of the
 * elements it is handed.  It never allocates, copies or frees, and it keeps
 * no state of its own.
 *
 *     head <-> e1 <-> e2 <-> ... <-> ek <-> tail
 *
 * The head's prev and the tail's next are null; every other link of a
 * well-formed list is non-null.  An element is classified by its own two
 * links alone: head (prev null, next not), interior (both non-null), tail
 * (next null, prev not).  The assertions below test exactly that, so they
 * catch a sentinel or an unlinked, zeroed element in the wrong place, but
 * not an element of some other list: keeping lists apart is the caller's
 * part.
 *
 * Because the header points into itself and the end elements point into the
 * header, a struct list must not be copied or moved once list_init has run,
 * nor a record moved while its element is linked.
 *
 * Every broken precondition is a programming error; there are no error
 * codes.  Those under "Requires" below are asserted in every build, and the
 * report names the condition, this source file, the line and the operation
 * in which the assertion stands, then aborts.  Those under "Not checked"
 * (a list initialised before use, an element that is in no list, a range
 * that lies in one list, a LESS that is a strict weak order) cannot be told
 * from the links at hand and are the caller's to keep: breaking one
 * corrupts the lists involved, or, for a LESS, may fail one of list_sort's
 * self-checks.
 *
 * Threads: nothing is locked.  A list shared between threads must be
 * serialised by its owner, reads included.
 *
 * This header compiles as C and as C++. */
#ifndef TUK_LIST_H
#define TUK_LIST_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#define TUK_LIST_STATIC_ASSERT static_assert
#else
#define TUK_LIST_STATIC_ASSERT _Static_assert
#endif

#ifndef TUK_API
#define TUK_API __attribute__ ((visibility ("default")))
#endif

struct list_elem
{
  struct list_elem *prev; /* null in a head sentinel */
  struct list_elem *next; /* null in a tail sentinel */
};

struct list
{
  struct list_elem head; /* first member: a list's address is its head's */
  struct list_elem tail;
};

#ifndef __cplusplus
typedef struct list_elem list_elem;
typedef struct list list;
#endif

/* The layouts are shared with the host, which builds its pipelines' command
 * lists in this form and reads the tail's prev directly. */
TUK_LIST_STATIC_ASSERT (sizeof (struct list_elem) == 16, "list_elem size");
TUK_LIST_STATIC_ASSERT (offsetof (struct list_elem, prev) == 0, "prev offset");
TUK_LIST_STATIC_ASSERT (offsetof (struct list_elem, next) == 8, "next offset");
TUK_LIST_STATIC_ASSERT (sizeof (struct list) == 32, "list size");
TUK_LIST_STATIC_ASSERT (offsetof (struct list, head) == 0, "head offset");
TUK_LIST_STATIC_ASSERT (offsetof (struct list, tail) == 16, "tail offset");

/* True exactly when *A orders strictly before *B.  Two elements that are
 * equal in the order give false both ways.  AUX is the pointer that the
 * caller handed to the ordered operation, passed on untouched.  The function
 * receives the embedded elements, not the records. */
typedef bool list_less_func (const struct list_elem *a,
                             const struct list_elem *b, void *aux);

/* The record of type TYPE whose member MEMBER is the list_elem at ELEM.
 * Tests nothing: ELEM must really be that member of such a record. */
#define list_record_of(elem, type, member)                                    \
  ((type *)((char *)(elem) - offsetof (type, member)))

/* list_init - make LIST empty.
 * Requires: LIST is not null.
 * Effects:  writes the two sentinels only; elements that LIST held keep
 *           their links (they are simply no longer reachable from it).
 * Complexity: constant. */
TUK_API void list_init (struct list *list);

/* list_begin - the first element, or the tail sentinel of an empty list.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_begin (struct list *list);

/* list_next - the element after ELEM; the tail sentinel after the last.
 * Requires: ELEM is a head sentinel or an interior element, so a forward
 *           walk tests for list_end before it advances.
 * Complexity: constant. */
TUK_API struct list_elem *list_next (struct list_elem *elem);

/* list_end - the tail sentinel: the end of a forward walk.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_end (struct list *list);

/* list_rbegin - the last element, or the head sentinel of an empty list.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_rbegin (struct list *list);

/* list_prev - the element before ELEM; the head sentinel before the first.
 * Requires: ELEM is an interior element or a tail sentinel.
 * Complexity: constant. */
TUK_API struct list_elem *list_prev (struct list_elem *elem);

/* list_rend - the head sentinel: the end of a backward walk.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_rend (struct list *list);

/* list_head - the head sentinel (the same as list_rend), usable as a
 * position: list_next of it is the first element.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_head (struct list *list);

/* list_tail - the tail sentinel (the same as list_end), usable as a
 * position: inserting before it appends.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API struct list_elem *list_tail (struct list *list);

/* list_insert - link ELEM immediately before BEFORE.
 * Requires: BEFORE is an interior element or a tail sentinel (checked
 *           first), ELEM is not null.  Not checked: ELEM is in no list.
 * Effects:  both links of ELEM are written without being read, so ELEM
 *           need not be initialised.
 * Complexity: constant. */
TUK_API void list_insert (struct list_elem *before, struct list_elem *elem);

/* list_push_front - insert ELEM as the first element of LIST.
 * Requires: as list_begin, then as list_insert.  Complexity: constant. */
TUK_API void list_push_front (struct list *list, struct list_elem *elem);

/* list_push_back - insert ELEM as the last element of LIST.
 * Requires: as list_end, then as list_insert.  Complexity: constant. */
TUK_API void list_push_back (struct list *list, struct list_elem *elem);

/* list_remove - unlink ELEM and return the element that followed it (the
 * tail sentinel if ELEM was the last), the next cursor of a forward walk
 * that removes as it goes.
 * Requires: ELEM is interior.  Not checked: ELEM is in a list right now; an
 *           element removed earlier still looks interior.
 * Effects:  ELEM's own links are left naming its former neighbours.
 * Complexity: constant. */
TUK_API struct list_elem *list_remove (struct list_elem *elem);

/* list_pop_front - unlink and return the first element.
 * Requires: as list_front.  Complexity: constant. */
TUK_API struct list_elem *list_pop_front (struct list *list);

/* list_pop_back - unlink and return the last element.
 * Requires: as list_back.  Complexity: constant. */
TUK_API struct list_elem *list_pop_back (struct list *list);

/* list_front - the first element.
 * Requires: LIST is not null and not empty.  Complexity: constant. */
TUK_API struct list_elem *list_front (struct list *list);

/* list_back - the last element.
 * Requires: LIST is not null and not empty.  Complexity: constant. */
TUK_API struct list_elem *list_back (struct list *list);

/* list_size - the number of elements, counted by a walk.
 * Requires: LIST is not null.
 * Complexity: linear; use list_empty to test for emptiness. */
TUK_API size_t list_size (struct list *list);

/* list_empty - whether LIST holds no element.
 * Requires: LIST is not null.  Complexity: constant. */
TUK_API bool list_empty (struct list *list);

/* Splicing, reversal and ordered operations.
 *
 * [FIRST, LAST) is the range of elements from FIRST up to but not including
 * LAST, following next links within one list; LAST may be the tail
 * sentinel.  The ordered operations take LESS, a strict weak order (equal
 * means neither is less than the other) that gives the same answer for the
 * same pair throughout the call and changes no list involved, and hand AUX
 * to every call of it untouched; that LESS is such an order is not checked,
 * beyond what list_sort's self-checks happen to catch.  Like the rest of
 * the library they only relink: nothing is allocated, and no element
 * changes its address. */

/* list_splice - move the range [FIRST, LAST) out of whatever list holds it
 * and link it, in order, immediately before BEFORE, in the same list or in
 * another one.
 * Requires: BEFORE is an interior element or a tail sentinel (checked
 *           first, even for an empty range).  Only when FIRST differs from
 *           LAST: LAST is an interior element or a tail sentinel (reported
 *           by list_prev), FIRST is interior, and the element before LAST
 *           is interior (so LAST is not the first element of its list).
 *           Not checked: FIRST lies no later than LAST in one list; BEFORE
 *           is not one of [FIRST, LAST), though it may be LAST itself.
 * Effects:  an empty range changes nothing and neither FIRST nor LAST is
 *           read.  The range is cut out before BEFORE's neighbour is read,
 *           so a BEFORE equal to LAST leaves the list as it was.  A list
 *           that gives up all its elements is left empty and valid.
 * Complexity: constant; the range is never walked. */
TUK_API void list_splice (struct list_elem *before, struct list_elem *first,
                          struct list_elem *last);

/* list_reverse - reverse the order of LIST's elements in place.
 * Requires: LIST is not null (reported by list_begin).
 * Effects:  the links of an empty list are not touched.
 * Complexity: linear, one walk. */
TUK_API void list_reverse (struct list *list);

/* list_sort - sort LIST by LESS, stably: equal elements keep their order.
 * Requires: LIST is not null, then LESS is not null.  The result is
 *           checked: after the last pass the whole list must be sorted by
 *           LESS, and each merge rechecks the runs it is given, so a LESS
 *           that is not a strict weak order, or changes its answers, can
 *           fail an assertion here.
 * Effects:  a bottom-up natural merge sort: each pass finds the runs
 *           (stretches in which no element is less than its predecessor)
 *           and merges neighbouring pairs by relinking, one element per
 *           move.  Only a few locals are used, whatever the length.  A LESS
 *           that is not a strict weak order may keep the runs from ever
 *           coming together; the passes stop once they exceed what any
 *           strict weak order could need, and the final check decides.
 * Complexity: for n elements in R runs at most ceil(log2 R) passes (one
 *           when R is 0 or 1) of fewer than 3n calls of LESS each, plus
 *           n - 1 for the final check: O(n log n) calls, 2(n - 1) for a
 *           sorted list, none for fewer than two elements. */
TUK_API void list_sort (struct list *list, list_less_func *less, void *aux);

/* list_insert_ordered - insert ELEM into LIST, which is expected to be
 * sorted by LESS, behind every element equal to it.
 * Requires: LIST, ELEM and LESS are not null, in this order.  Not checked:
 *           ELEM is in no list; LIST is sorted (in an unsorted list ELEM
 *           goes in front of the first element it is less than, or last).
 * Complexity: at most n calls of LESS. */
TUK_API void list_insert_ordered (struct list *list, struct list_elem *elem,
                                  list_less_func *less, void *aux);

/* list_unique - of each stretch of adjacent equal elements keep only the
 * first; on a list sorted by LESS every value then occurs once.
 * Requires: LIST is not null, then LESS is not null.  Not checked:
 *           DUPLICATES is null or a list other than LIST.
 * Effects:  each removed element is appended to DUPLICATES, in its order
 *           in LIST, or only unlinked when DUPLICATES is null.  An empty
 *           LIST returns at once and leaves DUPLICATES alone.
 * Complexity: between n - 1 and 2(n - 1) calls of LESS; none when empty. */
TUK_API void list_unique (struct list *list, struct list *duplicates,
                          list_less_func *less, void *aux);

/* list_max - the first of the largest elements by LESS, or the tail
 * sentinel of an empty list.
 * Requires: LIST is not null (reported by list_begin).  Not checked: LESS
 *           is not null (it is first called for two elements).
 * Complexity: n - 1 calls of LESS; none for fewer than two elements. */
TUK_API struct list_elem *list_max (struct list *list, list_less_func *less,
                                    void *aux);

/* list_min - the first of the smallest elements by LESS, or the tail
 * sentinel of an empty list.
 * Requires: as list_max.
 * Complexity: n - 1 calls of LESS; none for fewer than two elements. */
TUK_API struct list_elem *list_min (struct list *list, list_less_func *less,
                                    void *aux);

#ifdef __cplusplus
}
#endif

#endif
