// -info: the text that shows what a model holds, and that nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/example_model.h"
#include "support/golden.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(Info, BlocksMatchTheReviewedText) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> file;
    std::vector<std::string> options;
    int status;
    std::string expected;
  } cases[] = {
      {"example", exampleFileFor(P_ROE), {"-info"}, 0, "example-info.txt"},
      {"view model", exampleFileFor(P_CARMS | P_VIEW), {"-carms", "-view", "-info"}, 0, "example-carms-view-info.txt"},
      // Ends inside the animation section: the block ends with the stop.
      {"stop", cut(exampleFileFor(P_ROE), 1500), {"-info"}, 3, "example-stop-info.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.file("m.ltb"), c.file);
    std::vector<std::string> args = {"m.ltb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(matchesGolden(r.out, c.expected));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
  }
}

TEST(Info, WritesNoFileWithDebugAndPrintsUnderQuiet) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  RunResult r = runBinary({"m.ltb", "-debug", "-quiet", "-info"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
  // The banner goes; the block stays.
  std::string block = golden("example-info.txt");
  EXPECT_EQ(r.out, block.substr(block.find('\n') + 1));
}

TEST(Info, NamesAreEscapedAndALongBoneTree) {
  // Terminal commands (title, clear screen), line ends, DEL, a backslash and
  // bytes that are not UTF-8 in every kind of name; valid UTF-8 stays.
  const std::string odd = std::string("q\"b\\c\x01\x1f") + "\xff\xc3(\x1b]0;t\x07\x1b[2J\n\r\x7f\xc3\xa9";
  const std::string shown = "q\"b\\c\\x01\\x1f\\xff\\xc3(\\x1b]0;t\\x07\\x1b[2J\\n\\r\\x7f\xc3\xa9";
  TModel m = exampleModel();
  m.meshes[0].name = odd + "m";
  m.bones[1].name = odd + "b";  // Spine, below Root
  m.bones[3].name = odd + "p";  // Arm, the parent of the first socket
  m.animations[0].name = odd + "a";
  m.sockets[0].name = odd + "s";
  m.childModels[0] = odd + "c";
  m.weightSets[0].name = odd + "w";
  TModel chain = exampleModel();
  chain.animations.clear();  // their node tracks would have to cover the new bones
  // A chain of 250 bones below the example's tree: 200 lines, then the rest counted.
  chain.bones.back().childCount = 1;
  for (int i = 0; i < 250; ++i) {
    TBone b;
    b.name = std::string(1, 'b').append(std::to_string(i));
    b.index = static_cast<std::uint16_t>(chain.bones.size());
    b.childCount = i + 1 < 250 ? 1 : 0;
    chain.bones.push_back(b);
  }
  TempDir dir;
  writeFile(dir.file("m.ltb"), buildLtb(m, P_ROE));
  writeFile(dir.file("chain.ltb"), buildLtb(chain, P_ROE));
  RunResult r = runBinary({"m.ltb", "-info"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string lines[] = {
      "\n  " + shown + "m: 2 LODs\n",
      "\n    " + shown + "b\n",
      "   200  " + shown + "a\n",
      "\n  " + shown + "s (parent " + shown + "p)\n",
      "\n  " + shown + "c\n",
      "\n  " + shown + "w (4 weights)\n",
  };
  for (const std::string& line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  // Each name stays on its line: the block has the example's lines, and no
  // byte that a terminal would act on.
  std::string example = golden("example-info.txt");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::count(example.begin(), example.end(), '\n'));
  for (unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << static_cast<int>(c);
  r = runBinary({"chain.ltb", "-info"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Bones:        254, depth 252\n"), std::string::npos) << r.out;
  // Line 200 of the tree is b195, two blanks a level deeper than the one before.
  std::string b195(1, '\n');
  b195.append(2 + 2 * 197, ' ').append("b195\n  ... 54 more\n");
  EXPECT_NE(r.out.find(b195), std::string::npos);
  EXPECT_EQ(r.out.find("b196"), std::string::npos);
}

TEST(Info, FolderPrintsOneBlockPerFileInOrderThenTheSummary) {
  TempDir dir;
  writeFile(dir.file("b.ltb"), cut(exampleFileFor(P_ROE), 1500));
  writeFile(dir.file("a.ltb"), exampleFileFor(P_ROE));
  writeFile(dir.file("c.ltb"), exampleFileFor(P_CARMS | P_VIEW));
  RunResult r = runBinary({".", "-auto", "-info", "-jobs", "3"}, "", dir.path());
  EXPECT_EQ(r.status, 5);
  std::size_t a = r.out.find("File:         " + shownPath("./a.ltb") + "\n");
  std::size_t b = r.out.find("File:         " + shownPath("./b.ltb") + "\n");
  std::size_t c = r.out.find("File:         " + shownPath("./c.ltb") + "\n");
  std::size_t summary = r.out.find("Read: 2, Failed: 1\nFailed:\nb.ltb\n");
  ASSERT_NE(summary, std::string::npos) << r.out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, summary);
  EXPECT_NE(r.out.find("Layout:       Combat Arms model (-carms)\n"), std::string::npos);
  EXPECT_EQ(r.out.find("OK "), std::string::npos);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.ltb", "b.ltb", "c.ltb"}));
}

// A model refused before it is read (its picture would be another's) gets a
// block named as every other block of the folder is: by its path.
TEST(Info, ARefusedModelsBlockNamesItsPath) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("game"));
  writeFile(dir.file("game/c.LTB"), exampleFileFor(P_ROE));
  writeFile(dir.file("game/c.ltb"), exampleFileFor(P_ROE));
  RunResult r = runBinary({"game", "-info", "-preview"}, "", dir.path());
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.out.find("\nFile:         " + shownPath("game/c.LTB") + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFile:         " + shownPath("game/c.ltb") + "\nc.LTB already writes c.png\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Read: 1, Failed: 1\nFailed:\nc.ltb\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvex::test
