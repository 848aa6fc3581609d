/*
 * Adds the weight sets as pieces in document order: an opening fragment, ranges of sets, and a
 * fragment closing its two parentheses. The range writer holds the model by reference, so the
 * model must live until the pieces have run.
 */
#include "lta/weight_sets.h"

#include "lta/fragments.h"
#include "text/byte_strings.h"

namespace korvex {

void addWeightSets(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withWeightSets) return;
  pieces.add([](TextSink& out, Progress&) { out.append("           (anim-weightsets \n   \t\t\t(\n"); }, 32);
  addRangesBySize(
      pieces, model.weightSets.size(),
      [&](std::size_t i) {
        // Estimates one set: the 100 covers its 83 bytes of fixed text, and each weight adds
        // FLOAT_BYTES plus one.
        return 100 + model.weightSets.name(i).size() + model.weightSets.weights(i).size() * (FLOAT_BYTES + 1);
      },
      [&model](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const std::span<const float> weights = model.weightSets.weights(i);
          out.append("\t    \t\t(anim-weightset \n\t\t\t\t\t(name \"");
          out.append(upToZero(model.weightSets.name(i)));
          out.append("\" )\n\t\t\t\t\t(weights \n\t\t\t\t\t\t(");
          appendFloatList(out, weights.data(), weights.size());
          out.append(")\n\t\t\t    \t)\n\t\t    \t)\n");
        }
      });
  pieces.add([](TextSink& out, Progress&) { out.append("\t    \t)\n\t    )\n"); }, 16);
}

}  // namespace korvex
