// Finding, loading, initialising and unloading the plug-ins.
#ifndef TUK_HOST_PLUGINS_H
#define TUK_HOST_PLUGINS_H

#include <string>

#include "shell.h"

namespace tuk
{

// The plug-in that comes with this binary: the installed one relative to
// an installed tuk, otherwise the one built beside it in the build tree.
std::string default_plugin ();

// Loads PATH into SH->plugins; on failure says why and gives false.
bool load_plugin (shell *sh, std::string path);

// Calls every plug-in's init_hook in order.  BANNERS_TO_STDERR: what they
// print on standard output goes to standard error instead, so that the
// output of a script or of -c is only what its commands print.
void init_plugins (shell *sh, bool banners_to_stderr);

void unload_plugins (shell *sh);

} // namespace tuk

#endif
