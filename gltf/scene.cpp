/*
 * Fills the plan's scene extras in one call: the two short values become JSON text at once, while
 * the two lists stay pointers into the model, which must therefore outlive the writing of the
 * JSON.
 */
#include "gltf/scene.h"


namespace korvex {

void planScene(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  SceneExtras& extras = plan.sceneExtras;
  extras.commandString = jsonString(model.commandString);
  extras.globalRadius = dumped(number(finite(model.globalRadius, mends)));
  if (options.withChildModels && !model.childModels.empty()) extras.childModels = &model.childModels;
  if (options.withWeightSets && !model.weightSets.empty()) {
    extras.weightSets = &model.weightSets;
    // Counted here, once: the weights are written as 0 on each pass.
    for (std::size_t i = 0; i < model.weightSets.size(); ++i) {
      for (float w : model.weightSets.weights(i)) finite(w, mends);
    }
  }
}

}  // namespace korvex
