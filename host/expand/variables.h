// The shell's variables: what NAME=value sets, what export hands to
// programs, the scopes that `local` opens in functions, and the
// environment each program gets.
//
// Scopes are dynamic, as in sh: a function's `local x` hides the x of
// whoever called it, for the function and everything it calls, until the
// function returns.  A local declared without a value is unset but still
// local: assigning to it later does not reach the caller's x.
//
// The environment for programs is built once per change of an exported
// variable, not once per command, and the process's own HOME is kept equal
// to the variable, so that what the shell's plug-ins look up with getenv
// agrees with what the shell expands.
#ifndef TUK_HOST_VARIABLES_H
#define TUK_HOST_VARIABLES_H

#include <stddef.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tuk
{

class variables
{
public:
  variables () = default;
  variables (const variables &) = delete;
  variables &operator= (const variables &) = delete;

  // Every variable of ENVIRON, exported.  Entries whose name is no shell
  // name are left out.
  void import (char **environ_strings);

  // NAME's value, or null when it is unset.  The pointer lasts until the
  // next change to NAME.
  const std::string *get (const std::string &name) const;

  // IFS's value, as get ("IFS") gives it: every word with an unquoted
  // expansion asks, and the same string asking lets get find it again
  // among the entries lately found.
  const std::string *ifs () const;

  // Gives NAME the value TEXT in the innermost scope that has NAME (the
  // global one when no function made it local).  With allexport on, NAME
  // becomes exported.  False, changing nothing, when NAME is readonly: the
  // caller reports readonly_message (NAME).
  bool set (const std::string &name, const std::string &text);

  // Marks NAME for export (or not), whether or not it has a value; an
  // unset NAME marked so is exported once it gets one.
  void set_exported (const std::string &name, bool exported);

  // Makes NAME readonly; it keeps its value (or lack of one).
  void set_readonly (const std::string &name);

  // Unsets NAME.  A local of the current function stays local and unset;
  // a local of a function further up is dropped, showing the value it hid.
  // False, changing nothing, when NAME is readonly.
  bool unset (const std::string &name);

  bool is_exported (const std::string &name) const;
  bool is_readonly (const std::string &name) const;

  // A function call's scope: push on entry, pop on return.  pop_scope puts
  // back every variable that make_local hid in that scope.
  void push_scope ();
  void pop_scope ();
  // 0 outside every function.
  size_t scope_depth () const { return scopes_.size (); }

  // Makes NAME local to the innermost scope, unset, keeping its export
  // mark, unless it is local there already (then nothing changes).  False
  // when NAME is readonly.  Outside every scope it changes nothing.
  bool make_local (const std::string &name);

  // Where the shell keeps its allexport option (set -a): read at every
  // set.  Null (the default) is off.
  void follow_allexport (const bool *flag) { allexport_ = flag; }

  // NAME=value of every exported variable with a value, null-terminated,
  // in the order of the names.  Built again only after an exported
  // variable changed; the array lasts until the next change.
  char *const *environment ();

  // The same, OVERRIDES (assignments for one command) in first place and
  // hiding the variables of the same name; the strings live in *STORAGE.
  void environment (const std::vector<std::pair<std::string, std::string> >
                        &overrides,
                    std::vector<std::string> *storage) const;

  // Increases at every change of PATH, so that programs remembered from
  // the old PATH can be forgotten.
  unsigned path_generation () const { return path_generation_; }

  // `export` alone or `export -p`: every exported variable, in a form the
  // shell reads back, sorted by name.
  std::string exported_listing () const;

  // `readonly -p`: every readonly variable, in the same form.
  std::string readonly_listing () const;

  // `local` alone in a function: the innermost scope's locals, sorted, as
  // bash's `declare` lines (-r readonly, -x exported, -- neither), the
  // value in double quotes, or $'...' when it holds a control byte.
  std::string local_listing () const;

  // `set` alone: NAME=VALUE for every variable with a value, sorted,
  // quoted so that the shell reads the same value back.
  std::string listing () const;

  // The names of the variables that have a value, sorted.
  std::vector<std::string> names () const;

private:
  struct value
  {
    std::string text;
    bool set = false; // `export NAME` or `local NAME` without a value: unset
    bool exported = false;
    bool readonly = false;
  };

public:
  // A variable as it was, or nothing when it did not exist: what a local
  // hid, or what an assignment for one command replaced.
  struct hidden
  {
    std::string name;
    bool existed;
    value was;
  };

  // NAME as it is now, for put_back to restore exactly: value or none,
  // set or not, its marks; the scope it lives in is not touched.
  hidden saved (const std::string &name) const;
  void put_back (const hidden &h);

private:
  void changed (const std::string &name, const value *now);
  std::string declared_listing (const char *prefix, bool value::*which) const;
  // FNV-1a over the name's bytes: names are short, and the library's
  // general string hash costs several times more on them than the
  // comparison it leads to.  Not noexcept, so that the table keeps each
  // entry's hash beside it rather than working it out again for every
  // entry it steps over.
  struct name_hash
  {
    size_t
    operator() (const std::string &name) const
    {
      size_t h = 14695981039346656037ull;
      for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
      return h;
    }
  };
  using entry = std::pair<const std::string, value>;
  // The table's entries in the order of their names: the listings and the
  // environment are sorted, lookups are not.
  std::vector<const entry *> sorted_entries () const;

  // Hashed, not ordered: every expansion of a variable looks it up, and
  // only the listings want the names in order.
  std::unordered_map<std::string, value, name_hash> table_;
  // NAME's entry, made when there is none.
  value &entry_for (const std::string &name);
  void erase (std::unordered_map<std::string, value, name_hash>::iterator it);

  // The entries lately found, each with the name's string it was asked
  // for by: a loop expands the same parameter from the same place in its
  // tree at every turn, and a comparison of the name costs less than the
  // table's search.  An entry stays where it is until it is removed, so
  // a removal forgets them all (a new GENERATION_).
  struct recent_lookup
  {
    const std::string *asked = nullptr;
    size_t generation = 0;
    entry *found = nullptr;
  };
  static const size_t recent_slots = 64;
  mutable recent_lookup recent_[recent_slots];
  size_t generation_ = 1;
  // NAME's entry, or null, through recent_.
  entry *find (const std::string &name) const;
  std::vector<std::vector<hidden> > scopes_;
  const bool *allexport_ = nullptr;
  unsigned path_generation_ = 0;
  bool environment_stale_ = true;
  std::vector<std::string> environment_strings_;
  std::vector<char *> environment_pointers_;
};

// "NAME: readonly variable", the message for a refused assignment.
std::string readonly_message (const std::string &name);

// Whether TEXT is a shell name: a letter or _, then letters, digits or _.
bool is_shell_name (const std::string &text);

// TEXT in a form the shell reads back as the same word: as it is when no
// character in it is special, else in single quotes, each ' written '\''.
std::string quoted_for_reuse (const std::string &text);

} // namespace tuk

#endif
