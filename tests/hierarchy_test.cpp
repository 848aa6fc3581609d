// Node hierarchy writer: nesting rebuilt from the pre-order bone array, its
// failures, and whole runs of the binary on skeleton-only files.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/convert_model.h"
#include "lta/hierarchy.h"
#include "ltb/byte_reader.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/stops.h"

namespace korvex {
namespace {

// Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the bone gets the identity; the
// other cells keep the zeros that Bone starts with.
Bone makeBone(const std::string& name, std::uint32_t childCount) {
  Bone b;
  b.name = name;
  b.childCount = childCount;
  for (int k = 0; k < 4; ++k) b.matrix[5 * k] = 1.0f;
  return b;
}

// Bones are listed in pre-order, each parent before its children. The counts are stored unchecked,
// so a test can give ones that contradict the list.
Model modelOf(const std::vector<std::pair<std::string, std::uint32_t>>& bones) {
  Model m;
  for (const auto& [name, children] : bones) m.bones.push_back(makeBone(name, children));
  return m;
}

std::string chainName(std::size_t i) {
  std::string s = std::to_string(i);
  s.insert(0, 1, 'b');
  return s;
}

// Each bone is the single child of the one before, and the last has none. With the root at depth
// 0, n bones put the deepest at n - 1; n = 0 gives a model without bones.
Model chain(std::size_t n) {
  Model m;
  for (std::size_t i = 0; i < n; ++i) m.bones.push_back(makeBone(chainName(i), i + 1 < n ? 1 : 0));
  return m;
}

// A stop leaves through here and takes the text with it; a test that needs the part written before
// a stop must hold its own sink.
std::string hierarchyOf(const Model& m) {
  MemorySink sink;
  writeNodeHierarchy(sink, m);
  return sink.text();
}

// The written nodes as "name@depth", read back from the indentation of their
// "(transform" lines; also checks that the parentheses balance.
std::string nodesOf(const std::string& text) {
  std::istringstream lines(text);
  std::string line, nodes;
  int open = 0;
  while (std::getline(lines, line)) {
    // Parentheses inside names would be counted too, so the names given to these tests contain
    // none.
    for (char c : line) open += c == '(' ? 1 : c == ')' ? -1 : 0;
    // Relies on each line having a character other than a tab; otherwise tabs is npos and compare
    // throws.
    std::size_t tabs = line.find_first_not_of('\t');
    const std::string tag = "(transform \"";
    if (line.compare(tabs, tag.size(), tag) != 0) continue;
    EXPECT_EQ(tabs % 4, 0u) << line;
    // The 2 taken off are the closing quote and the space that ends the line.
    std::string name = line.substr(tabs + tag.size(), line.size() - tabs - tag.size() - 2);
    if (!nodes.empty()) nodes.push_back(' ');
    // Each level is four tabs deeper and the root already has four: 4 tabs give 4 / 4 - 1 = 0, and
    // 8 give depth 1.
    nodes.append(name).append("@").append(std::to_string(tabs / 4 - 1));
  }
  EXPECT_EQ(open, 0);
  return nodes;
}

// Counts what it is given and keeps nothing: for documents too large to hold.
class CountingSink : public TextSink {
 protected:
  void drain(const char*, std::size_t) override {}
};

TEST(NodeHierarchy, SingleBoneIsTenLines) {
  EXPECT_EQ(hierarchyOf(modelOf({{"root", 0}})),
            "\t\t\t\t(transform \"root\" \n"
            "\t\t\t\t\t(matrix \n"
            "\t\t\t\t\t\t(\n"
            "\t\t\t\t\t\t\t(1.000000 0.000000 0.000000 0.000000 )\n"
            "\t\t\t\t\t\t\t(0.000000 1.000000 0.000000 0.000000 )\n"
            "\t\t\t\t\t\t\t(0.000000 0.000000 1.000000 0.000000 )\n"
            "\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 )\n"
            "\t\t\t\t\t\t)\n"
            "\t\t\t\t\t)\n"
            "\t\t\t\t)\n");
}

TEST(NodeHierarchy, ChildListAndMatrixRows) {
  Model m = modelOf({{"root", 1}, {"arm", 0}});
  // The values show that cells are written row by row in storage order, with six decimals, and
  // that -0.0f keeps its sign.
  const float rows[16] = {0.5f, -1, 250.5f, 0.1f, 2, 3, 4, 5, -0.0f, 7, 8, 9, 10, 11, 12, 13};
  std::copy(rows, rows + 16, m.bones[1].matrix);
  const std::string t4 = "\t\t\t\t";
  const std::string t8 = t4 + t4;
  EXPECT_EQ(hierarchyOf(m),
            t4 + "(transform \"root\" \n" +
            t4 + "\t(matrix \n" +
            t4 + "\t\t(\n" +
            t4 + "\t\t\t(1.000000 0.000000 0.000000 0.000000 )\n" +
            t4 + "\t\t\t(0.000000 1.000000 0.000000 0.000000 )\n" +
            t4 + "\t\t\t(0.000000 0.000000 1.000000 0.000000 )\n" +
            t4 + "\t\t\t(0.000000 0.000000 0.000000 1.000000 )\n" +
            t4 + "\t\t)\n" +
            t4 + "\t)\n" +
            t4 + "\t(children \n" +
            t4 + "\t\t(\n" +
            t8 + "(transform \"arm\" \n" +
            t8 + "\t(matrix \n" +
            t8 + "\t\t(\n" +
            t8 + "\t\t\t(0.500000 -1.000000 250.500000 0.100000 )\n" +
            t8 + "\t\t\t(2.000000 3.000000 4.000000 5.000000 )\n" +
            t8 + "\t\t\t(-0.000000 7.000000 8.000000 9.000000 )\n" +
            t8 + "\t\t\t(10.000000 11.000000 12.000000 13.000000 )\n" +
            t8 + "\t\t)\n" +
            t8 + "\t)\n" +
            t8 + ")\n" +
            t4 + "\t\t)\n" +
            t4 + "\t)\n" +
            t4 + ")\n");
}

// A subtree takes its bones from the array before its parent goes on. In the second case r wants
// two children: b1 is the first, b1 then takes b2 as its own, and so b3 is r's second. A count
// with the top bit set acts as a negative number and gives no children.
TEST(NodeHierarchy, NestingFollowsTheChildCounts) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint32_t>> bones;
    std::string nodes;
  } cases[] = {
      {"chain of three", {{"a", 1}, {"b", 1}, {"c", 0}}, "a@0 b@1 c@2"},
      {"root with two children", {{"r", 2}, {"b1", 1}, {"b2", 0}, {"b3", 0}}, "r@0 b1@1 b2@2 b3@1"},
      {"subtree closes before the next sibling", {{"r", 3}, {"a", 2}, {"a1", 0}, {"a2", 1}, {"a21", 0}, {"b", 0}, {"c", 0}},
       "r@0 a@1 a1@2 a2@2 a21@3 b@1 c@1"},
      {"negative count is no children", {{"r", 0x80000000u}, {"x", 0}}, "r@0"},
      {"all-ones count is no children", {{"r", 1}, {"s", 0xFFFFFFFFu}, {"x", 0}}, "r@0 s@1"},
      {"bones after the tree are left out", {{"r", 1}, {"a", 0}, {"stray", 2}, {"x", 0}}, "r@0 a@1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nodesOf(hierarchyOf(modelOf(c.bones))), c.nodes);
  }
}

TEST(NodeHierarchy, ChildCountsBeyondTheArrayFailTheCheckedAccess) {
  // Even the root goes through the checked access, so a model without bones stops rather than
  // giving an empty hierarchy.
  EXPECT_EQ(test::stopStatusOf([] { hierarchyOf(Model{}); }), EXIT_INVALID_NUMBER);

  MemorySink sink;
  EXPECT_EQ(test::stopStatusOf([&] { writeNodeHierarchy(sink, modelOf({{"r", 2}, {"a", 0}})); }), EXIT_INVALID_NUMBER);
  // The stop comes when r's second child is looked for, after "a" is complete. The three
  // parentheses added close r's child list, its children block and r itself; nodesOf finds the
  // balance right only if nothing else was left open.
  EXPECT_EQ(nodesOf(sink.text() + "\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"), "r@0 a@1");
}

TEST(NodeHierarchy, DepthLimit) {
  {
    CountingSink sink;  // deepest node at depth 4095: about 440 MB of text
    // The longest chain allowed. Indentation grows with depth, so the text grows with about the
    // square of the chain's length, which is why it is counted and not kept.
    writeNodeHierarchy(sink, chain(MAX_NODE_DEPTH));
    EXPECT_GT(sink.written(), 400'000'000u);
  }
  // The first length is the shortest chain past the limit, with its deepest bone at depth
  // MAX_NODE_DEPTH.
  for (std::size_t bones : {MAX_NODE_DEPTH + 1, std::size_t{65535}}) {
    SCOPED_TRACE(bones);
    CountingSink sink;
    try {
      writeNodeHierarchy(sink, chain(bones));
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.status(), EXIT_INVALID_NUMBER) << stop.where();
      EXPECT_EQ(stop.message(), INVALID_NUMBER_MESSAGE) << stop.where();
    }
    EXPECT_EQ(sink.written(), 0u);  // found before any node is written
  }
}

// Skeleton-only files: no meshes, and the reading ends after the child models.
test::TModel skeletonFile(std::vector<test::TBone> bones) {
  // Shared by the in-process test and the runs of the binary. The second child model has an empty
  // name, to show that it still gets an entry and a save-index.
  test::TModel m;
  m.bones = std::move(bones);
  m.weightSets = {{"upper", {0, 0.5f, 1}, {}}};
  m.childModels = {"Models\\arm.ltb", ""};
  m.endAfter = test::EndAfter::ChildModels;
  return m;
}

TEST(NodeHierarchy, WholeDocumentCarriesTheSkeletonSections) {
  std::vector<std::uint8_t> bytes =
      test::buildLtb(skeletonFile({test::bone("r", 2), test::bone("b1", 1), test::bone("b2", 0), test::bone("b3", 0)}),
                     test::P_ROE);
  Options options;
  // The file has nothing after its child models, so the conversion is asked to leave animations
  // out; the binary gets -no_anims for the same files.
  options.withAnims = false;
  MemorySink sink;
  Console console(Console::Mode::Silent);
  ASSERT_EQ(convertBytes(bytes.data(), bytes.size(), options, RunContext(), sink, console), EXIT_OK);
  const std::string& doc = sink.text();

  EXPECT_NE(doc.find("\t\t\t\t\t(\"b3\" 0 )\n"), std::string::npos);
  // The extension changes from .ltb to .lta while the folder and its backslash stay. The empty
  // name stays empty, and save-index counts from 1.
  EXPECT_NE(doc.find("(add-childmodels \n\t\t\t(\n"
                     "\t\t\t\t(child-model \n\t\t\t\t\t(filename \"Models\\arm.lta\" )\n\t\t\t\t\t(save-index 1 )\n\t\t\t\t)\n"
                     "\t\t\t\t(child-model \n\t\t\t\t\t(filename \"\" )\n\t\t\t\t\t(save-index 2 )\n\t\t\t\t)\n"
                     "\t\t\t)\n\t\t)\n"),
            std::string::npos);
  EXPECT_NE(doc.find("(anim-weightset \n\t\t\t\t\t(name \"upper\" )\n\t\t\t\t\t(weights \n"
                     "\t\t\t\t\t\t(0.000000 0.500000 1.000000 )\n"),
            std::string::npos);
  std::size_t start = doc.find("\t(hierarchy \n\t\t(children \n\t\t\t(\n");
  std::size_t end = doc.find("\t(tools-info \n");
  // Also fails when the hierarchy is not found, since npos is the largest value.
  ASSERT_LT(start, end);
  // The slice holds the whole hierarchy with its wrapping lines, so the balance check in nodesOf
  // also proves that it is closed before tools-info begins.
  EXPECT_EQ(nodesOf(doc.substr(start, end - start)), "r@0 b1@1 b2@2 b3@1");
}

TEST(NodeHierarchy, BinaryRuns) {
  struct Case {
    const char* what;
    std::size_t chainLength;
    int status;
  } cases[] = {
      {"no bones", 0, EXIT_INVALID_NUMBER},
      {"chain of 1500", 1500, EXIT_OK},
      {"node at depth 4096", MAX_NODE_DEPTH + 1, EXIT_INVALID_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<test::TBone> bones;
    // The comparison serves as the child count: 1 for each bone but the last, 0 for the last.
    for (std::size_t i = 0; i < c.chainLength; ++i) bones.push_back(test::bone(chainName(i), i + 1 < c.chainLength));
    test::TempDir dir;
    test::writeFile(dir.file("m.ltb"), test::buildLtb(skeletonFile(bones), test::P_ROE));
    test::RunResult run = test::runBinary({dir.file("m.ltb"), "-no_anims"});
    EXPECT_EQ(run.status, c.status);
    if (c.status == EXIT_OK) {
      std::string lta = test::readTextFile(dir.file("m.lta"));
      std::size_t last = lta.find("(transform \"b1499\" \n");
      ASSERT_NE(last, std::string::npos);
      // Steps back to the line break before the tag, so last - lineStart is the number of
      // characters in front of it.
      std::size_t lineStart = lta.rfind('\n', last) + 1;
      // Bone b1499 is at depth 1499: four tabs a level plus the root's four make 6000.
      EXPECT_EQ(last - lineStart, 4 * 1499 + 4);  // tabs before the deepest node
    } else {
      EXPECT_NE(run.out.find(std::string(ERROR_BANNER) + std::string(INVALID_NUMBER_MESSAGE)), std::string::npos);
      // A failed run must leave just its input in the folder, with no partly written m.lta.
      EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
    }
  }
}

}  // namespace
}  // namespace korvex
