// The variables as the executor and the built-ins use them, without a
// shell around them: dynamic scopes, readonly, export and allexport, the
// environment for programs and the process's HOME.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "expand/variables.h"

namespace
{

using tuk::variables;

// The marker keeps a variable that has no value apart from one set to the empty string, which
// comes back as "".
std::string
value_of (const variables &v, const char *name)
{
  const std::string *s = v.get (name);
  return s != nullptr ? *s : "<unset>";
}

// Copies the strings out, so a result can still be compared after a later change makes the
// variables rebuild their array. The order is the array's own, and the tests compare it too.
std::vector<std::string>
environment_of (variables &v)
{
  std::vector<std::string> out;
  for (char *const *e = v.environment (); *e != nullptr; e++)
    out.push_back (*e);
  return out;
}

// Scopes are dynamic: a set without make_local in the inner scope writes to the nearest local,
// here f's x, so "set by g" survives the first pop and only the second brings back "global".
TEST (VariableScopes, LocalHidesTheCallersValueUntilReturn)
{
  variables v;
  ASSERT_TRUE (v.set ("x", "global"));
  v.push_scope ();
  ASSERT_TRUE (v.make_local ("x"));
  // Unset but local, as bash: an assignment stays in the function.
  EXPECT_EQ (value_of (v, "x"), "<unset>");
  ASSERT_TRUE (v.set ("x", "f"));
  v.push_scope (); // a function called from f sees f's x
  EXPECT_EQ (value_of (v, "x"), "f");
  ASSERT_TRUE (v.set ("x", "set by g"));
  v.pop_scope ();
  EXPECT_EQ (value_of (v, "x"), "set by g");
  v.pop_scope ();
  EXPECT_EQ (value_of (v, "x"), "global");
  EXPECT_EQ (v.scope_depth (), 0u);
}

TEST (VariableScopes, LocalOfANewNameIsGoneAfterReturn)
{
  variables v;
  v.push_scope ();
  ASSERT_TRUE (v.make_local ("fresh"));
  ASSERT_TRUE (v.make_local ("fresh")); // again in one scope: no second save
  ASSERT_TRUE (v.set ("fresh", "1"));
  // Making it local again must not clear the value already assigned in this scope.
  ASSERT_TRUE (v.make_local ("fresh"));
  EXPECT_EQ (value_of (v, "fresh"), "1");
  v.pop_scope ();
  EXPECT_EQ (value_of (v, "fresh"), "<unset>");
  // The pop removes the name altogether; an entry left without a value would still show here.
  EXPECT_TRUE (v.names ().empty ());
}

TEST (VariableScopes, UnsetKeepsACurrentLocalButDropsACallersLocal)
{
  variables v;
  ASSERT_TRUE (v.set ("x", "global"));
  v.push_scope ();
  ASSERT_TRUE (v.make_local ("x"));
  ASSERT_TRUE (v.set ("x", "f"));
  ASSERT_TRUE (v.unset ("x"));
  EXPECT_EQ (value_of (v, "x"), "<unset>"); // the global stays hidden
  ASSERT_TRUE (v.set ("x", "again"));
  v.push_scope ();
  ASSERT_TRUE (v.unset ("x")); // the caller's local: it goes, global shows
  EXPECT_EQ (value_of (v, "x"), "global");
  v.pop_scope ();
  v.pop_scope ();
  EXPECT_EQ (value_of (v, "x"), "global");
}

// At depth zero there is no scope to save into, so make_local succeeds without hiding the value.
TEST (VariableScopes, PopWithoutPushAndLocalOutsideAFunctionChangeNothing)
{
  variables v;
  ASSERT_TRUE (v.set ("x", "1"));
  v.pop_scope ();
  EXPECT_TRUE (v.make_local ("x"));
  EXPECT_EQ (value_of (v, "x"), "1");
}

TEST (VariableReadonly, RefusesEveryChange)
{
  variables v;
  ASSERT_TRUE (v.set ("r", "kept"));
  v.set_readonly ("r");
  EXPECT_FALSE (v.set ("r", "new"));
  EXPECT_FALSE (v.unset ("r"));
  v.push_scope ();
  // A local copy would be a way round readonly, so it is refused in a new scope as well.
  EXPECT_FALSE (v.make_local ("r"));
  v.pop_scope ();
  EXPECT_EQ (value_of (v, "r"), "kept");
  EXPECT_TRUE (v.is_readonly ("r"));
  EXPECT_EQ (tuk::readonly_message ("r"), "r: readonly variable");
  // Readonly without a value stays unset for good.
  v.set_readonly ("empty");
  EXPECT_FALSE (v.set ("empty", "x"));
  // The listing is sorted by name, not by the order of marking, and a name without a value has no
  // equals sign.
  EXPECT_EQ (v.readonly_listing (), "readonly empty\nreadonly r='kept'\n");
}

TEST (VariableEnvironment, ExportedWithValuesOnlyAndRebuiltOnChange)
{
  variables v;
  // Import splits at the first equals sign, so B gets "x=y"; the entry with an invalid name and
  // the one without an equals sign are dropped.
  char a[] = "A=1", bad[] = "not-a-name=2", b[] = "B=x=y", none[] = "NOEQ";
  char *env[] = { a, bad, b, none, nullptr };
  v.import (env);
  ASSERT_TRUE (v.set ("local_only", "z"));
  // Export may come before the value: LATER stays out of the environment until it is set below.
  v.set_exported ("LATER", true);
  EXPECT_EQ (environment_of (v), (std::vector<std::string>{ "A=1", "B=x=y" }));
  char *const *first = v.environment ();
  EXPECT_EQ (v.environment (), first); // nothing changed: the same array
  ASSERT_TRUE (v.set ("LATER", "now"));
  ASSERT_TRUE (v.unset ("A"));
  v.set_exported ("B", false);
  EXPECT_EQ (environment_of (v), (std::vector<std::string>{ "LATER=now" }));
  // A one-command assignment comes first and hides the exported value.
  std::vector<std::string> storage;
  v.environment ({ { "LATER", "once" }, { "NEW", "n" } }, &storage);
  EXPECT_EQ (storage, (std::vector<std::string>{ "LATER=once", "NEW=n" }));
}

TEST (VariableEnvironment, LocalShadowingAnExportedVariableIsExported)
{
  variables v;
  ASSERT_TRUE (v.set ("E", "outer"));
  v.set_exported ("E", true);
  v.push_scope ();
  ASSERT_TRUE (v.make_local ("E"));
  // The local takes over the export mark but has no value yet, so programs see neither it nor the
  // outer one.
  EXPECT_TRUE (environment_of (v).empty ());
  ASSERT_TRUE (v.set ("E", "inner"));
  EXPECT_EQ (environment_of (v), (std::vector<std::string>{ "E=inner" }));
  v.pop_scope ();
  EXPECT_EQ (environment_of (v), (std::vector<std::string>{ "E=outer" }));
}

TEST (VariableEnvironment, AllexportFollowsTheShellsFlag)
{
  variables v;
  bool allexport = false;
  // The variables keep the flag's address and look at it on each set, so the mark depends on the
  // flag at the time of assignment, not when the environment is built.
  v.follow_allexport (&allexport);
  ASSERT_TRUE (v.set ("before", "1"));
  allexport = true;
  ASSERT_TRUE (v.set ("during", "2"));
  allexport = false;
  ASSERT_TRUE (v.set ("after", "3"));
  EXPECT_EQ (environment_of (v), (std::vector<std::string>{ "during=2" }));
  EXPECT_EQ (v.exported_listing (), "export during='2'\n");
}

TEST (VariableEnvironment, HomeIsTheProcesssHomeThroughScopes)
{
  const char *saved = getenv ("HOME");
  // Copied because the changes to HOME below may invalidate the pointer from getenv.
  std::string restore = saved != nullptr ? saved : "";
  {
    variables v;
    ASSERT_TRUE (v.set ("HOME", "/from/shell"));
    EXPECT_STREQ (getenv ("HOME"), "/from/shell");
    v.push_scope ();
    ASSERT_TRUE (v.make_local ("HOME"));
    EXPECT_EQ (getenv ("HOME"), nullptr);
    ASSERT_TRUE (v.set ("HOME", "/in/function"));
    EXPECT_STREQ (getenv ("HOME"), "/in/function");
    v.pop_scope ();
    EXPECT_STREQ (getenv ("HOME"), "/from/shell");
    ASSERT_TRUE (v.unset ("HOME"));
    EXPECT_EQ (getenv ("HOME"), nullptr);
  }
  // If HOME was unset at the start, the unset above has already left it that way.
  if (saved != nullptr)
    setenv ("HOME", restore.c_str (), 1);
}

TEST (VariableEnvironment, PathChangesAreCounted)
{
  variables v;
  unsigned start = v.path_generation ();
  ASSERT_TRUE (v.set ("PATHX", "/a"));
  ASSERT_TRUE (v.set ("PATX", "/a")); // as long as PATH, but another name
  EXPECT_EQ (v.path_generation (), start);
  ASSERT_TRUE (v.set ("PATH", "/a"));
  ASSERT_TRUE (v.unset ("PATH"));
  // Set and unset count one each; only the difference matters, not the starting number.
  EXPECT_EQ (v.path_generation (), start + 2);
}

// Plain text stays bare, other text gets single quotes, and control characters call for the $'...'
// form, where byte 1 becomes \001. A single quote closes the quotes, is escaped and reopens them.
TEST (VariableListing, QuotedSoTheShellReadsTheSameValueBack)
{
  struct
  {
    const char *text, *quoted;
  } cases[] = {
    { "plain-1.2/x:y,z+w=v@h%", "plain-1.2/x:y,z+w=v@h%" },
    { "", "''" },
    { "a b", "'a b'" },
    { "it's", "'it'\\''s'" },
    { "~x", "'~x'" },
    { "$HOME*", "'$HOME*'" },
    { "a\nb", "$'a\\nb'" },
    { "tab\there'\\", "$'tab\\there\\'\\\\'" },
    { "\x01", "$'\\001'" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (tuk::quoted_for_reuse (c.text), c.quoted) << c.text;
  variables v;
  ASSERT_TRUE (v.set ("b", "two words"));
  ASSERT_TRUE (v.set ("a", ""));
  v.set_exported ("unset_exported", true);
  // An empty value is listed as a bare "a=", though quoted_for_reuse gives '' for it, and a name
  // exported without a value is left out.
  EXPECT_EQ (v.listing (), "a=\nb='two words'\n");
}

TEST (VariableNames, ShellNames)
{
  for (const char *good : { "a", "_", "A_1", "_9" })
    EXPECT_TRUE (tuk::is_shell_name (good)) << good;
  for (const char *bad : { "", "1a", "a-b", "a b", "a=" })
    EXPECT_FALSE (tuk::is_shell_name (bad)) << bad;
}

} // namespace
