#pragma once

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(add-childmodels" command; nothing with -no_child.
void writeChildModels(TextSink& out, const Model& model, const Options& options);

}  // namespace korvex
