// Standard output on a terminal: the names and paths that the console text
// carries are escaped there, and only there; redirected, they are the bytes.
#include <gtest/gtest.h>

#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/terminal.h"

namespace korvex::test {
namespace {

// The name carries the sequence that switches a terminal to red text, so an unescaped copy would
// act on the terminal.
const std::string MODEL_FILE = "m\x1b[31m.ltb";

// The mesh name holds a sequence that sets the window title, the animation name a line end and one
// that clears the screen.
std::vector<std::uint8_t> hostileNames() {
  TModel m = exampleModel();
  m.meshes[0].name = "Body\x1b]0;t\x07";
  m.animations[0].name = "Idle\n\x1b[2J";
  return buildLtb(m, P_ROE);
}

TEST(Terminal, NamesInTheConsoleTextAreEscapedOnATerminalOnly) {
  if (underWine()) GTEST_SKIP() << "the terminal is the Linux build's";
  // Only the names are escaped, not korvex's own tabs and line ends: in the "Idle" piece the inner
  // "\n" becomes a backslash and an n, while the outer two stay.
  struct Piece {
    std::string raw;
    std::string escaped;
  } pieces[] = {
      {"Trying to Open: m\x1b[31m.ltb as a ", "Trying to Open: m\\x1b[31m.ltb as a "},
      {"\nBody\x1b]0;t\x07 \t sub1:\t", "\nBody\\x1b]0;t\\x07 \t sub1:\t"},
      {"\nIdle\n\x1b[2J\n", "\nIdle\\n\\x1b[2J\n"},
      {"Finished Decompiling:   m\x1b[31m.lta \n", "Finished Decompiling:   m\\x1b[31m.lta \n"},
  };
  for (bool autoLayout : {false, true}) {
    SCOPED_TRACE(autoLayout ? "-auto" : "-roe");
    TempDir dir;
    writeFile(dir.file(MODEL_FILE), hostileNames());
    std::vector<std::string> args = {MODEL_FILE, autoLayout ? "-auto" : "-roe"};
    // Both runs use the same relative name and folder, so their texts differ only in the escaping.
    RunResult redirected = runBinary(args, "", dir.path());
    RunResult terminal = runOnTerminal(args, dir.path());
    ASSERT_EQ(redirected.status, 0) << redirected.out;
    ASSERT_EQ(terminal.status, 0) << terminal.out;
    // Checked both ways: each form must appear in its own run and be absent from the other.
    for (const Piece& p : pieces) {
      EXPECT_NE(redirected.out.find(p.raw), std::string::npos) << p.raw << redirected.out;
      EXPECT_EQ(redirected.out.find(p.escaped), std::string::npos) << p.escaped;
      EXPECT_NE(terminal.out.find(p.escaped), std::string::npos) << p.escaped << terminal.out;
      EXPECT_EQ(terminal.out.find(p.raw), std::string::npos) << p.raw;
    }
  }
  // An unknown option's line is korvex's own: escaped on a terminal and in a file.
  TempDir dir;
  writeFile(dir.file(MODEL_FILE), hostileNames());
  // Here the redirected run expects the escaped form as well.
  const std::string refused = "Unknown option: -x\\x1b[2J\nkorvex -h lists the options.\n";
  for (const RunResult& r : {runBinary({MODEL_FILE, "-x\x1b[2J"}, "", dir.path()),
                             runOnTerminal({MODEL_FILE, "-x\x1b[2J"}, dir.path())}) {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(refused)) << r.out;
  }
}

TEST(Terminal, FolderProgressAndResultLinesAreEscaped) {
  if (underWine()) GTEST_SKIP() << "the terminal is the Linux build's";
  TempDir dir;
  writeFile(dir.file(MODEL_FILE), hostileNames());
  // The folder holds a single file, hence the "[0/1]" expected below.
  RunResult r = runOnTerminal({dir.path(), "-jobs", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[0/1] m\\x1b[31m.ltb"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK    m\\x1b[31m.ltb -> m\\x1b[31m.lta\n"), std::string::npos) << r.out;
  // The raw start of the name must be missing everywhere, which covers the source and the target
  // name.
  EXPECT_EQ(r.out.find("m\x1b[31m"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvex::test
