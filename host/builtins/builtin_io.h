// What the built-ins share: their output, gathered in large blocks and
// written with write(2), and their messages on standard error.
#ifndef TUK_HOST_BUILTIN_IO_H
#define TUK_HOST_BUILTIN_IO_H

#include <stddef.h>

#include <string>

namespace tuk
{

// Standard output of one built-in call.  Bytes wait in a block of its own
// until it is full or the call ends, so that a single `echo *` of 300,000
// names costs a few dozen writes, and nothing is left behind for the
// executor to find when it restores descriptors.  The first bytes wait in
// a small room in place; an output larger than that moves to a large
// block on the heap.
class builtin_output
{
public:
  explicit builtin_output (const char *name) : name_ (name) {}
  ~builtin_output ();
  builtin_output (const builtin_output &) = delete;
  builtin_output &operator= (const builtin_output &) = delete;

  void put (const char *text, size_t length);
  void put (const char *text);
  void put (char c)
  {
    if (length_ == room_)
      make_room ();
    block_[length_++] = c;
  }

  // The shell's message (report.h) "NAME: " and the formatted text, after
  // what was put so far, so that messages keep their place among the
  // output when both go to one file.
  void message (const char *format, ...)
      __attribute__ ((format (printf, 2, 3)));

  // The message as message () has it and USAGE (whole lines) after it,
  // in one piece: an option or operand the built-in does not take.
  void usage_error (const std::string &usage, const char *format, ...)
      __attribute__ ((format (printf, 3, 4)));

  // The shell's message TEXT, without the built-in's name, after what was
  // put so far: a message bash words that way (a readonly variable).
  void report (const std::string &text);

  // TEXT as it is on standard error, after what was put so far: a usage
  // line, a message bash starts with $0, read's prompt.
  void message_raw (const std::string &text);

  // Writes what is left.  A write that failed is reported as
  // "tuk: NAME: write error: REASON" and gives 1; an interrupt the shell
  // caught while a write waited gives 128 + its number, quietly; otherwise
  // STATUS.
  int finish (int status);

  // Writes what is left, as finish does, but a write that failed is
  // neither reported nor changes STATUS, as bash has it for the job
  // built-ins.  May be called again after more was put.
  int finish_quietly (int status);

private:
  void flush ();
  // Room for at least one more byte: the large block when the small room
  // is full (if there is memory for it), otherwise a write.
  void make_room ();
  bool enlarge ();
  void write_all (const char *text, size_t length);

  const char *name_;
  int error_ = 0;     // errno of the write that failed; nothing more is written
  int interrupt_ = 0; // the signal that cut the output short
  size_t length_ = 0;
  // A built-in's frame stays small: 64 KiB in place took a page of stack
  // far below the caller's, one more fault for each child that forks to
  // run `$(echo ...)`.
  char small_[1024];
  char *block_ = small_;
  size_t room_ = sizeof small_;
};

// TEXT in single quotes, each ' in it written '\'', as the built-ins list
// what the shell reads back (alias, trap).
std::string single_quoted (const std::string &text);

// Where a backslash escape is read: `echo -e`'s words, printf's format or
// an argument of printf's %b.  They differ in what they take for octal,
// whether \c ends the output and whether a missing hex digit is reported.
enum class escape_style
{
  echo,
  argument,
  format
};

// Appends to OUT what the escape at TEXT (the character just after the
// backslash) stands for and returns how many characters it took; 0 when the
// backslash stands for itself.  \c, where it ends all output, sets *STOP
// and takes nothing.  A missing digit is reported through MESSAGES.
size_t expand_escape (const char *text, escape_style style, std::string &out,
                      bool *stop, builtin_output &messages);

int builtin_echo (char **argv);
int builtin_printf (char **argv);
int builtin_test (char **argv);

// The option letters in front of ARGV's operands, up to "--" or the first
// word that is no option, appended to *SEEN.  Returns the index of the
// first operand, or -1 after reporting through OUT a letter not in LETTERS
// with USAGE, as bash does (the caller then ends with status 2).
int builtin_options (char **argv, const char *letters, const char *usage,
                     std::string *seen, builtin_output &out);

} // namespace tuk

#endif
