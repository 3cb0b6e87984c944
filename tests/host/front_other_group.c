/* Preloaded into tuk: its effective group is not its real one, as in a
   set-group-ID tuk. */
#include <unistd.h>

gid_t
getegid (void)
{
  return getgid () + 1;
}
