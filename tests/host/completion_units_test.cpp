// Completion's decisions, linked from the host library: which word before
// the cursor is completed, from what (files, directories after cd,
// commands of the shell and of its PATH, variables), what goes into the
// line for it, and how several matches are laid out.  What a Tab does on a
// terminal is host_complete_test's and host_edit_test's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "front/completion.h"
#include "shell.h"

namespace
{

// A shell whose PATH is one fixture directory of programs, beside a
// directory of files the lines name by absolute path.
class CompletionWords : public ::testing::Test
{
protected:
  CompletionWords ()
      : dir ({ "files/alpha.txt", "files/alps/", "files/beta", "files/sp ace",
               "files/f\\qz", "bin/tukprog_one", "bin/tukprog_data",
               "bin/tukprog_dir/" })
  {
    chmod (dir.file ("bin/tukprog_one").c_str (), 0755);
    sh.vars.set ("PATH", dir.file ("bin"));
    sh.vars.set ("TUKV_ONE", "1");
    sh.aliases["tukal_x"] = "echo";
    sh.functions["tukfn_y"] = nullptr;
  }

  tuk::fixture_dir dir;
  tuk::shell sh;
};

TEST_F (CompletionWords, WhatTheWordBeforeTheCursorCompletesTo)
{
  const std::string f = dir.file ("files");
  struct
  {
    std::string line;   // up to the cursor
    size_t word_start;  // where the word completed begins
    std::string insert; // what replaces it
    std::vector<std::string> matches;
  } const cases[] = {
    // One file: whole, a blank after it; a directory waits for more.
    { "cat " + f + "/alph", 4, f + "/alpha.txt ", { f + "/alpha.txt" } },
    { "cat " + f + "/alps", 4, f + "/alps/", { f + "/alps/" } },
    // Two that share no more than was typed: listed, the line stays.
    { "cat " + f + "/alp", 4, "", { f + "/alpha.txt", f + "/alps/" } },
    // After cd only the directory.
    { "cd " + f + "/alp", 3, f + "/alps/", { f + "/alps/" } },
    // The word starts at its quote; what goes in is escaped instead.
    { "cat '" + f + "/sp", 4, f + "/sp\\ ace ", { f + "/sp ace" } },
    // $'...' read as the parser reads it: an unknown escape keeps its
    // backslash.
    { "cat $'" + f + "/f\\q", 4, f + "/f\\\\qz ", { f + "/f\\qz" } },
    { "cat " + f + "/zz", 4, "", {} },
    // Command position: the programs on the shell's own PATH (not a file
    // that cannot run, not a directory), aliases, functions.
    { "tukprog_", 0, "tukprog_one ", { "tukprog_one" } },
    { "echo a; tukal_", 8, "tukal_x ", { "tukal_x" } },
    { "time tukfn_", 5, "tukfn_y ", { "tukfn_y" } },
    { "echo $(tukprog_o", 7, "tukprog_one ", { "tukprog_one" } },
    // Not after a redirection's operator: that word is a file.
    { "< " + f + "/bet", 2, f + "/beta ", { f + "/beta" } },
    // A parameter's name, written after what was typed before it.
    { "echo a$TUKV_O", 5, "a$TUKV_ONE ", { "TUKV_ONE" } },
    { "echo ${TUKV_O", 5, "${TUKV_ONE} ", { "TUKV_ONE" } },
  };
  for (const auto &c : cases)
    {
      tuk::completion got = tuk::complete_word (&sh, c.line.c_str (), c.line.size ());
      EXPECT_EQ (got.matches, c.matches) << c.line;
      EXPECT_EQ (got.insert, c.insert) << c.line;
      EXPECT_EQ (got.word_start, c.word_start) << c.line;
    }
}

// A PATH the shell was given after it started is the one completed from.
TEST_F (CompletionWords, CommandsComeFromTheShellsPath)
{
  tuk::completion before = tuk::complete_word (&sh, "tukprog_o", 9);
  EXPECT_EQ (before.matches, std::vector<std::string> ({ "tukprog_one" }));
  sh.vars.set ("PATH", dir.file ("files"));
  tuk::completion after = tuk::complete_word (&sh, "tukprog_o", 9);
  EXPECT_TRUE (after.matches.empty ());
}

// Down the columns first, two blanks between them, the last column
// unpadded; each match by its last component, with what would work on
// the terminal escaped.
TEST (CompletionListing, ColumnsDownFirstAndShownAsText)
{
  struct
  {
    std::vector<std::string> matches;
    size_t screen;
    std::string text;
    size_t rows;
  } const cases[] = {
    { { "a", "bb", "ccc", "dddd", "e" }, 20, "\na     ccc   e\nbb    dddd\n", 2 },
    { { "a", "bb" }, 3, "\na\nbb\n", 2 },
    { { "d/sub/", "d/x\x1b[2J" }, 80, "\nsub/         $'x\\x1b[2J'\n", 1 },
  };
  for (const auto &c : cases)
    {
      tuk::completion_listing got = tuk::lay_out_matches (c.matches, c.screen);
      EXPECT_EQ (got.text, c.text) << c.matches[0];
      EXPECT_EQ (got.rows, c.rows) << c.matches[0];
    }
}

} // namespace
