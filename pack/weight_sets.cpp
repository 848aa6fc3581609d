// Weight-set section: u32 set count S, then S sets of
//   u16 name length N, N name bytes, u32 weight count M, M x f32 weights.
#include "pack/weight_sets.h"

#include "pack/pack_stop.h"

namespace korvex {

void packWeightSetSection(ByteSink& out, const Model& model, const Options& options) {
  const WeightSetList& sets = model.weightSets;
  const std::size_t count = options.withWeightSets ? sets.size() : 0;
  for (std::size_t s = 0; s < count; ++s) {
    const PackRecord record{PackSection::WeightSet, s, sets.name(s)};
    checkNameLength(sets.name(s), record, "name");
    checkCount(sets.weights(s).size(), 0xFFFFFFFF, record, "the weight count");
  }
  checkCount(count, 0xFFFFFFFF, {}, "the weight-set count");
  out.u32(static_cast<std::uint32_t>(count));
  for (std::size_t s = 0; s < count; ++s) {
    const std::span<const float> weights = sets.weights(s);
    out.name(sets.name(s));
    out.u32(static_cast<std::uint32_t>(weights.size()));
    out.f32s(weights.data(), weights.size());
  }
}

}  // namespace korvex
