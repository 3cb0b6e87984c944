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

// builtin_lookup.cpp
int builtin_command (shell *sh, char **argv);
int builtin_type (shell *sh, char **argv);
int builtin_hash (shell *sh, char **argv);
int builtin_alias (shell *sh, char **argv);
int builtin_unalias (shell *sh, char **argv);

} // namespace tuk

#endif
