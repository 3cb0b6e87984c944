// The basic list operations of the object under test, bound by name, for
// every program that drives lists in the object (the suites, the fuzz
// target).  Include <tuk/list.h> and "object.h" first, then this inside
// the program's own namespace: each name there then calls into the object,
// as object.h describes.  No include guard: it declares names in whatever
// namespace includes it.

TUK_BIND (list_init);
TUK_BIND (list_begin);
TUK_BIND (list_next);
TUK_BIND (list_end);
TUK_BIND (list_rbegin);
TUK_BIND (list_prev);
TUK_BIND (list_rend);
TUK_BIND (list_head);
TUK_BIND (list_tail);
TUK_BIND (list_insert);
TUK_BIND (list_push_front);
TUK_BIND (list_push_back);
TUK_BIND (list_remove);
TUK_BIND (list_pop_front);
TUK_BIND (list_pop_back);
TUK_BIND (list_front);
TUK_BIND (list_back);
TUK_BIND (list_size);
TUK_BIND (list_empty);
