// Backslash escapes in the manner of C, read in one place for the four
// readers that differ only in details: $'...', printf's format, an
// argument of printf's %b, and the words of echo -e.
#ifndef TUK_HOST_ESCAPES_H
#define TUK_HOST_ESCAPES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace tuk
{

// Who reads the escape.  All of them read
//   \a \b \e \E \f \n \r \t \v \\   the control characters, the backslash
//   \xHH                            one or two hex digits, a byte
//   \uHHHH \UHHHHHHHH               one to four (eight) hex digits, the
//                                   character of that code (append_code_point)
// and they differ in the rest:
//   \' \" \?   the character itself in $'...' and the format; else no escape
//   \NNN       one to three octal digits, a byte: all but echo, for which
//              \1 to \7 are no escape
//   \0NNN      \0 and up to three more octal digits in echo and %b; in
//              $'...' and the format \0 counts as the first of the three
//   \cX        control-X in $'...' (\c? is DEL, \c\\ control-backslash);
//              the end of all output in echo and %b; no escape in the format
enum class escape_reader
{
  dollar_quote,
  format,
  argument,
  echo
};

// What the escape after one backslash came to.
struct decoded_escape
{
  // Characters taken after the backslash; 0: no escape, the backslash
  // stands for itself and what follows it is read as it is.
  size_t length = 0;
  bool stop = false;          // \c where it ends all output
  bool missing_digit = false; // \x, \u or \U without a digit (length 0)
  bool nul = false;           // it gave a NUL byte, appended like any other
};

// Reads the escape at TEXT (the N characters just after a backslash) as
// READER reads it, appending what it stands for to *OUT.
decoded_escape decode_escape (const char *text, size_t n, escape_reader reader,
                              std::string *out);

// Appends the character with code C in the locale's encoding: under UTF-8
// as UTF-8 was first defined, up to six bytes (a surrogate or a code past
// U+10FFFF still encoded), elsewhere as the C library converts it, or, where
// the locale has no such character, the escape as written in upper case
// (\u00E9, \U0001F600).  A code past 0x7FFFFFFF gives nothing.
void append_code_point (uint32_t c, std::string *out);

} // namespace tuk

#endif
