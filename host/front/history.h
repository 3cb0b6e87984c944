// The history of an interactive shell: the commands typed, numbered from 1
// as they were typed, in memory and in the history file ($HISTFILE, by
// default ~/.tuk_history), which every tuk of the user appends to.
//
// The shell's variables decide what is kept: HISTSIZE entries in memory
// (default 1000), HISTFILESIZE in the file (default HISTSIZE; the file is
// cut back to that when the shell starts, and whenever it has grown to
// twice that), HISTCONTROL (ignorespace, ignoredups, erasedups, ignoreboth)
// what is left out.  They are read when they are needed, so an assignment
// takes effect at the next command.
//
// The file is shared by sessions that run and end at the same time, and
// may sit in a directory other users can write: appends and cuts hold an
// advisory lock on it (flock), an append is one write undone when it
// falls short, and a cut writes a new file made with mkstemp beside it and
// renames it over the old one only while that is still the user's own
// regular file.  A history file that is a link, or another user's, is read
// and appended to but never rewritten.
#ifndef TUK_HOST_FRONT_HISTORY_H
#define TUK_HOST_FRONT_HISTORY_H

#include <stddef.h>
#include <sys/types.h>

#include <deque>
#include <string>

namespace tuk
{

struct shell;

struct history_entry
{
  size_t number; // 1 for the first command of the session's history
  std::string line; // as typed; a command of several lines holds newlines
};

// What a session knows of the history file: which file it is, how long
// it was when last looked at, and how many entries that held.
struct history_file_state
{
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  size_t entries = 0;
};

class history_list
{
public:
  // Takes the file that SH's variables name, cut back first when it has
  // grown too long, as the first entries; HISTFILE is set to the default
  // file when it is unset and there is a HOME.
  void start (shell *sh);

  // LINE typed at the prompt, a command of several lines as one; it goes
  // to memory and to the end of the file unless HISTCONTROL or its being
  // blank keeps it out.  True when it was kept.
  bool add (const shell *sh, const std::string &line);

  // history -c: forgets every entry in memory (the file stays).
  void clear ();

  const std::deque<history_entry> &entries () const { return entries_; }

  // Changes whenever entries other than the newest change (a clear, an
  // erased duplicate, the oldest dropped), for an editor that keeps a copy.
  unsigned generation () const { return generation_; }

private:
  // Memory's entries without all but the newest SIZE.
  void keep_at_most (size_t size);
  // FILE cut back to its newest KEEP entries, a failure reported.
  void cut_file_back (const std::string &file, size_t keep);
  // The error in errno about FILE, on standard error the first time only.
  void report_file_error (const std::string &file);

  std::deque<history_entry> entries_;
  size_t next_number_ = 1;
  unsigned generation_ = 0;
  history_file_state file_;
  bool error_shown_ = false;
};

// The shell's one history.
history_list &shell_history ();

// The built-ins, as bash has them.  `history [N]` lists the newest N
// entries (all by default) as "%5d  LINE"; `history -c` forgets them.
// `fc -l [-nr] [FIRST [LAST]]` lists a range of them as "N\t LINE",
// FIRST and LAST numbers (negative: back from the fc command itself) or
// the newest command starting with that text; by default the 16 before
// the fc command.
int builtin_history (shell *sh, char **argv);
int builtin_fc (shell *sh, char **argv);

// The history file's entries, in order (for the tests' sake too): one a
// line, or "#+N" and then N lines of one entry, the form entries of several
// lines, or that themselves start with "#+", are written in.
std::deque<std::string> parse_history (const std::string &text);

// ENTRY as the file holds it, newline included.
std::string history_file_form (const std::string &entry);

} // namespace tuk

#endif
