// The floor under list_sort: the comparison calls that a sort made, replayed
// in the same order on the same records, with none of the list work around
// them.  It lives in a shared object of its own so that, as from the sort,
// every call crosses from one object into the benchmark program's code.
#include <stddef.h>
#include <stdint.h>

#include <tuk/list.h>

extern "C" __attribute__ ((visibility ("default"))) size_t
list_sort_replay (const uint32_t *pairs, size_t count, char *base,
                  size_t stride, size_t link_offset, list_less_func *less,
                  void *aux)
{
  // The answers are summed, not branched on: what is left is the calls and
  // the loads of the keys they compare, which the processor may overlap
  // freely since no address depends on an answer.
  size_t trues = 0;
  for (size_t i = 0; i < count; i++)
    {
      const struct list_elem *a
          = (const struct list_elem *)(base + pairs[2 * i] * stride
                                       + link_offset);
      const struct list_elem *b
          = (const struct list_elem *)(base + pairs[2 * i + 1] * stride
                                       + link_offset);
      trues += less (a, b, aux);
    }
  return trues;
}
