// The layers of the source tree point one way: each folder includes only the
// folders below it, and no two file pairs include each other in a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each folder may include besides itself.
const std::map<std::string, std::set<std::string>> ALLOWED = {
    {"model", {}},
    {"text", {}},
    {"platform", {"text"}},
    {"ltb", {"model", "text", "platform"}},
    {"lta", {"model", "text", "platform"}},
    {"parse", {"model", "text"}},
    {"preview", {"model", "text", "platform"}},
    {"gltf", {"model", "text", "platform"}},
    {"pack", {"model", "text"}},
    {"app", {"model", "text", "platform", "ltb", "lta", "parse", "pack", "preview", "gltf"}},
};

struct Include {
  std::string from;  // "ltb/mesh.cpp"
  std::string to;    // "model/model.h"
};

// Scans the files directly inside each folder that ALLOWED lists, without descending further. A
// folder missing on disk makes directory_iterator throw, so the test fails instead of passing over
// it.
std::vector<Include> projectIncludes() {
  std::vector<Include> out;
  const fs::path root = KORVEX_SOURCE_DIR;
  for (const auto& [folder, allowed] : ALLOWED) {
    for (const fs::directory_entry& e : fs::directory_iterator(root / folder)) {
      const std::string name = e.path().filename().string();
      std::ifstream in(e.path());
      std::string line;
      while (std::getline(in, line)) {
        // Only quoted includes that start in the first column count; angle-bracket includes are
        // skipped. The prefix is 10 characters long, so the path starts at index 10.
        if (line.rfind("#include \"", 0) != 0) continue;
        std::size_t end = line.find('"', 10);
        if (end != std::string::npos) out.push_back({folder + "/" + name, line.substr(10, end - 10)});
      }
    }
  }
  return out;
}

// A path without a slash comes back whole, so including "foo.h" from another folder counts as a
// folder that no set allows.
std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }

// "ltb/mesh.cpp" and "ltb/mesh.h" are one section: its pair.
std::string pairOf(const std::string& path) { return path.substr(0, path.rfind('.')); }

TEST(Layers, NoFolderIncludesAFolderAboveIt) {
  std::vector<Include> includes = projectIncludes();
  // With no includes found, the loop below would pass without checking anything.
  ASSERT_FALSE(includes.empty());
  for (const Include& i : includes) {
    const std::string from = folderOf(i.from);
    const std::string to = folderOf(i.to);
    if (from == to) continue;
    EXPECT_TRUE(ALLOWED.at(from).count(to) == 1) << i.from << " includes " << i.to;
  }
}

// Depth-first search over the pairs: reaching one that is still on the current path closes a
// circle.
TEST(Layers, NoFilePairsIncludeEachOtherInACircle) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& i : projectIncludes()) {
    // A source file including its own header would otherwise be a circle of one pair.
    if (pairOf(i.from) != pairOf(i.to)) edges[pairOf(i.from)].insert(pairOf(i.to));
  }
  std::map<std::string, int> state;  // 1: on the current path, 2: done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    // edges[node] adds an empty set for a pair that includes nothing. The loop over edges below is
    // still running then, which is sound because inserting into a std::map keeps iterators and
    // references valid.
    for (const std::string& next : edges[node]) {
      if (state[next] == 1) {
        // The text starts where the search did, so pairs ahead of the circle can show: a -> b -> c
        // -> b.
        std::string circle;
        for (const std::string& p : path) circle += p + " -> ";
        ADD_FAILURE() << "include circle: " << circle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, targets] : edges) {
    if (state[node] == 0) visit(node);
  }
}

}  // namespace
