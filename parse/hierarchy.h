// The hierarchy block: the bone tree, each bone's matrix and children.
#pragma once

#include "model/model.h"
#include "model/options.h"
#include "parse/tokens.h"

namespace korvex {

// The tree over model.bones, whose names the node flags gave: the nodes in
// pre-order are bones 0, 1, ..., each with its matrix and child count.
void parseHierarchy(LtaTokens& in, Model& model, const Options& options);

}  // namespace korvex
