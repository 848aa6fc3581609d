// Bone section: one record per bone the LTA writes, in the model's order (a
// depth-first pre-order listing):
//   u16 name length N, N name bytes, u16 index (the bone's position), 1 zero
//   byte, 16 x f32 matrix (row 0 first), u32 child count (as held).
#include "pack/bones.h"

#include "model/facts.h"
#include "pack/pack_stop.h"

namespace korvex {

void packBoneSection(ByteSink& out, const Model& model, const Options& options) {
  const std::size_t bones = writtenBoneCount(model, options);
  for (std::size_t i = 0; i < bones; ++i) {
    checkNameLength(model.bones[i].name, {PackSection::Bone, i, model.bones[i].name}, "name");
  }
  for (std::size_t i = 0; i < bones; ++i) {
    const Bone& bone = model.bones[i];
    out.name(bone.name);
    out.u16(static_cast<std::uint16_t>(i));
    out.u8(0);
    out.f32s(bone.matrix, 16);
    out.u32(bone.childCount);
  }
}

}  // namespace korvex
