// Facts about a read model that every writer and the driver share: what is
// written of it, the shape of its bone tree, and what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/options.h"
#include "model/stop.h"

namespace korvex {

// LODs written per mesh: every LOD read with withLods, else only LOD 0 (none
// for a mesh without LODs).
std::size_t writtenLodCount(const Mesh& mesh, const Options& options);
// Bones written, and the count the summary shows: all, less the extra
// view-model record (so the header's bone count).
std::size_t writtenBoneCount(const Model& model, const Options& options);

// Direct children of a bone in the tree: its signed count, zero or negative
// meaning none.
inline std::uint32_t childrenOf(const Bone& bone) {
  std::int32_t n = static_cast<std::int32_t>(bone.childCount);
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The one walk of the bone tree, rooted at bone 0: the bones are a
// depth-first pre-order listing in which each bone carries its child count.
// open(cursor, depth) is called for each node in pre-order and returns its
// child count; close(depth) after the children of a node that has some. A
// node at maxDepth stops the run with the "Invaild number" stop; the walk
// ends where the cursor reaches nodes. An explicit stack of the nodes whose
// children are still to come replaces recursion, so a deep chain cannot
// overflow the call stack.
template <class Open, class Close>
void walkTree(std::size_t nodes, std::size_t maxDepth, Open open, Close close) {
  struct OpenNode {
    std::size_t depth;
    std::uint32_t childrenLeft;
  };
  if (nodes == 0) return;
  std::vector<OpenNode> stack;
  std::size_t cursor = 0;
  std::uint32_t n = open(cursor, 0);
  if (n > 0) stack.push_back({0, n});
  while (!stack.empty()) {
    OpenNode& top = stack.back();
    if (top.childrenLeft == 0) {
      close(top.depth);
      stack.pop_back();
      continue;
    }
    --top.childrenLeft;
    std::size_t depth = top.depth + 1;
    if (depth >= maxDepth) stopInvalidNumber();
    if (++cursor >= nodes) return;
    n = open(cursor, depth);
    if (n > 0) stack.push_back({depth, n});
  }
}

// The depth of each bone of that tree, in the same order, without a depth
// limit; bones after the tree's end (or past a count that runs off the list)
// are not in it.
std::vector<std::size_t> nodeDepths(const Model& model);

// What a reading held, for -report. On a stop, what was read up to it (the
// number of animations is the header's from the start).
struct ModelCounts {
  std::uint64_t meshes = 0;
  std::uint64_t lods = 0;       // LODs read, over all meshes
  std::uint64_t vertices = 0;   // over all LODs read
  std::uint64_t triangles = 0;  // over all LODs read
  std::uint64_t bones = 0;      // as the summary counts them
  std::uint64_t animations = 0;
  std::uint64_t keyframes = 0;  // over all animations
  std::uint64_t sockets = 0;
  std::uint64_t childModels = 0;
  std::uint64_t weightSets = 0;
};

ModelCounts countModel(const Model& model, const Options& options);

}  // namespace korvex
