// The text of $'...': C's backslash escapes in a quoted string, as bash
// decodes them.
#ifndef TUK_HOST_DOLLAR_QUOTE_H
#define TUK_HOST_DOLLAR_QUOTE_H

#include <string>

namespace tuk
{

// BODY, what lies between $' and the closing ', with its escapes decoded:
//   \a \b \e \E \f \n \r \t \v   the control characters
//   \\ \' \" \?                  the character itself
//   \NNN                         one to three octal digits, a byte
//   \xHH                         one or two hex digits, a byte
//   \uHHHH \UHHHHHHHH            one to four (eight) hex digits, the
//                                character of that code in the locale's
//                                encoding, or the escape as written (in
//                                upper case) where the locale has none
//   \cX                          control-X (\c? is DEL)
// A backslash before anything else stays, with what follows it.  A NUL
// that an escape gives ends the text, as a C string would.
std::string dollar_quote_decode (const std::string &body);

} // namespace tuk

#endif
