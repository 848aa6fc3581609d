#pragma once

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(anim-weightsets" command; nothing with -no_wsets.
void writeWeightSets(TextSink& out, const Model& model, const Options& options);

}  // namespace korvex
