#pragma once

#include "app/options.h"
#include "lta/text_sink.h"
#include "model/model.h"

namespace korvex {

// The nested "(transform" nodes of the tree rooted at bone 0.
void writeNodeHierarchy(TextSink& out, const Model& model);

}  // namespace korvex
