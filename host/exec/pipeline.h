// The pipeline records handed to the plug-ins: building, showing, freeing.
//
// Every word, every word array and the two redirection names are blocks of
// their own from malloc, so that a plug-in can free and replace any of them.
// The host owns the redirection names through the pipeline alone: a
// command's input_path and output_path are only views of them (the plug-in
// stores the pipeline's pointers there), so they are never freed through the
// command.
//
// What the records cannot hold (assignments, descriptor redirections, the
// redirections of commands in the middle, append mode) a command carries in
// its host_data, a command_plan.
#ifndef TUK_HOST_PIPELINE_H
#define TUK_HOST_PIPELINE_H

#include <string>
#include <utility>
#include <vector>

#include "read/parse.h"
#include <tuk/tuk-plugin.h>

namespace tuk
{

// A descriptor the shell opened for itself (a here-document's file),
// closed when its owner goes.
class owned_fd
{
public:
  owned_fd () = default;
  explicit owned_fd (int fd) : fd_ (fd) {}
  owned_fd (owned_fd &&other) noexcept : fd_ (other.fd_) { other.fd_ = -1; }
  owned_fd &operator= (owned_fd &&other) noexcept;
  ~owned_fd ();
  owned_fd (const owned_fd &) = delete;
  owned_fd &operator= (const owned_fd &) = delete;
  int get () const { return fd_; }

private:
  int fd_ = -1;
};

struct planned_redirection
{
  int fd = 0;
  redirection_op op = redirection_op::input;
  int from_fd = -1; // dup
  std::string name; // expanded; unused when through_record
  // The pipeline's input (the first command's last '<') or output (the
  // last command's last '>' or '>>'): the plug-ins see and may rewrite its
  // name in the records.
  bool through_record = false;
  bool noclobber = false; // set -C: > does not overwrite a regular file
  owned_fd source;        // here-documents and here-strings: their file
};

struct command_plan
{
  std::vector<std::pair<std::string, std::string> > assignments;
  std::vector<planned_redirection> redirections;
  bool has_words = true; // false: only assignments and redirections
  int status = 0; // with no words: the status the command gives
};

// A command ready for the records: its words in the plug-ins' form (the
// first already final) and its plan.
//
// The words are made as the record holds them, an array from malloc of
// words from malloc, ended by a null at every step: the record takes the
// array over as it is, and a plan that fails or is never built frees it
// here.
class planned_command
{
public:
  planned_command () = default;
  ~planned_command () { free_words (); }
  planned_command (planned_command &&other) noexcept;
  planned_command &operator= (planned_command &&other) noexcept;
  planned_command (const planned_command &) = delete;
  planned_command &operator= (const planned_command &) = delete;

  // A new array with room for COUNT words, none yet; one made before and
  // not taken is freed.
  void start_words (size_t count);
  // WORD after the ones added since start_words, within its COUNT.
  void add_word (const std::string &word);
  // The array, null-terminated, now the caller's to free; this has none.
  char **take_words ();

  command_plan plan;
  std::string input_name;  // when a redirection goes through the record
  std::string output_name;

  // Empty again for the next pipeline, its vectors' memory kept (a
  // here-document's file closes now).
  void clear ();

private:
  void free_words ();
  char **words_ = nullptr; // never empty once started
  size_t count_ = 0;       // words in it
};

// The pipeline_record handed to the plug-ins, of the first COUNT commands
// of COMMANDS: each command's host_data points at its plan there, which
// must outlive this.  The record itself is the shell's (the plug-ins'
// heap contract is about what it holds); every block it holds when this
// goes, the plug-ins' replacements included, is freed exactly once.
class built_pipeline
{
public:
  built_pipeline (planned_command *commands, size_t count);
  ~built_pipeline ();
  built_pipeline (const built_pipeline &) = delete;
  built_pipeline &operator= (const built_pipeline &) = delete;
  pipeline_record *get () { return &record_; }

private:
  void free_blocks ();
  pipeline_record record_;
};

// The commands of PIPELINE in order.
std::vector<command_record *> commands_of (pipeline_record *pipeline);

// The name a redirection of COMMAND opens: the record's (as the plug-ins
// left it) or the plan's.
const char *redirection_name (const command_record *command,
                              const planned_redirection &r);

// WORD as the preview and set -x show it: bare when it holds only letters,
// digits and _./:=@%+,-~ (and is not empty), otherwise in single quotes, or
// as $'...' with escapes when it holds control characters.
std::string quoted_for_trace (const char *word);

// One line of the preview for COMMAND, without the newline.
std::string describe_command (const command_record *command);

} // namespace tuk

#endif
