/*
 * Finds no text built-in: every lookup gives null, whatever the argument.
 */
#include "builtins.h"

#include <string.h>

namespace tuk
{

text_builtin
find_text_builtin (const char *)
{
  return nullptr;
}

} // namespace tuk
