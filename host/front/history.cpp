#include "front/history.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "builtins/core_builtins.h"
#include "builtins/number.h"
#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

// Entries kept when HISTSIZE (in memory) or HISTFILESIZE (in the file) is
// unset or no number.
constexpr size_t default_history_size = 1000;
// Beyond this a size is taken as this: nobody keeps a billion commands.
constexpr intmax_t largest_history_size = 1000000000;
// How long an append or a cut waits for another session to let go of the
// file's lock before it gives up (a session stopped while it held it).
constexpr int lock_attempts = 200;
constexpr long lock_pause_ns = 10 * 1000 * 1000;
// The marker of an entry written over several lines: "#+" and their number.
constexpr char multi_line_marker[] = "#+";

struct settings
{
  std::string file; // empty: no file
  size_t size = default_history_size;
  size_t file_size = default_history_size;
  bool ignore_space = false, ignore_dups = false, erase_dups = false;
};

size_t
size_of (const shell *sh, const char *name, size_t fallback)
{
  const std::string *text = sh->vars.get (name);
  intmax_t n;
  if (text == nullptr
      || !parse_number (text->c_str (), number_form::digits, 0,
                        largest_history_size, &n))
    return fallback;
  return (size_t)n;
}

settings
settings_of (const shell *sh)
{
  settings s;
  if (const std::string *file = sh->vars.get ("HISTFILE"))
    s.file = *file;
  s.size = size_of (sh, "HISTSIZE", default_history_size);
  s.file_size = size_of (sh, "HISTFILESIZE", s.size);
  const std::string *control = sh->vars.get ("HISTCONTROL");
  // Unset, a repeat of the line before is left out, as tuk always did;
  // set, it says all that is left out ("" nothing).
  if (control == nullptr)
    s.ignore_dups = true;
  else
    {
      size_t from = 0;
      while (from <= control->size ())
        {
          size_t colon = control->find (':', from);
          if (colon == std::string::npos)
            colon = control->size ();
          std::string word = control->substr (from, colon - from);
          bool both = word == "ignoreboth";
          s.ignore_space |= both || word == "ignorespace";
          s.ignore_dups |= both || word == "ignoredups";
          s.erase_dups |= word == "erasedups";
          from = colon + 1;
        }
    }
  return s;
}

bool
same_file (const struct stat &a, const struct stat &b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The user's own regular file, which the shell may replace.
bool
may_rewrite (const struct stat &st)
{
  return S_ISREG (st.st_mode) && st.st_uid == geteuid ();
}

// PATH opened with FLAGS and locked.  A cut in another session may rename
// a new file over the name while this one waits for the lock; the lock
// must be on the file the name leads to once it is held, or what is
// written lands in a file nobody reads again.  -1 with errno set on
// failure.
int
open_locked (const std::string &path, int flags)
{
  for (int attempt = 0; attempt < lock_attempts;)
    {
      int fd = open (path.c_str (), flags | O_CLOEXEC, 0600);
      if (fd < 0)
        return -1;
      while (flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
          if (errno != EWOULDBLOCK && errno != EINTR)
            {
              int e = errno;
              close (fd);
              errno = e;
              return -1;
            }
          if (++attempt == lock_attempts)
            {
              close (fd);
              errno = EWOULDBLOCK;
              return -1;
            }
          struct timespec pause = { 0, lock_pause_ns };
          nanosleep (&pause, nullptr);
        }
      struct stat held, named;
      if (fstat (fd, &held) == 0 && stat (path.c_str (), &named) == 0
          && same_file (held, named))
        return fd;
      close (fd);
    }
  errno = EWOULDBLOCK;
  return -1;
}

// Appends to TEXT what FD holds from where it is read up to its end, or
// LIMIT bytes of it; false, with errno set, when a read fails.  Plain
// reads: a history file may be something other than a regular file.
bool
read_up_to (int fd, off_t limit, std::string *text)
{
  char block[16384];
  while (limit > 0)
    {
      size_t want = (size_t)std::min<off_t> ((off_t)sizeof block, limit);
      ssize_t n = read (fd, block, want);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return false;
      if (n == 0)
        return true;
      text->append (block, (size_t)n);
      limit -= n;
    }
  return true;
}

bool
read_all (int fd, std::string *text)
{
  return read_up_to (fd, std::numeric_limits<off_t>::max (), text);
}

// ENTRIES without all but their newest KEEP; true when any went.
template <typename T>
bool
keep_newest (std::deque<T> *entries, size_t keep)
{
  if (entries->size () <= keep)
    return false;
  entries->erase (entries->begin (), entries->end () - (ptrdiff_t)keep);
  return true;
}

// Brings KNOWN up to the file open as FD (locked, with status ST): the
// entries other sessions appended since it was last looked at are counted
// from where it ended, all of them when it is another file now (a cut
// replaced it).  Appends are whole entries, so the part read starts at one.
void
count_entries (int fd, const struct stat &st, history_file_state *known)
{
  bool same = known->device == st.st_dev && known->inode == st.st_ino
              && known->size <= st.st_size;
  off_t from = same ? known->size : 0;
  if (!same)
    known->entries = 0;
  std::string text;
  // Where appends go does not depend on the offset (O_APPEND).
  if (lseek (fd, from, SEEK_SET) == from)
    read_up_to (fd, st.st_size - from, &text);
  known->entries += parse_history (text).size ();
  known->device = st.st_dev;
  known->inode = st.st_ino;
  known->size = st.st_size;
}

// ENTRY at the end of the file, with the file locked.  One write: shells
// appending at once never meet inside an entry.  After a write that falls
// short (a full disk) the rest is written once more, only to learn why
// the first stopped; when that fails too the entry is undone, so that the
// next one is not glued to half of it, and what it says is the error of
// the write that failed.
bool
append_entry (const std::string &path, const std::string &entry,
              history_file_state *known)
{
  int fd = open_locked (path, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = fstat (fd, &st) == 0;
  std::string text = history_file_form (entry);
  if (ok)
    {
      count_entries (fd, st, known);
      ok = write_all (fd, text.data (), text.size ());
      if (!ok)
        {
          int e = errno;
          if (ftruncate (fd, st.st_size) != 0)
            {
              // Nothing more to do about it; the first error is the one
              // that matters.
            }
          errno = e;
        }
    }
  if (ok)
    {
      known->size = (off_t)(st.st_size + text.size ());
      known->entries++;
    }
  int e = errno;
  close (fd);
  errno = e;
  return ok;
}

// Cuts the file back to its newest KEEP entries, when it is the user's own
// regular file; KNOWN is brought up to what it holds then.  Errors are
// left in errno with false.
bool
cut_file (const std::string &path, size_t keep, history_file_state *known)
{
  struct stat st;
  if (lstat (path.c_str (), &st) != 0)
    return errno == ENOENT;
  if (!may_rewrite (st))
    return true; // read, and appended to, but never replaced
  // O_NOFOLLOW: a link put in its place meanwhile is not followed.
  int fd = open_locked (path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0)
    return errno == ENOENT;
  std::string text;
  struct stat locked;
  bool ok = read_all (fd, &text) && fstat (fd, &locked) == 0;
  std::deque<std::string> entries;
  if (ok)
    {
      entries = parse_history (text);
      *known = { locked.st_dev, locked.st_ino, locked.st_size, entries.size () };
    }
  if (!ok || entries.size () <= keep || !may_rewrite (locked))
    {
      int e = errno;
      close (fd);
      errno = e;
      return ok;
    }
  keep_newest (&entries, keep);
  std::string cut;
  for (const std::string &e : entries)
    cut += history_file_form (e);
  // A fresh name of its own beside the file (O_EXCL, mode 0600): no
  // other session's, and nothing another user put there in advance.
  std::string temporary = path + ".XXXXXX";
  int out = mkostemp (&temporary[0], O_CLOEXEC);
  ok = out >= 0 && write_all (out, cut.data (), cut.size ())
       && fsync (out) == 0;
  if (out >= 0 && close (out) != 0)
    ok = false;
  // The name must still lead to the file that was read and locked, the
  // user's own: rename replaces whatever the name is then (a link itself,
  // never what it points to).
  struct stat now;
  bool still = ok && lstat (path.c_str (), &now) == 0
               && same_file (now, locked) && may_rewrite (now);
  struct stat renamed;
  if (still && rename (temporary.c_str (), path.c_str ()) == 0)
    {
      // The new file is known as it was written; until then nobody could
      // append to it, as the old one stayed locked.
      if (lstat (path.c_str (), &renamed) == 0)
        *known = { renamed.st_dev, renamed.st_ino, renamed.st_size,
                   entries.size () };
      close (fd);
      return true;
    }
  // Failed, or the name leads elsewhere now: the old file stays as it is.
  int e = errno;
  if (out >= 0)
    unlink (temporary.c_str ());
  close (fd);
  errno = e;
  return ok && !still;
}

std::string
load_file (const std::string &path)
{
  std::string text;
  int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC);
  if (fd >= 0)
    {
      if (flock (fd, LOCK_SH) != 0)
        {
          // Read it anyway: a lock is advice, and an entry half written
          // by a shell that takes none is still better than no history.
        }
      read_all (fd, &text);
      close (fd);
    }
  return text;
}

bool
is_blank_line (const std::string &line)
{
  return line.find_first_not_of (" \t\n") == std::string::npos;
}

} // namespace

std::deque<std::string>
parse_history (const std::string &text)
{
  std::deque<std::string> entries;
  size_t at = 0;
  auto next_line = [&text, &at] (std::string *line) {
    if (at >= text.size ())
      return false;
    size_t end = text.find ('\n', at);
    if (end == std::string::npos)
      end = text.size ();
    line->assign (text, at, end - at);
    at = end + 1;
    return true;
  };
  std::string line;
  while (next_line (&line))
    {
      intmax_t count;
      if (line.compare (0, strlen (multi_line_marker), multi_line_marker) == 0
          && parse_number (line.c_str () + strlen (multi_line_marker),
                           number_form::digits, 1, largest_history_size,
                           &count))
        {
          std::string entry, part;
          for (intmax_t i = 0; i < count && next_line (&part); i++)
            entry += (i > 0 ? "\n" : "") + part;
          entries.push_back (entry);
        }
      else if (!line.empty ())
        entries.push_back (line);
    }
  return entries;
}

std::string
history_file_form (const std::string &entry)
{
  size_t lines = (size_t)std::count (entry.begin (), entry.end (), '\n') + 1;
  if (lines == 1
      && entry.compare (0, strlen (multi_line_marker), multi_line_marker) != 0)
    return entry + "\n";
  return multi_line_marker + std::to_string (lines) + "\n" + entry + "\n";
}

void
history_list::start (shell *sh)
{
  // As bash does, the variable itself is set, so that it can be read,
  // changed or unset to keep no file.
  const std::string *home = sh->vars.get ("HOME");
  if (sh->vars.get ("HISTFILE") == nullptr && home != nullptr && !home->empty ())
    sh->vars.set ("HISTFILE", *home + "/.tuk_history");
  settings s = settings_of (sh);
  if (s.file.empty ())
    return;
  cut_file_back (s.file, s.file_size);
  for (const std::string &e : parse_history (load_file (s.file)))
    entries_.push_back ({ next_number_++, e });
  keep_at_most (s.size);
  generation_++;
}

bool
history_list::add (const shell *sh, const std::string &line)
{
  settings s = settings_of (sh);
  if (is_blank_line (line) || (s.ignore_space && line[0] == ' ')
      || (s.ignore_dups && !entries_.empty () && entries_.back ().line == line))
    return false;
  if (s.erase_dups)
    {
      auto same = [&line] (const history_entry &e) { return e.line == line; };
      size_t before = entries_.size ();
      size_t first = before > 0 ? entries_.front ().number : next_number_;
      entries_.erase (std::remove_if (entries_.begin (), entries_.end (), same),
                      entries_.end ());
      if (entries_.size () != before)
        {
          // Numbered by place, as bash numbers them.
          size_t number = first;
          for (history_entry &e : entries_)
            e.number = number++;
          next_number_ = number;
          generation_++;
        }
    }
  entries_.push_back ({ next_number_++, line });
  keep_at_most (s.size);
  if (s.file.empty ())
    return true;
  if (!append_entry (s.file, line, &file_))
    {
      report_file_error (s.file);
      return true;
    }
  // Counted with what the other sessions appended, so the file is cut
  // back however many share it.
  if (file_.entries > 2 * s.file_size)
    cut_file_back (s.file, s.file_size);
  return true;
}

void
history_list::clear ()
{
  entries_.clear ();
  // As in bash, numbering starts again: the next command is 1.
  next_number_ = 1;
  generation_++;
}

void
history_list::cut_file_back (const std::string &file, size_t keep)
{
  if (!cut_file (file, keep, &file_))
    report_file_error (file);
}

void
history_list::report_file_error (const std::string &file)
{
  // Once a session: a full disk would otherwise say so after every
  // command.
  if (!error_shown_)
    report_error (file.c_str ());
  error_shown_ = true;
}

void
history_list::keep_at_most (size_t size)
{
  if (keep_newest (&entries_, size))
    generation_++;
}

history_list &
shell_history ()
{
  static history_list list;
  return list;
}

} // namespace tuk
