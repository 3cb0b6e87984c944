// Random shell programs for the differential run against dash: a tree that
// prints as sh text, built by a generator that keeps to the constructs
// switched on, and that the minimiser can cut down while it stays valid.
#ifndef TUK_FUZZ_SHELL_PROGRAM_H
#define TUK_FUZZ_SHELL_PROGRAM_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace shfuzz
{

// A piece of program text.  A text node is printed as it is; a group is its
// kids one after the other, in a fixed shape (an `if` with its keywords);
// a sequence is its kids joined by SEP, and every kid past the first MIN may
// be dropped without breaking the syntax (statements of a list, words of a
// command, redirections).  A group that is a statement may name one kid, a
// statement list, that can stand in for the whole group (a loop by its
// body): the minimiser's other cut.
struct node
{
  enum class kind { text, group, seq };
  kind k = kind::text;
  std::string s; // the text, or the separator of a sequence
  std::vector<node> kids;
  size_t min = 0;
  int hoist = -1;
};

node text (std::string s);
node group (std::vector<node> kids, int hoist = -1);
node seq (std::string sep, size_t min, std::vector<node> kids);

std::string render (const node &n);

// The constructs the generator may emit, one switch each.  The table in
// program.cpp says which are on by default: those that tuk on the main
// branch runs today, so that a difference is a fault and not a missing
// feature.
enum feature : unsigned
{
  f_pipeline,     // a | b | c
  f_andor,        // a && b || c
  f_background,   // a & wait
  f_bang,         // ! pipeline
  f_brace,        // { list; }
  f_subshell,     // ( list )
  f_if,           // if / elif / else
  f_while,        // while and until, bounded by a counter
  f_while_read,   // while read v; do ...; done < file
  f_for,          // for v in words / for v
  f_case,         // case word in patterns) ...;; esac
  f_functions,    // f() { ...; } with arguments, "$@", $#
  f_return,       // return [N] in functions
  f_local,        // local v=word in functions
  f_break,        // break / continue [N] in loops
  f_set,          // set -- words
  f_shift,        // shift [N]
  f_read,         // read v... < file
  f_prefix_assign, // v=w cmd
  f_param_forms,  // ${v:-w} ${v#p} ${#v} and the rest of POSIX's
  f_cmdsub,       // $(...), nested
  f_backquote,    // `...`
  f_arith,        // $((...))
  f_heredoc,      // <<EOF, <<'EOF', <<-EOF
  f_redir_compound, // redirections after compound commands
  f_exit,         // exit [N]
  f_errors,       // a command that is not found, test with bad operands
  f_ifs,          // IFS=... and unset IFS, words with the separators in them
  f_unset_export, // unset v, export v, and a child shell that sees it
  f_unset_error,  // ${v:?w}
  f_forked_assign, // ${v:=w} and arithmetic assignment in a stage or a background job
  f_errexit,      // set -e and set +e
  f_count
};

struct feature_info
{
  const char *name;
  bool on; // on by default: tuk runs it on main
  const char *note;
};

extern const feature_info features[f_count];

// The switches of one run: the defaults, changed by "--with=a,b",
// "--without=a,b" or "all".
struct feature_set
{
  bool on[f_count];
  feature_set ();
  bool operator[] (feature f) const { return on[f]; }
  // Applies "NAME,NAME" (or "all") to switch on or off; false and a message
  // for a name that is not a feature.
  bool apply (const std::string &names, bool value, std::string &error);
  std::string describe () const;
};

// The files the programs work on, in a fresh fixture directory: read-only
// inputs (never written, so a loop reading one ends), and scratch files
// that commands write.  All exist from the start, so no redirection fails
// to open.
struct fixture_file
{
  const char *name;
  const char *content; // nullptr: a directory
};
extern const std::vector<fixture_file> fixture_files;

// Builds one program from SEED.
node generate (uint64_t seed, const feature_set &on);

} // namespace shfuzz

#endif
