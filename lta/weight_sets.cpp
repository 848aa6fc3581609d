#include "lta/weight_sets.h"

#include "lta/document.h"
#include "text/byte_strings.h"

namespace korvex {

void writeWeightSets(TextSink& out, const Model& model, const Options& options) {
  if (!options.withWeightSets) return;
  out.append("           (anim-weightsets \n   \t\t\t(\n");
  for (std::size_t i = 0; i < model.weightSets.size(); ++i) {
    const WeightSet& w = model.weightSetAt(i);
    out.append("\t    \t\t(anim-weightset \n\t\t\t\t\t(name \"");
    out.append(upToZero(w.name));
    out.append("\" )\n\t\t\t\t\t(weights \n\t\t\t\t\t\t(");
    appendFloatList(out, w.weights.data(), w.weights.size());
    out.append(")\n\t\t\t    \t)\n\t\t    \t)\n");
  }
  out.append("\t    \t)\n\t    )\n");
}

}  // namespace korvex
