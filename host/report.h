// The shell's messages on standard error.  Every message the shell itself
// writes there (an error, a warning, the usage line after one) goes through
// this module, so that all of them have one form and leave in one piece:
//
//   - A message starts with where it comes from: "tuk: ", or while a
//     start-up file runs "tuk: FILE: line N: ", as bash says where an
//     error is.  report_raw is for the few lines that start otherwise (a
//     usage line, or what bash names by $0).
//   - The whole message is handed to one write(2), retried only for what
//     a short write left, so that processes sharing standard error never
//     cut into each other's lines.
//   - A message that cannot be written has nowhere to be reported and is
//     dropped; one whose write the user's Ctrl-C interrupted is abandoned
//     with the rest of the line.  errno is as it was before the report.
//
// Prompts, the set -x trace, time's report and the notices of jobs are no
// messages: their stages write them.  Neither is a built-in's output
// (builtin_io.h), whose messages come here after what it wrote so far.
//
// A child between fork (or vfork) and exec may call only report_async_safe
// and async_safe_reason, as may a caller that cannot allocate: the rest
// allocates.
#ifndef TUK_HOST_REPORT_H
#define TUK_HOST_REPORT_H

#include <string>

namespace tuk
{

struct shell;

// ---- Where messages say they come from ---------------------------------

// What every message starts with: "tuk: ", or "tuk: FILE: line N: " while
// a start-up file runs.  The text stays valid until the location changes
// (a child between vfork and exec may read it).
const char *error_prefix ();

// The file and line the commands being run come from; an empty FILE: none.
// DEPTH: the scripts of `.` open (run.source_depth) while FILE's own
// commands run.
void set_error_location (const std::string &file, unsigned line,
                         int depth = 0);

// Each pipeline as it starts: its line, when it is one of the located
// file's own (not of a script that file runs with `.`).
void note_error_line (const shell &sh);

// ---- Messages -------------------------------------------------------------

// The prefix, TEXT and a newline.
void report (const std::string &text);

// The prefix, WHAT, ": ", the reason for ERROR and a newline.
void report_error (const std::string &what, int error);

// The same for errno's reason, taken before anything else can change it.
void report_error (const char *what);

// TEXT, whole lines, as it is.  With message_line, a message and the usage
// lines after it go out in one piece.
void report_raw (const std::string &text);

// The line report would write for TEXT, newline included.
std::string message_line (const std::string &text);

// TEXT, whole lines built by the caller: a "tuk: " it starts with becomes
// the prefix; other text goes out as it is.
void report_message (const std::string &text);

// ---- Without allocating: a child between fork and exec ------------------

// The longest message report_async_safe writes; a longer one is cut there
// and still ends its line.
constexpr unsigned async_safe_message_max = 1024;

// The prefix, A, B and C (each may be null) and a newline, written from a
// buffer on the stack: no allocation, no lock, no stdio, only write(2), so
// async-signal-safe.
void report_async_safe (const char *a, const char *b = nullptr,
                        const char *c = nullptr);

// The C library's description of ERROR, without a locale or a buffer, for
// report_async_safe.
const char *async_safe_reason (int error);

} // namespace tuk

#endif
