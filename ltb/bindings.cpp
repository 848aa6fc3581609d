// Binding block: u16 count B, 2 skipped bytes, then B records of
// u16 name length N, N name bytes, 3 x f32 dims, 3 x f32 translation.
// Record i belongs to animation i; records beyond the animations are read and
// dropped so that a short file still stops where it ends.
#include "ltb/bindings.h"

#include "model/ltb_places.h"

namespace korvex {

void readAnimationBindings(ByteReader& in, Model& model, LtbPlaces* places) {
  std::uint16_t count = in.u16();
  in.seekFromCurrent(2);
  Animation surplus;
  for (std::uint16_t i = 0; i < count; ++i) {
    Animation& a = i < model.animations.size() ? model.animations[i] : surplus;
    if (places != nullptr) places->bindings.push_back(in.position());
    std::uint16_t n = in.u16();
    if (n > 0) in.bytes(a.name, n);
    // A file that ends inside these floats keeps the values the record held
    // for the missing bytes (the translation from the animation section).
    in.f32x3KeepingMissing(a.dims);
    in.f32x3KeepingMissing(a.translation);
  }
}

}  // namespace korvex
