// The argument list korvex.exe makes for itself: its own split of the
// command line (a folder's last backslash before the closing quote) and its
// expansion of "*" and "?".
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/arguments.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using Args = std::vector<std::string>;

// Each row is split and compared as a whole. What follows a backslash and quote decides their
// meaning: in "My Models\" -auto the quote is followed by a space, so it closes the word and the
// backslash stays, while in a\"b a letter follows and the pair becomes a literal quote. Two
// backslashes before a closing quote give one, so "C:\a\\" yields C:\a\.
TEST(SplitCommandLine, WindowsRulesAndTheFolderBackslashBeforeTheClosingQuote) {
  struct Row {
    const char* line;
    Args args;
  } rows[] = {
      {R"(korvex.exe a.ltb  -auto	-o out.lta)", {"korvex.exe", "a.ltb", "-auto", "-o", "out.lta"}},
      {R"("C:\Program Files\korvex.exe" "My Models\a.ltb")", {R"(C:\Program Files\korvex.exe)", R"(My Models\a.ltb)"}},
      // cmd's quoted folder with its last backslash, alone, before an option and last.
      {R"(k "My Models\")", {"k", R"(My Models\)"}},
      {R"(k "My Models\" -auto)", {"k", R"(My Models\)", "-auto"}},
      {R"(k -out "C:\Out Dir\" "In\")", {"k", "-out", R"(C:\Out Dir\)", R"(In\)"}},
      // A doubled backslash before the quote is one, as the rules have it.
      {R"(k "C:\a\\" b)", {"k", R"(C:\a\)", "b"}},
      // Inside a word, \" is a quote as ever; backslashes before other bytes are kept.
      {R"(k "a\"b" c\\d \\\\server\share)", {"k", R"(a"b)", R"(c\\d)", R"(\\\\server\share)"}},
      {R"(k a\"b)", {"k", R"(a"b)"}},
      {R"(k "" x)", {"k", "", "x"}},
      {R"(k "a""b" half"quoted part" )", {"k", R"(a"b)", "halfquoted part"}},
      {"k \"unended quote", {"k", "unended quote"}},
      {"k", {"k"}},
      {"\"k k.exe\"x y", {"k k.exex", "y"}},
      {"k \xD0\xBC\xD0\xBE.ltb", {"k", "\xD0\xBC\xD0\xBE.ltb"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Comparing whole vectors also pins the count and order, so the empty "" in k "" x must
    // survive as a word of its own.
    EXPECT_EQ(splitCommandLine(row.line), row.args);
  }
}

// A pattern has to cover the whole name, which is why *.ltb refuses heli.ltb.bak. Stars may match
// nothing, but each literal needs its own character: a*a*a fits aaaa and fails on aa, which has
// only two.
TEST(WildcardMatches, StarsQuestionMarksAndLetterCase) {
  struct Row {
    const char* pattern;
    const char* name;
    // Expected result when letter case counts; the next field is the result when it is ignored.
    // Only the *.LTB row tells the two apart.
    bool matches;
    bool ignoringCase;
  } rows[] = {
      {"*", "a.ltb", true, true},
      {"*", "", true, true},
      {"*.ltb", "heli.ltb", true, true},
      {"*.ltb", "heli.lta", false, false},
      {"*.ltb", "heli.ltb.bak", false, false},
      {"*.LTB", "heli.ltb", false, true},
      {"h?li.ltb", "heli.ltb", true, true},
      {"h?li.ltb", "hli.ltb", false, false},
      {"h?li.ltb", "heeli.ltb", false, false},
      {"?", "\xC3\xBC", true, true},  // one character of two bytes
      {"??", "\xC3\xBC", false, false},
      {"*a*b*", "xxaxxbxx", true, true},
      {"*a*b", "xxaxxbxxc", false, false},
      {"a*a*a", "aaaa", true, true},
      {"a*a*a", "aa", false, false},
      {"**x", "yx", true, true},
      {"[ab].ltb", "a.ltb", false, false},  // brackets are plain characters
      {"[ab].ltb", "[ab].ltb", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " / " + row.name);
    EXPECT_EQ(wildcardMatches(row.pattern, row.name, false), row.matches);
    EXPECT_EQ(wildcardMatches(row.pattern, row.name, true), row.ignoringCase);
  }
}

TEST(ExpandWildcards, InputsOnlyInByteOrderAndUnmatchedPatternsKept) {
  test::TempDir dir;
  // The names are chosen for their first bytes: '.' (0x2E) sorts before 'B' (0x42), and 'B' before
  // 'a' (0x61), so a sort that ignores case would fail the first row.
  for (const char* name : {"b.ltb", "a.ltb", "B2.ltb", ".hidden.ltb", "a.lta", "notes.txt"}) {
    test::writeFile(dir.file(name), {'x'});
  }
  // A folder with a model's ending, so *.ltb must list it along with the files.
  std::filesystem::create_directory(dir.file("sub.ltb"));
  const std::string d = dir.path() + "/";
  // Options whose next word is a value and must stay as typed. In the last row -- is itself the
  // value of -o, so it does not end the options, and the second -o still shields b*.
  const Args values{"-o", "-out", "-report", "-jobs"};
  struct Row {
    const char* what;
    Args args;
    // Matches take the pattern's place, keep its folder prefix as typed, and push later words
    // along.
    Args expanded;
  } rows[] = {
      {"several matches, sorted by their bytes, hidden files and folders included",
       {"k", d + "*.ltb", "-auto"},
       {"k", d + ".hidden.ltb", d + "B2.ltb", d + "a.ltb", d + "b.ltb", d + "sub.ltb", "-auto"}},
      {"a star matches korvex's own files and others too", {"k", d + "a.*"}, {"k", d + "a.lta", d + "a.ltb"}},
      {"question mark", {"k", d + "?.ltb"}, {"k", d + "a.ltb", d + "b.ltb"}},
      {"no match", {"k", d + "*.glb", d + "a.ltb"}, {"k", d + "*.glb", d + "a.ltb"}},
      {"a pattern in a folder part", {"k", dir.path() + "/../*/a.ltb"}, {"k", dir.path() + "/../*/a.ltb"}},
      {"option values and option-like words",
       {"k", "-o", d + "*.ltb", "-report", d + "?.ltb", "-out", d + "*", "-jobs", "*", "-x*", d + "b*"},
       {"k", "-o", d + "*.ltb", "-report", d + "?.ltb", "-out", d + "*", "-jobs", "*", "-x*", d + "b.ltb"}},
      {"the program itself", {d + "*.ltb"}, {d + "*.ltb"}},
      {"every word after --, as an input", {"k", "--", "-o", d + "b*"}, {"k", "--", "-o", d + "b.ltb"}},
      {"-- as a value", {"k", "-o", "--", "-o", d + "b*"}, {"k", "-o", "--", "-o", d + "b*"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(expandWildcards(row.args, values, false), row.expanded);
  }
  // Letter case as the system takes it.
  EXPECT_EQ(expandWildcards({"k", d + "B*"}, values, false), (Args{"k", d + "B2.ltb"}));
  // Ignoring case widens the match only; the order is still by raw bytes, so B2.ltb precedes
  // b.ltb.
  EXPECT_EQ(expandWildcards({"k", d + "B*"}, values, true), (Args{"k", d + "B2.ltb", d + "b.ltb"}));
}

}  // namespace
}  // namespace korvex
