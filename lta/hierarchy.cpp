#include "lta/hierarchy.h"

#include <cstdint>
#include <vector>

#include "lta/document.h"

namespace korvex {

namespace {

// A node whose children are being written: how many are still to come.
struct OpenNode {
  std::size_t depth;
  std::uint32_t childrenLeft;
};

std::uint32_t childrenOf(const Bone& bone) {
  std::int32_t n = static_cast<std::int32_t>(bone.childCount);
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The one walk of the tree: open(cursor, depth) for each node in pre-order,
// returning its child count, and close(depth) after the children of a node
// that has some. A node at maxDepth stops the run with the "Invaild number"
// stop; the walk ends where the cursor reaches nodes.
template <class Open, class Close>
void walkTree(std::size_t nodes, std::size_t maxDepth, Open open, Close close) {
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

std::size_t indent(std::size_t depth) { return 4 * depth; }

// Writes the node up to its matrix; returns its child count.
std::uint32_t openNode(TextSink& out, const Bone& bone, std::size_t depth) {
  std::size_t t = indent(depth);
  out.tabs(t + 4);
  out.append("(transform \"");
  out.append(bone.name);
  out.append("\" \n");
  out.tabs(t + 5);
  out.append("(matrix \n");
  out.tabs(t + 6);
  out.append("(\n");
  for (int r = 0; r < 4; ++r) {
    out.tabs(t + 7);
    out.put('(');
    appendFloats(out, bone.matrix + 4 * r, 4);
    out.append(" )\n");
  }
  out.tabs(t + 6);
  out.append(")\n");
  out.tabs(t + 5);
  out.append(")\n");

  std::uint32_t children = childrenOf(bone);
  if (children > 0) {
    out.tabs(t + 5);
    out.append("(children \n");
    out.tabs(t + 6);
    out.append("(\n");
  } else {
    out.tabs(t + 4);
    out.append(")\n");
  }
  return children;
}

void closeChildren(TextSink& out, std::size_t depth) {
  std::size_t t = indent(depth);
  out.tabs(t + 6);
  out.append(")\n");
  out.tabs(t + 5);
  out.append(")\n");
  out.tabs(t + 4);
  out.append(")\n");
}

}  // namespace

// One cursor runs through `bones` in pre-order; an explicit stack of the nodes
// whose children are still being written replaces recursion, so a deep chain
// cannot overflow the call stack. A first walk without writing finds a tree
// that reaches MAX_NODE_DEPTH, so that such a file fails at once instead of
// after hundreds of megabytes of output; it ends where the counts run past the
// array, and the writing walk then fails there through the checked accessor.
void writeNodeHierarchy(TextSink& out, const Model& model) {
  walkTree(
      model.bones.size(), MAX_NODE_DEPTH,
      [&](std::size_t cursor, std::size_t) { return childrenOf(model.bones[cursor]); }, [](std::size_t) {});
  walkTree(
      SIZE_MAX, MAX_NODE_DEPTH,
      [&](std::size_t cursor, std::size_t depth) { return openNode(out, model.boneAt(cursor), depth); },
      [&](std::size_t depth) { closeChildren(out, depth); });
}

std::vector<std::size_t> nodeDepths(const Model& model) {
  std::vector<std::size_t> depths;
  walkTree(
      model.bones.size(), SIZE_MAX,
      [&](std::size_t cursor, std::size_t depth) {
        depths.push_back(depth);
        return childrenOf(model.bones[cursor]);
      },
      [](std::size_t) {});
  return depths;
}

}  // namespace korvex
