// -info: the text that shows what a model holds, and that nothing is written.
#include <gtest/gtest.h>

#include "support/example_model.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

std::string golden(const std::string& name) {
  return readFile(std::string(KORVEX_SOURCE_DIR) + "/tests/golden/" + name);
}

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
    EXPECT_EQ(r.out, golden(c.expected));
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

TEST(Info, NamesAsTheyComeAndALongBoneTree) {
  TModel m = exampleModel();
  const std::string odd = std::string("q\"b\\c\x01\x1f") + "\xff\xc3(";
  m.meshes[0].name = odd;
  m.animations[0].name = std::string(odd).append("a");
  m.sockets[0].name = std::string(odd).append("s");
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
  // The names go out byte for byte, as the LTA file holds them.
  const char* lines[][2] = {{"\n  ", ": 2 LODs\n"}, {"   200  ", "a\n"}, {"\n  ", "s (parent "}};
  for (const auto& l : lines) {
    std::string line = l[0];
    line.append(odd).append(l[1]);
    EXPECT_NE(r.out.find(line), std::string::npos) << l[1];
  }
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
  std::size_t a = r.out.find("File:         ./a.ltb\n");
  std::size_t b = r.out.find("File:         ./b.ltb\n");
  std::size_t c = r.out.find("File:         ./c.ltb\n");
  std::size_t summary = r.out.find("Converted: 2, Failed: 1\nFailed:\nb.ltb\n");
  ASSERT_NE(summary, std::string::npos) << r.out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, summary);
  EXPECT_NE(r.out.find("Layout:       Combat Arms model (-carms)\n"), std::string::npos);
  EXPECT_EQ(r.out.find("OK "), std::string::npos);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.ltb", "b.ltb", "c.ltb"}));
}

}  // namespace
}  // namespace korvex::test
