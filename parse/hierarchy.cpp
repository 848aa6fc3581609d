#include "parse/hierarchy.h"

#include <vector>

#include "model/model_check.h"

namespace korvex {

namespace {

// "(transform NAME (matrix ...)": node i of the pre-order, which must be the
// bone of that name. Returns whether children follow.
bool parseNodeHead(LtaTokens& in, Model& model, std::size_t i) {
  in.enter(Block::Transform);
  if (i >= model.bones.size()) {
    in.fail("transform " + std::to_string(i + 1) + " where the node flags name " +
            std::to_string(model.boneCount) + " bones");
  }
  Bone& bone = model.bones[i];
  if (i < model.boneCount) {
    in.nameOf(bone.name, "the bone");
  } else {
    bone.name = in.name();  // the view model's extra record, which the node flags leave out
  }
  in.enter(Block::Matrix);
  in.open();
  for (int r = 0; r < 4; ++r) {
    in.open();
    for (int c = 0; c < 4; ++c) bone.matrix[4 * r + c] = in.f32();
    in.close();
  }
  in.close();
  in.close();
  if (in.atClose()) {
    in.close();
    return false;
  }
  in.enter(Block::Children);
  in.open();
  return true;
}

}  // namespace

// An explicit stack of the nodes whose children are being read, so that a
// deep chain cannot overflow the call stack; like the writer, a node at
// MAX_NODE_DEPTH stops.
void parseHierarchy(LtaTokens& in, Model& model, const Options&) {
  in.enter(Block::Hierarchy);
  in.enter(Block::Children);
  in.open();
  std::vector<std::size_t> open;
  std::size_t nodes = 0;
  if (parseNodeHead(in, model, nodes++)) open.push_back(0);
  while (!open.empty()) {
    if (in.atClose()) {
      in.close();
      in.close();
      in.close();
      open.pop_back();
      continue;
    }
    if (open.size() >= MAX_NODE_DEPTH) in.fail("a bone tree deeper than " + std::to_string(MAX_NODE_DEPTH) + " levels");
    ++model.bones[open.back()].childCount;
    const std::size_t i = nodes++;
    if (parseNodeHead(in, model, i)) open.push_back(i);
  }
  if (!in.atClose()) in.fail("a second root of the bone tree: the tree has one root, bone 0");
  in.close();
  in.close();
  in.close();
}

}  // namespace korvex
