// Driving the plug-in's pipeline hook as a host does, for suites that care
// about the words it makes rather than about the records themselves.
#ifndef TUK_TEST_RECORDS_H
#define TUK_TEST_RECORDS_H

#include <string>
#include <vector>

#include <tuk/tuk-plugin.h>

namespace tuk
{

using words = std::vector<std::string>;

// A heap block of exactly s.size () + 1 bytes holding S.
char *heap_string (const std::string &s);

// The descriptor of the object under test.
module_descriptor *module ();

// Builds a pipeline of COMMANDS (with redirection names IN and OUT, null
// for none) as a host does, every string and array a block of its own,
// runs the pipeline hook (expecting 0), reads every command's words back
// unless KEEP is false, and frees every block once, as a host must.
std::vector<words> expand (const std::vector<words> &commands,
                           const char *in = nullptr, const char *out = nullptr,
                           bool keep = true);

// The words that the hook makes of WORD as the second word of a command.
words expand_word (const std::string &word);

} // namespace tuk

#endif
