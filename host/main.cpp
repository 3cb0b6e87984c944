// tuk: a small shell that hands every pipeline to its plug-ins before it
// runs it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "parse.h"
#include "pipeline.h"
#include "shell.h"
#include "signals.h"
#include <tuk/tuk-sys-utils.h>

namespace tuk
{

namespace
{

const char usage_text[]
    = "usage: tuk [-p PLUGIN.so]... [-n] [-c LINE | FILE]\n"
      "  -p PLUGIN.so  load this plug-in (repeatable; replaces the default)\n"
      "  -n            show each pipeline as the plug-ins rewrote it; run "
      "nothing\n"
      "  -c LINE       run LINE (several lines run in order)\n"
      "  FILE          read lines from FILE\n"
      "  -h            show this help\n"
      "Without -c and FILE, lines come from standard input, with a prompt "
      "when it is a terminal.\n";

std::string
directory_of (const std::string &path)
{
  size_t slash = path.rfind ('/');
  return slash == std::string::npos ? "." : path.substr (0, slash);
}

std::string
executable_directory ()
{
  char buf[PATH_MAX];
  ssize_t n = readlink ("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return ".";
  buf[n] = '\0';
  return directory_of (buf);
}

// PATH without its .. steps when it exists, for the messages that name it.
bool
exists (std::string *path)
{
  char *resolved = realpath (path->c_str (), nullptr);
  if (resolved == nullptr)
    return false;
  *path = resolved;
  free (resolved);
  return true;
}

// The plug-in that comes with this binary: the installed one relative to
// an installed tuk, otherwise the one built beside it in the build tree.
std::string
default_plugin ()
{
  std::string dir = executable_directory ();
  std::string installed = dir + "/" TUK_INSTALLED_PLUGIN;
  if (exists (&installed))
    return installed;
  std::string built = dir + "/" TUK_BUILT_PLUGIN;
  if (exists (&built))
    return built;
  return installed;
}

// dlerror names the file first; the message names it once.
std::string
load_reason (const std::string &path)
{
  const char *text = dlerror ();
  std::string reason = text != nullptr ? text : "unknown error";
  if (reason.compare (0, path.size () + 2, path + ": ") == 0)
    reason.erase (0, path.size () + 2);
  return reason;
}

void
unload_plugins (shell *sh)
{
  for (size_t i = sh->plugins.size (); i-- > 0;)
    dlclose (sh->plugins[i].handle);
  sh->plugins.clear ();
}

bool
load_plugin (shell *sh, std::string path)
{
  // A bare name is a file here, not a library for the loader to search for.
  if (path.find ('/') == std::string::npos)
    path = "./" + path;
  void *handle = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    {
      fprintf (stderr, "tuk: %s: %s\n", path.c_str (),
               load_reason (path).c_str ());
      return false;
    }
  for (const plugin &p : sh->plugins)
    if (p.handle == handle)
      {
        // The same object twice is loaded and initialised once.
        dlclose (handle);
        return true;
      }
  module_descriptor *module
      = static_cast<module_descriptor *> (dlsym (handle, "tuk_module"));
  if (module == nullptr)
    {
      fprintf (stderr, "tuk: %s: not a tuk plug-in: no tuk_module\n",
               path.c_str ());
      dlclose (handle);
      return false;
    }
  if (module->number != TUK_MODULE_NUMBER)
    {
      fprintf (stderr,
               "tuk: %s: not a tuk plug-in: tuk_module has number %d, "
               "not %d\n",
               path.c_str (), (int)module->number, TUK_MODULE_NUMBER);
      dlclose (handle);
      return false;
    }
  sh->plugins.push_back ({ path, handle, module });
  return true;
}

// Keeps 0, 1 and 2 taken, so that no descriptor the shell opens later
// becomes a program's standard stream by accident.
void
ensure_standard_descriptors ()
{
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl (fd, F_GETFD) < 0 && errno == EBADF)
      {
        int null = open ("/dev/null", O_RDWR);
        if (null >= 0 && null != fd)
          close (null);
      }
}

void
run_text (shell *sh, const std::string &text)
{
  size_t start = 0;
  while (start <= text.size () && !sh->run.exit_requested)
    {
      size_t end = text.find ('\n', start);
      if (end == std::string::npos)
        end = text.size ();
      process_line (sh, text.substr (start, end - start));
      start = end + 1;
    }
}

} // namespace

int
process_line (shell *sh, const std::string &line)
{
  parsed_line parsed;
  std::string error;
  if (!parse_line (line, &parsed, &error))
    {
      fprintf (stderr, "tuk: syntax error: %s\n", error.c_str ());
      sh->run.status = 2;
      return 0;
    }
  if (parsed.commands.empty ())
    return 0;

  pipeline_record *pipeline = build_pipeline (parsed);
  for (const plugin &p : sh->plugins)
    if (p.module->pipeline_hook != nullptr)
      p.module->pipeline_hook (pipeline);

  int signal_number = 0;
  if (sh->preview)
    {
      for (command_record *command : commands_of (pipeline))
        printf ("%s\n", describe_command (command).c_str ());
      sh->run.status = 0;
    }
  else
    signal_number = run_pipeline (pipeline, &sh->run);
  free_pipeline (pipeline);
  return signal_number;
}

void
run_lines (shell *sh, int fd)
{
  std::string line;
  bool have_line = false;
  while (!sh->run.exit_requested)
    {
      char c;
      ssize_t n = read (fd, &c, 1);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          if (n < 0)
            tuk_sys_error ("tuk: read: ");
          if (have_line)
            process_line (sh, line);
          return;
        }
      if (c == '\n')
        {
          process_line (sh, line);
          line.clear ();
          have_line = false;
        }
      else
        {
          line += c;
          have_line = true;
        }
    }
}

} // namespace tuk

int
main (int argc, char **argv)
{
  using namespace tuk;
  ensure_standard_descriptors ();
  signals_init ();

  shell sh;
  std::vector<std::string> plugin_paths;
  const char *command_text = nullptr;
  int opt;
  opterr = 0;
  while ((opt = getopt (argc, argv, "+:hnp:c:")) != -1)
    switch (opt)
      {
      case 'h':
        fputs (usage_text, stdout);
        return 0;
      case 'n':
        sh.preview = true;
        break;
      case 'p':
        plugin_paths.push_back (optarg);
        break;
      case 'c':
        command_text = optarg;
        break;
      case ':':
        fprintf (stderr, "tuk: option -%c needs an argument\n", optopt);
        fputs (usage_text, stderr);
        return 2;
      default:
        fprintf (stderr, "tuk: unknown option -%c\n", optopt);
        fputs (usage_text, stderr);
        return 2;
      }
  const char *file = nullptr;
  if (optind < argc)
    file = argv[optind++];
  if (optind < argc || (file != nullptr && command_text != nullptr))
    {
      fputs (usage_text, stderr);
      return 2;
    }

  if (plugin_paths.empty ())
    plugin_paths.push_back (default_plugin ());
  for (const std::string &path : plugin_paths)
    if (!load_plugin (&sh, path))
      {
        unload_plugins (&sh);
        return 2;
      }

  int script = -1;
  if (file != nullptr)
    {
      script = open (file, O_RDONLY | O_CLOEXEC);
      if (script < 0)
        {
          tuk_sys_error ("tuk: %s: ", file);
          unload_plugins (&sh);
          return 2;
        }
    }

  for (const plugin &p : sh.plugins)
    if (p.module->init_hook != nullptr)
      p.module->init_hook (nullptr);

  if (command_text != nullptr)
    run_text (&sh, command_text);
  else if (script >= 0)
    {
      run_lines (&sh, script);
      close (script);
    }
  else if (isatty (0))
    run_interactive (&sh);
  else
    run_lines (&sh, 0);

  fflush (stdout);
  unload_plugins (&sh);
  return sh.run.status;
}
