// The functions behind the table's entries (builtins.cpp), one file of
// host/builtins/ each or a few related ones to a file.  Each takes the
// shell and its words, argv[0] its name, and returns its status.
#ifndef TUK_HOST_BUILTIN_FUNCTIONS_H
#define TUK_HOST_BUILTIN_FUNCTIONS_H

namespace tuk
{

struct shell;

// builtin_cd.cpp
int builtin_cd (shell *sh, char **argv);
int builtin_pwd (shell *sh, char **argv);

// core_builtins.cpp
int builtin_exit (shell *sh, char **argv);
int builtin_true (shell *sh, char **argv);
int builtin_false (shell *sh, char **argv);

// builtin_variables.cpp
int builtin_export (shell *sh, char **argv);
int builtin_readonly (shell *sh, char **argv);
int builtin_unset (shell *sh, char **argv);
int builtin_local (shell *sh, char **argv);

// builtin_set.cpp
int builtin_set (shell *sh, char **argv);
int builtin_shift (shell *sh, char **argv);

// builtin_read.cpp
int builtin_read (shell *sh, char **argv);

// builtin_getopts.cpp
int builtin_getopts (shell *sh, char **argv);

// builtin_trap.cpp
int builtin_trap (shell *sh, char **argv);

// builtin_process.cpp
int builtin_umask (shell *sh, char **argv);
int builtin_times (shell *sh, char **argv);

// builtin_jobs.cpp
int builtin_jobs (shell *sh, char **argv);
int builtin_fg (shell *sh, char **argv);
int builtin_bg (shell *sh, char **argv);
// kill [-s SIG | -n N | -SIG] PID | %JOB ..., and kill -l [N | SIG]...:
// a job gets the signal in all its processes (and SIGCONT after it, when
// it is stopped), as in bash, with or without job control.
int builtin_kill (shell *sh, char **argv);
// wait [PID | %JOB]...: until each (or every background job) has ended;
// the status of the last operand, 127 for one that is no child or job, 0
// without operands.  A pid whose job already ended gives its status once.
int builtin_wait (shell *sh, char **argv);

// builtin_lookup.cpp
int builtin_command (shell *sh, char **argv);
int builtin_type (shell *sh, char **argv);
int builtin_hash (shell *sh, char **argv);
int builtin_alias (shell *sh, char **argv);
int builtin_unalias (shell *sh, char **argv);

} // namespace tuk

#endif
