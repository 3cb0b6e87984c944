/* A handler written in C, so that the header is compiled as C as well: its
 * declarations and sa_sigaction_t have to stand there on their own. */
#include "tuk-sys-utils.h"

volatile sig_atomic_t signal_c_handler_calls;

static void
count_call (int sig, siginfo_t *info, void *context)
{
  (void)context;
  if (info != ((void *)0) && info->si_signo == sig)
    signal_c_handler_calls++;
}

const sa_sigaction_t signal_c_handler = count_call;
