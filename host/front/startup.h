// The files a shell reads as it starts: /etc/profile and ~/.profile for a
// login shell, then for an interactive one the file $ENV names (its value
// parameter-expanded) or else ~/.tukrc.
#ifndef TUK_HOST_STARTUP_H
#define TUK_HOST_STARTUP_H

#include <string>

namespace tuk
{

struct shell;

// Reads the start-up files that apply.  NORC (--norc) leaves out $ENV and
// ~/.tukrc.  None is read by a shell whose real and effective user or
// group differ (a set-user-ID tuk would run the caller's commands with
// its owner's rights), as sh and bash do.
void run_startup_files (shell *sh, bool login, bool norc);

// Runs the commands of FILE in SH, each error named by FILE and its line.
// A syntax error ends the file, not the shell.  A FILE that does not exist
// is nothing to run; one that cannot be read is reported.  False when it
// could not be read.
bool run_startup_file (shell *sh, const std::string &file);

} // namespace tuk

#endif
