// Pipeline records as a host builds and frees them, for every program that
// drives the plug-in's pipeline hook: suites, fuzz targets, benchmarks.
//
// Every string and array is a block of its own from malloc, the list is
// linked by hand (nothing of the object under test builds it), and every
// record has bytes of the host's own after the fields the plug-in knows,
// filled with host_byte, to show a write past them.
#ifndef TUK_TEST_RECORDS_H
#define TUK_TEST_RECORDS_H

#include <stddef.h>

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

// What a host keeps in the fields that the hook does not own: every
// command's input_path and output_path (not heap blocks: the hook may
// overwrite them, never free them), its host_data, and the bytes after
// each record.
extern char host_in[];
extern char host_out[];
extern void *const host_data;
constexpr unsigned char host_byte = 0xA5;
constexpr size_t host_extra = 16;

class pipeline_records
{
public:
  // COMMANDS in order, with redirection names IN and OUT (null for none).
  explicit pipeline_records (const std::vector<words> &commands,
                             const char *in = nullptr,
                             const char *out = nullptr);
  // Frees every block once, as a host must: the redirection names through
  // the pipeline only, since the first and last commands share them.
  ~pipeline_records ();
  pipeline_records (const pipeline_records &) = delete;
  pipeline_records &operator= (const pipeline_records &) = delete;

  pipeline_record *pipeline () const { return p_; }
  size_t size () const { return commands_.size (); }
  command_record *command (size_t i) const { return commands_.at (i); }
  // The words command I holds now.
  words words_of (size_t i) const;
  // Whether every byte after every record is still host_byte.
  bool host_bytes_intact () const;

  // Calls the pipeline hook of the object's descriptor on the records.
  int run ();

private:
  pipeline_record *p_;
  std::vector<command_record *> commands_;
};

// Builds the records of COMMANDS, IN and OUT, runs the hook, reads every
// command's words back unless KEEP is false and frees everything.  A result
// other than 0 is stored in *STATUS, or ends the program with a message
// when STATUS is null.
std::vector<words> expand (const std::vector<words> &commands,
                           const char *in = nullptr, const char *out = nullptr,
                           bool keep = true, int *status = nullptr);

// The words that the hook makes of WORD as the second word of a command.
words expand_word (const std::string &word);

} // namespace tuk

#endif
