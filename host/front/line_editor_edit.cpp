// The editor on libedit: Emacs keys, the shell's history (history.h) under
// Up and Down, and Tab completing the word before the cursor
// (completion.h), the matches listed under the line when there are several.
//
// libedit has the terminal only while a line is read: it switches to its
// own modes before the prompt and back to the modes it found once the
// line is in, reading them afresh every time, so a program that changed
// them between lines (stty) and a terminal that was lent to a job in the
// meantime are both taken as they are.  libedit's own signal handling
// stays off: SIGINT and SIGQUIT belong to catch_interrupts, and the byte
// reader below turns the note they leave into an interrupted read.
#include "front/line_editor.h"

#include <dlfcn.h>
#include <errno.h>
#include <histedit.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "front/completion.h"
#include "front/history.h"
#include "front/prompt.h"
#include "jobs/signals.h"
#include "report.h"

// The libedit functions the editor calls, all through `edit` below.
#define TUK_LIBEDIT_FUNCTIONS(F)                                              \
  F (el_init) F (el_end) F (el_set) F (el_wset) F (el_get) F (el_gets)        \
  F (el_wgetc) F (el_line) F (el_insertstr) F (el_deletestr) F (el_resize)    \
  F (el_source) F (history_init) F (history_end) F (history)

namespace tuk
{

namespace
{
// libedit is opened when an interactive shell sets up its editor, not
// linked: as a needed library it and the three it needs themselves were
// loaded and relocated at every start, a script's and every `tuk -c` too,
// and that took longer than the rest of the shell's start-up.  Without
// it at run time the shell reads plain lines.
struct libedit_functions
{
#define TUK_LIBEDIT_FUNCTION(name) decltype (&::name) name;
  TUK_LIBEDIT_FUNCTIONS (TUK_LIBEDIT_FUNCTION)
#undef TUK_LIBEDIT_FUNCTION
};

libedit_functions edit;

// Whether libedit could be opened and has every function the editor
// calls; asked once.
bool
load_libedit ()
{
  static const bool loaded = [] {
    // Found through tuk's own RUNPATH and then the system's directories,
    // never the current one.
    void *handle = dlopen (TUK_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return false;
    bool all = true;
#define TUK_LIBEDIT_FUNCTION(name)                                            \
  all = all                                                                   \
        && (edit.name = reinterpret_cast<decltype (&::name)> (                \
                dlsym (handle, #name)))                                       \
               != nullptr;
    TUK_LIBEDIT_FUNCTIONS (TUK_LIBEDIT_FUNCTION)
#undef TUK_LIBEDIT_FUNCTION
    return all;
  }();
  return loaded;
}

// As many matches as this are listed only after a yes, whatever the
// window: measuring them for columns would itself take a while.
constexpr size_t query_items = 100;

// Set by SIGWINCH; the editor takes the terminal's new size before the
// next key it reads.
volatile sig_atomic_t window_changed = 0;

void
on_window_change (int, siginfo_t *, void *)
{
  window_changed = 1;
}

// Characters (not bytes) in TEXT, as libedit counts them for deleting.
int
char_count (const char *text, size_t bytes)
{
  mbstate_t state;
  memset (&state, 0, sizeof state);
  int count = 0;
  size_t i = 0;
  while (i < bytes)
    {
      size_t n = mbrlen (text + i, bytes - i, &state);
      if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
        {
          n = 1;
          memset (&state, 0, sizeof state);
        }
      i += n;
      count++;
    }
  return count;
}

class edit_reader : public line_editor
{
public:
  explicit edit_reader (const shell *sh) : sh_ (sh) {}
  edit_reader (const edit_reader &) = delete;
  edit_reader &operator= (const edit_reader &) = delete;

  ~edit_reader () override
  {
    if (el_)
      edit.el_end (el_);
    if (history_)
      edit.history_end (history_);
    if (locale_ != (locale_t)0)
      freelocale (locale_);
  }

  // False when libedit cannot drive this terminal: the shell then reads
  // plain lines.
  bool
  open ()
  {
    choose_locale ();
    locale_scope scope (locale_);
    if (!start_libedit ())
      return false;
    history_ = edit.history_init ();
    if (!history_)
      return false;
    HistEvent ev;
    // The shell's history decides what is kept; this is only its copy.
    edit.history (history_, &ev, H_SETSIZE, INT_MAX);
    set_up_keys ();
    // With SA_RESTART, so that a resize never cuts short a wait elsewhere
    // in the shell; the new size is taken before the next key.
    set_signal_handler (SIGWINCH, on_window_change, true);
    return true;
  }

  read_result
  read (const char *prompt, std::string *line) override
  {
    locale_scope scope (locale_);
    copy_history ();
    prompt_ = prompt;
    interrupted_ = false;
    read_errno_ = 0;
    line->clear ();
    // Into libedit's modes before the prompt shows: el_gets would print it
    // first and switch after, and what is typed in between is read by the
    // terminal's own line discipline (echoed twice, and cut at its line
    // limit).  el_gets leaves the terminal's own modes back on return.
    edit.el_set (el_, EL_PREP_TERM, 1);
    int count = 0;
    const char *got = edit.el_gets (el_, &count);
    edit.el_set (el_, EL_PREP_TERM, 0); // a no-op unless el_gets left early
    if (interrupted_)
      {
        show_interrupt_key ();
        interrupt_clear ();
        fputc ('\n', stderr);
        return read_result::interrupted;
      }
    if (!got || count <= 0)
      {
        if (read_errno_ != 0)
          {
            errno = read_errno_;
            report_error ("read");
          }
        fputc ('\n', stderr);
        return read_result::end;
      }
    line->assign (got, (size_t)count);
    if (!line->empty () && line->back () == '\n')
      line->pop_back ();
    return read_result::line;
  }

private:
  void
  choose_locale ()
  {
    // The shell itself keeps the C locale (the plug-in's matching and
    // every built-in depend on it); only the editor uses the user's
    // character set, so that what is typed in UTF-8 is shown and moved
    // over as characters.  libedit holds the line in wide characters, and
    // the C locale's character set is ASCII: a byte above 127 typed there
    // could not be stored, so a user who chose no character set gets
    // UTF-8, what terminals send today.
    locale_ = newlocale (LC_CTYPE_MASK, "", (locale_t)0);
    if (locale_ == (locale_t)0
        || strcmp (nl_langinfo_l (CODESET, locale_), "ANSI_X3.4-1968") == 0)
      if (locale_t utf8 = newlocale (LC_CTYPE_MASK, "C.UTF-8", locale_))
        locale_ = utf8;
  }

  // libedit on the terminal, when the terminal can move the cursor up.
  bool
  start_libedit ()
  {
    // libedit reports a TERM missing from the terminal database and
    // carries on with "dumb" settings, which cannot move the cursor up
    // across a wrapped line: such a terminal gets the plain reader, as
    // TERM=dumb does, and the report is not shown.
    FILE *quiet = fopen ("/dev/null", "we");
    el_ = edit.el_init ("tuk", stdin, stderr, quiet ? quiet : stderr);
    if (quiet)
      {
        if (el_)
          edit.el_set (el_, EL_SETFP, 2, stderr);
        fclose (quiet);
      }
    char *up = nullptr;
    return el_ && edit.el_get (el_, EL_GETTC, "up", &up, (void *)nullptr) == 0
           && up && *up;
  }

  // The editor's settings, its keys and functions, then the user's own.
  void
  set_up_keys ()
  {
    edit.el_set (el_, EL_CLIENTDATA, this);
    edit.el_set (el_, EL_EDITOR, "emacs");
    edit.el_set (el_, EL_SIGNAL, 0);
    // The prompt's invisible bytes (colours, a window title) come between
    // two markers, so that libedit counts only what takes a column.
    edit.el_set (el_, EL_PROMPT_ESC, prompt_of, (int)prompt_invisible);
    edit.el_set (el_, EL_GETCFN, read_char);
    edit.el_set (el_, EL_HIST, edit.history, history_);
    // The wide call keeps the strings given, which live as long as the
    // program; the narrow one copies them and el_end never frees the
    // copies.
    edit.el_wset (el_, EL_ADDFN, L"tuk-complete",
             L"Complete a file name, or a command name in command position",
             complete);
    edit.el_set (el_, EL_BIND, "^I", "tuk-complete", (const char *)nullptr);
    // Ctrl-W rubs out the word before the cursor, as on the terminal's
    // own line (libedit's Emacs map kills the region to the mark there).
    edit.el_set (el_, EL_BIND, "^W", "ed-delete-prev-word", (const char *)nullptr);
    // The user's ~/.editrc (lines for "tuk" or for every program) may
    // rebind keys or choose vi.
    edit.el_source (el_, nullptr);
  }

  // The user's character set for the calls made inside it.
  class locale_scope
  {
  public:
    explicit locale_scope (locale_t l)
        : old_ (l != (locale_t)0 ? uselocale (l) : (locale_t)0)
    {
    }
    ~locale_scope ()
    {
      if (old_ != (locale_t)0)
        uselocale (old_);
    }
    locale_scope (const locale_scope &) = delete;
    locale_scope &operator= (const locale_scope &) = delete;

  private:
    locale_t old_;
  };

  // libedit reads with echo off, so the terminal did not show the key
  // that dropped the line; show it as the terminal would have, with the
  // modes now back in place.
  static void
  show_interrupt_key ()
  {
    struct termios t;
    if (tcgetattr (0, &t) != 0 || (t.c_lflag & (ECHO | ECHOCTL)) != (ECHO | ECHOCTL))
      return;
    unsigned char key = t.c_cc[pending_interrupt () == SIGQUIT ? VQUIT : VINTR];
    if (key == _POSIX_VDISABLE)
      return;
    std::string shown (1, (char)key);
    if (key < 0x20 || key == 0x7f)
      shown = { '^', key == 0x7f ? '?' : (char)(key + 0x40) };
    report_raw (shown);
  }

  static edit_reader *
  self (EditLine *el)
  {
    void *data = nullptr;
    edit.el_get (el, EL_CLIENTDATA, &data);
    return static_cast<edit_reader *> (data);
  }

  static char *
  prompt_of (EditLine *el)
  {
    return const_cast<char *> (self (el)->prompt_);
  }

  // Waits until standard input has a byte (or an end, or an error) for
  // read; false when a Ctrl-C or Ctrl-\ is noted first.  The signals are
  // blocked from the check until ppoll waits: one that came between a
  // check and a plain read would leave read waiting for the next key, and
  // that key would then go with the line the signal drops.
  static bool
  key_waiting ()
  {
    sigset_t interrupts, before;
    sigemptyset (&interrupts);
    sigaddset (&interrupts, SIGINT);
    sigaddset (&interrupts, SIGQUIT);
    for (;;)
      {
        sigprocmask (SIG_BLOCK, &interrupts, &before);
        if (interrupt_pending ())
          {
            sigprocmask (SIG_SETMASK, &before, nullptr);
            return false;
          }
        struct pollfd in = { 0, POLLIN, 0 };
        int ready = ppoll (&in, 1, nullptr, &before);
        int error = errno;
        sigprocmask (SIG_SETMASK, &before, nullptr);
        if (ready > 0 || (ready < 0 && error != EINTR))
          return true; // read tells what is there
      }
  }

  // libedit's byte source.  A Ctrl-C or Ctrl-\ noted while it waits ends
  // the line as an error, which el_gets passes back with nothing read; a
  // descriptor a program left non-blocking is waited on instead.
  static int
  read_char (EditLine *el, wchar_t *out)
  {
    edit_reader *r = self (el);
    for (;;)
      {
        if (!key_waiting ())
          {
            r->interrupted_ = true;
            return -1;
          }
        char c;
        ssize_t n = ::read (0, &c, 1);
        if (n == 1)
          {
            if (window_changed)
              {
                window_changed = 0;
                edit.el_resize (el);
              }
            wchar_t wc;
            size_t used = mbrtowc (&wc, &c, 1, &r->shift_);
            if (used == (size_t)-2)
              continue; // the middle of a character
            if (used == (size_t)-1)
              {
                // Not a character here: the byte stands for itself.
                memset (&r->shift_, 0, sizeof r->shift_);
                wc = (wchar_t)(unsigned char)c;
              }
            *out = used == 0 ? L'\0' : wc;
            return 1;
          }
        if (n == 0)
          return 0;
        if (errno == EINTR)
          continue;
        if (errno == EAGAIN)
          {
            struct pollfd in = { 0, POLLIN, 0 };
            poll (&in, 1, -1);
            continue;
          }
        r->read_errno_ = errno;
        return -1;
      }
  }

  static unsigned char
  complete (EditLine *el, int)
  {
    return self (el)->complete_at_cursor ();
  }

  // Tab: the word before the cursor completed as far as its matches
  // allow, and several listed.
  unsigned char
  complete_at_cursor ()
  {
    const LineInfo *li = edit.el_line (el_);
    size_t before = (size_t)(li->cursor - li->buffer);
    completion c = complete_word (sh_, li->buffer, before);
    if (c.matches.empty ())
      return CC_ERROR;
    if (!c.insert.empty ())
      {
        edit.el_deletestr (el_, char_count (li->buffer + c.word_start,
                                            before - c.word_start));
        edit.el_insertstr (el_, c.insert.c_str ());
      }
    if (c.matches.size () == 1)
      return CC_REFRESH;
    // What they share is on the line before the question about a long
    // listing waits for its answer.
    if (!c.insert.empty () && c.matches.size () >= query_items)
      edit.el_set (el_, EL_REFRESH);
    // A Ctrl-C at the question ends the line as it does anywhere else.
    return list (c.matches) ? CC_REFRESH : CC_EOF;
  }

  // "Display all N possibilities?": true for a yes.  A no ends the
  // question and redraws the line; an interrupt leaves interrupted_ set.
  bool
  display_all (size_t count)
  {
    report_raw ("\nDisplay all " + std::to_string (count)
                    + " possibilities? (y or n)");
    wchar_t answer = 0;
    if (edit.el_wgetc (el_, &answer) != 1)
      return false;
    if (answer == L'y' || answer == L'Y' || answer == L' ')
      return true;
    fputc ('\n', stderr);
    edit.el_set (el_, EL_REFRESH);
    return false;
  }

  // The matches in columns under the line, then the prompt and the line
  // again below them.  More than a screenful is shown only when the user
  // says so.  False when a Ctrl-C came instead of the answer.
  bool
  list (const std::vector<std::string> &names)
  {
    int lines = 0;
    if (edit.el_get (el_, EL_GETTC, "li", &lines, (void *)nullptr) != 0
        || lines <= 0)
      lines = 24;
    // So many that the question comes before anything is measured.
    bool asked = names.size () >= query_items;
    if (asked && !display_all (names.size ()))
      return !interrupted_;
    int screen = 0;
    if (edit.el_get (el_, EL_GETTC, "co", &screen, (void *)nullptr) != 0
        || screen <= 0)
      screen = 80;
    completion_listing listing = lay_out_matches (names, (size_t)screen);
    if (!asked && listing.rows >= (size_t)lines && !display_all (names.size ()))
      return !interrupted_;
    fputs (listing.text.c_str (), stderr);
    // libedit's picture of the screen is now above the cursor: start the
    // prompt afresh where the listing ended.
    edit.el_set (el_, EL_REFRESH);
    return true;
  }

  // Brings libedit's copy of the history up to the shell's: the entries
  // added since, or all of them afresh when older ones changed.
  void
  copy_history ()
  {
    const history_list &h = shell_history ();
    HistEvent ev;
    if (h.generation () != copied_generation_)
      {
        edit.history (history_, &ev, H_CLEAR);
        copied_number_ = 0;
        copied_generation_ = h.generation ();
      }
    for (const history_entry &e : h.entries ())
      if (e.number > copied_number_)
        {
          edit.history (history_, &ev, H_ENTER, e.line.c_str ());
          copied_number_ = e.number;
        }
  }

  EditLine *el_ = nullptr;
  History *history_ = nullptr;
  locale_t locale_ = (locale_t)0;
  mbstate_t shift_ = {};
  const char *prompt_ = "";
  bool interrupted_ = false;
  int read_errno_ = 0;
  const shell *sh_ = nullptr; // variables, aliases, functions
  unsigned copied_generation_ = 0;
  size_t copied_number_ = 0; // the newest entry copied
};

} // namespace

std::unique_ptr<line_editor>
open_edit_line_editor (const shell *sh)
{
  if (!load_libedit ())
    return nullptr;
  auto editor = std::make_unique<edit_reader> (sh);
  if (!editor->open ())
    return nullptr;
  return editor;
}

} // namespace tuk
