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

// Walks the child counts without writing and stops the run if the tree
// reaches MAX_NODE_DEPTH, so that such a file fails at once instead of after
// hundreds of megabytes of output. It stops looking where the counts run past
// the array; the writer then fails there through the checked accessor.
void checkDepth(const Model& model) {
  std::vector<OpenNode> open;
  std::size_t cursor = 0;
  if (model.bones.empty()) return;
  std::uint32_t n = childrenOf(model.bones[0]);
  if (n > 0) open.push_back({0, n});
  while (!open.empty()) {
    OpenNode& top = open.back();
    if (top.childrenLeft == 0) {
      open.pop_back();
      continue;
    }
    --top.childrenLeft;
    std::size_t depth = top.depth + 1;
    if (depth >= MAX_NODE_DEPTH) stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER);
    if (++cursor >= model.bones.size()) return;
    n = childrenOf(model.bones[cursor]);
    if (n > 0) open.push_back({depth, n});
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
// cannot overflow the call stack.
void writeNodeHierarchy(TextSink& out, const Model& model) {
  checkDepth(model);
  std::vector<OpenNode> open;
  std::size_t cursor = 0;
  std::uint32_t n = openNode(out, model.boneAt(cursor), 0);
  if (n > 0) open.push_back({0, n});
  while (!open.empty()) {
    OpenNode& top = open.back();
    if (top.childrenLeft == 0) {
      closeChildren(out, top.depth);
      open.pop_back();
      continue;
    }
    --top.childrenLeft;
    std::size_t depth = top.depth + 1;
    if (depth >= MAX_NODE_DEPTH) stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER);
    ++cursor;
    n = openNode(out, model.boneAt(cursor), depth);
    if (n > 0) open.push_back({depth, n});
  }
}

}  // namespace korvex
