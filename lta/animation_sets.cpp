#include "lta/animation_sets.h"

namespace korvex {

void writeAnimationSets(TextSink& out, const Model&, const Options&, Console&) { out.append(")\n"); }

}  // namespace korvex
