// A scratch directory of real files, made from a list of names and removed
// again, whatever rights its entries were left with.
#ifndef TUK_TEST_FIXTURE_H
#define TUK_TEST_FIXTURE_H

#include <string>
#include <vector>

namespace tuk
{

class fixture_dir
{
public:
  // A fresh directory (mode 0755) under $TMPDIR, or /tmp, named PREFIX
  // and a random suffix, holding ENTRIES, each relative to it:
  //   "name"            an empty file (mode 0644);
  //   "name/"           a directory (mode 0755);
  //   "name -> target"  a symbolic link to target.
  // The directories on the way to an entry are made as needed.  Anything
  // that cannot be made ends the program: no test could mean anything.
  explicit fixture_dir (const std::vector<std::string> &entries,
                        const std::string &prefix = "tuk");
  // Leaves the directory if enter () went in, then removes it.
  ~fixture_dir ();
  fixture_dir (const fixture_dir &) = delete;
  fixture_dir &operator= (const fixture_dir &) = delete;

  const std::string &path () const { return path_; }
  std::string file (const std::string &name) const { return path_ + "/" + name; }

  // Makes the directory the current one until the destructor goes back.
  void enter ();

private:
  std::string path_;
  std::string left_; // the directory enter () left, or empty
};

// Removes the tree at PATH without following links, entering directories
// that were left without rights (mode 0, no read) after giving them back.
// Returns whether everything went.
bool remove_tree (const std::string &path);

} // namespace tuk

#endif
