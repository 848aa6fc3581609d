#include "lta/hierarchy.h"

#include <cstdint>
#include <vector>

#include "lta/fragments.h"
#include "model/facts.h"

namespace korvex {

namespace {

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

// One cursor runs through `bones` in pre-order (see walkTree). The depth is
// checked first (checkBoneTreeDepth), so that a tree too deep fails at once
// instead of after hundreds of megabytes of output; counts that run past the
// bones stop the writing walk where they do, through the checked accessor.
void writeNodeHierarchy(TextSink& out, const Model& model) {
  checkBoneTreeDepth(model);
  walkTree(
      SIZE_MAX, MAX_NODE_DEPTH,
      [&](std::size_t cursor, std::size_t depth) { return openNode(out, model.boneAt(cursor), depth); },
      [&](std::size_t depth) { closeChildren(out, depth); });
}

}  // namespace korvex
