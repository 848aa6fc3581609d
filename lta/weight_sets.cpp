#include "lta/weight_sets.h"

#include "lta/document.h"
#include "text/byte_strings.h"

namespace korvex {

void addWeightSets(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withWeightSets) return;
  pieces.add([](TextSink& out, Progress&) { out.append("           (anim-weightsets \n   \t\t\t(\n"); }, 32);
  addRangesBySize(
      pieces, model.weightSets.size(),
      [&](std::size_t i) {
        const WeightSet& w = model.weightSets[i];
        return 100 + w.name.size() + w.weights.size() * (FLOAT_BYTES + 1);
      },
      [&model](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const WeightSet& w = model.weightSetAt(i);
          out.append("\t    \t\t(anim-weightset \n\t\t\t\t\t(name \"");
          out.append(upToZero(w.name));
          out.append("\" )\n\t\t\t\t\t(weights \n\t\t\t\t\t\t(");
          appendFloatList(out, w.weights.data(), w.weights.size());
          out.append(")\n\t\t\t    \t)\n\t\t    \t)\n");
        }
      });
  pieces.add([](TextSink& out, Progress&) { out.append("\t    \t)\n\t    )\n"); }, 16);
}

}  // namespace korvex
