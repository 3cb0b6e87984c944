// The shell's variables: what NAME=value sets, what export hands to
// programs, and the environment each program gets.
#ifndef TUK_HOST_VARIABLES_H
#define TUK_HOST_VARIABLES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tuk
{

class variables
{
public:
  // Every variable of ENVIRON, exported.
  void import (char **environ_strings);

  const std::string *get (const std::string &name) const;
  void set (const std::string &name, const std::string &value);
  void set_exported (const std::string &name, bool exported);
  void unset (const std::string &name);

  // NAME=value strings of the exported variables, OVERRIDES (assignments
  // for one command) put in first place; the strings live in *STORAGE.
  void environment (const std::vector<std::pair<std::string, std::string> >
                        &overrides,
                    std::vector<std::string> *storage) const;

  // `export` alone: every exported variable, in a form the shell reads
  // back, sorted by name.
  std::string exported_listing () const;

private:
  struct value
  {
    std::string text;
    bool exported = false;
    bool set = false; // `export NAME` of an unset NAME marks it only
  };
  std::map<std::string, value> table_;
};

} // namespace tuk

#endif
