/* A handler as a C host would write one, in strict ISO C (see signal.cmake):
 * sa_sigaction_t and the fields of siginfo_t must be usable there, whatever
 * feature macros the host chose. */
#include <tuk/tuk-sys-utils.h>

volatile sig_atomic_t signal_c_handler_calls;

static void
count_call (int sig, siginfo_t *info, void *context)
{
  (void)context;
  if (info != ((void *)0) && info->si_signo == sig)
    signal_c_handler_calls++;
}

const sa_sigaction_t signal_c_handler = count_call;
