/* Links the installed object for its list library and error reporting,
 * uses the records a host shares with its plug-ins and reaches the glob
 * plug-in's entry by name. */
#include <errno.h>
#include <stdio.h>

#include <tuk/glob_expansion.h>
#include <tuk/list.h>
#include <tuk/tuk-plugin.h>
#include <tuk/tuk-sys-utils.h>

struct item
{
  int value;
  struct list_elem elem;
};

int
main (void)
{
  struct list items;
  struct item a = { 1, { NULL, NULL } }, b = { 2, { NULL, NULL } },
              c = { 3, { NULL, NULL } };
  list_init (&items);
  list_push_back (&items, &b.elem);
  list_push_front (&items, &a.elem);
  list_push_back (&items, &c.elem);
  for (struct list_elem *e = list_begin (&items); e != list_end (&items);
       e = list_next (e))
    printf ("%d ", list_record_of (e, struct item, elem)->value);
  printf ("size %zu record %zu hook %d\n", list_size (&items),
          sizeof (struct pipeline_record),
          tuk_module.pipeline_hook == expand_glob);
  errno = ENOENT;
  tuk_sys_error ("consumer: ");
  return 0;
}
