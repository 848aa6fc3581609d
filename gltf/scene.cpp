#include "gltf/scene.h"

#include <span>

#include "text/byte_strings.h"

namespace korvex {

void planScene(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  Tree extras = object(
      {{"commandString", text(model.commandString)}, {"globalRadius", number(finite(model.globalRadius, mends))}});
  if (options.withChildModels && !model.childModels.empty()) {
    // Entry i has the save index i + 1, as the file's order gives it.
    Tree children = array();
    for (std::size_t i = 0; i < model.childModels.size(); ++i) children.push_back(text(model.childModels[i]));
    extras.set("childModels", std::move(children));
  }
  if (options.withWeightSets && !model.weightSets.empty()) {
    Tree sets = array();
    for (std::size_t i = 0; i < model.weightSets.size(); ++i) {
      const std::span<const float> weights = model.weightSets.weights(i);
      sets.push_back(object({{"name", text(upToZero(model.weightSets.name(i)))},
                             {"weights", numbers(weights.data(), weights.size(), mends)}}));
    }
    extras.set("weightSets", std::move(sets));
  }
  plan.sceneExtras = std::move(extras);
}

}  // namespace korvex
