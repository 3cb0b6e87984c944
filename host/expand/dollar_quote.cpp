#include "expand/dollar_quote.h"

#include "expand/escapes.h"

namespace tuk
{

std::string
dollar_quote_decode (const std::string &body)
{
  std::string out;
  size_t i = 0, n = body.size ();
  while (i < n)
    {
      char c = body[i++];
      if (c != '\\')
        {
          out += c;
          continue;
        }
      decoded_escape d = decode_escape (body.data () + i, n - i,
                                        escape_reader::dollar_quote, &out);
      if (d.nul)
        {
          // As a C string would, the text ends at the NUL.
          out.pop_back ();
          return out;
        }
      if (d.length == 0)
        out += '\\';
      i += d.length;
    }
  return out;
}

} // namespace tuk
