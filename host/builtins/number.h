// The numbers the built-ins read from their words: pids, job numbers,
// signal numbers, exit statuses, shift counts, limits, masks.  One checked
// reader for all of them, so that a number that does not fit is an error
// wherever it is typed, never a value cut down to fit the type it lands in
// (kill 4294967295 must not signal pid -1).
#ifndef TUK_HOST_BUILTINS_NUMBER_H
#define TUK_HOST_BUILTINS_NUMBER_H

#include <stdint.h>

namespace tuk
{

// What a number's text may hold around its digits.
enum class number_form
{
  // Digits alone: "12".  Pids, job numbers, signal numbers, limits.
  digits,
  // As sh reads a number operand: white space before (strtol's), blanks
  // (space, tab) after, a "+" or "-" before the digits: " -12 ".  exit,
  // shift, test's -eq.
  signed_blanks,
};

// Reads TEXT, all of it, as a number in BASE (8 or 10; digits of that base
// only, no "0x", no locale's digits) written in FORM.  True and *VALUE set
// when it is one and lies in [MIN, MAX]; false, *VALUE untouched, when
// TEXT is empty, holds anything else, or its value is outside the range,
// however large (no overflow: 10^21 is simply out of range).
bool parse_number (const char *text, number_form form, intmax_t min,
                   intmax_t max, intmax_t *value, int base = 10);

} // namespace tuk

#endif
