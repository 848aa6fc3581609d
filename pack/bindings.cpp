// Binding block: u16 count B (the animations packed), 2 zero bytes, then B
// records of u16 name length N, N name bytes, 3 x f32 dims, 3 x f32
// translation. The name is the animation's own, so that the record's name,
// which replaces the animation section's when it has bytes, is the same.
#include "pack/bindings.h"

#include "pack/animations.h"

namespace korvex {

void packAnimationBindings(ByteSink& out, const Model& model, const Options& options) {
  const std::size_t count = packedAnimationCount(model, options);
  out.u16(static_cast<std::uint16_t>(count));
  out.zeros(2);
  for (std::size_t i = 0; i < count; ++i) {
    const Animation& a = model.animations[i];
    out.name(a.name);
    out.f32s(a.dims, 3);
    out.f32s(a.translation, 3);
  }
}

}  // namespace korvex
