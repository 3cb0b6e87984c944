// Tab completion: what the word before the cursor completes to, and how a
// listing of its matches is laid out.  The line editor's glue (in
// line_editor_edit.cpp) asks and draws; nothing here touches the terminal.
//
// The word is found as the parser will read it: split at blanks and the
// operators, its quotes and backslashes taken out, in command position
// after | ; & ( ) `, $(, a reserved word that leads a command (`then`,
// `!`, `time`) and at the start of the line, never after a redirection's
// operator.  What it completes to depends on what it is:
//
//   - after a '$' or "${": the names of the shell's variables;
//   - a ~ and a name with no '/' yet: users' home directories, "~NAME/";
//   - in command position, with no '/': aliases, functions, built-ins
//     (not ':' and '[') and the programs on the shell's PATH, found by the
//     walk that finds programs to run (exec/path_search.h);
//   - otherwise file names, through glob as the plug-in expands words when
//     the word holds a pattern or starts with ~NAME, else read from the
//     directory itself; after `cd` and `pushd` only directories.  A
//     directory's name ends in '/'; a leading ~ stays as typed.
//
// A file or command name goes into the line quoted so that the parser
// reads it back as that one name: backslashes before what the shell would
// read otherwise, or $'...' for a name with a byte that does not show as
// itself (a newline would end the command; an escape sequence would work
// on the terminal).  Variable and user names hold nothing of the kind and
// go in as they are.
//
// Multibyte text is taken in the calling thread's locale (LC_CTYPE): the
// editor runs completion in the user's character set.  Nothing here is
// kept between calls; the functions touch no state but the file system's.
#ifndef TUK_HOST_FRONT_COMPLETION_H
#define TUK_HOST_FRONT_COMPLETION_H

#include <stddef.h>

#include <string>
#include <vector>

namespace tuk
{

struct shell;

// What a Tab does to the line.
struct completion
{
  // Where the word being completed begins, a byte offset into the line:
  // the text from there to the cursor is what INSERT replaces.
  size_t word_start = 0;
  // The word completed as far as every match allows, quoted for the
  // line: a single match whole and followed by a blank (not after a
  // directory's '/'), several as far as they share beyond what was typed.
  // Empty: the line stays as it is.
  std::string insert;
  // Every match, sorted, each once; empty when nothing matches.  Two or
  // more are for a listing.
  std::vector<std::string> matches;
};

// Completes the word that ends at byte CURSOR of LINE.  SH gives the
// variables, aliases, functions and PATH; null, only built-ins and
// programs on the default PATH are known.
completion complete_word (const shell *sh, const char *line, size_t cursor);

// Several matches as a listing shows them, under the line.
struct completion_listing
{
  std::string text; // a newline, then each row ending in one
  size_t rows = 0;
};

// MATCHES in columns for a screen SCREEN_COLUMNS wide, filled down first,
// each shown by its last component ("dir/sub/" as "sub/") with every byte
// that does not show as itself escaped as in $'...', so that a name cannot
// move the cursor or clear the screen; two blanks between the columns.
completion_listing lay_out_matches (const std::vector<std::string> &matches,
                                    size_t screen_columns);

// NAME written so that the parser reads it back as the one word NAME, with
// nothing in it expanded: what completion inserts for a file or a command.
std::string shell_quoted_name (const std::string &name);

} // namespace tuk

#endif
