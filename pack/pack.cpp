// File header (little-endian; L is the command-string length), as the reader
// reads it, every byte it skips written as zero:
//   20  u16 header version of the layout     28  u16 animation count
//   32  u16 bone count                       84  u16 L, then L bytes of command string
//   86+L f32 global radius, 4 zero bytes     94+L u32 mesh count
// then the sections in the reader's order: meshes, bones, weight sets, child
// models, animations, sockets, animation bindings.
#include "pack/pack.h"

#include "model/facts.h"
#include "model/layouts.h"
#include "model/model_check.h"
#include "pack/animations.h"
#include "pack/bindings.h"
#include "pack/bones.h"
#include "pack/child_models.h"
#include "pack/mesh.h"
#include "pack/pack_stop.h"
#include "pack/sockets.h"
#include "pack/weight_sets.h"

namespace korvex {

namespace {

std::uint16_t headerVersion(std::uint16_t profile) {
  const Layout* layout = layoutOf(profile);
  return (layout != nullptr ? *layout : layoutOfOtherVersions()).headerVersion;
}

// The size of model's file: a pass that only counts, and takes every stop.
std::uint64_t packedSize(const Model& model, const Options& options, std::size_t chunkBytes) {
  ByteSink counting([](const std::uint8_t*, std::size_t) {}, chunkBytes);
  packLtbInto(counting, model, options);
  counting.finish();
  return counting.size();
}

}  // namespace

void packLtbInto(ByteSink& out, const Model& model, const Options& options) {
  const PackRecord header;
  const std::size_t bones = writtenBoneCount(model, options);
  const std::size_t animations = packedAnimationCount(model, options);
  checkCount(animations, 0xFFFF, header, "the animation count");
  checkCount(bones, 0xFFFF, header, "the bone count");
  checkCount(model.meshes.size(), 0xFFFFFFFF, header, "the mesh count");
  checkNameLength(model.commandString, header, "command string");

  out.zeros(20);
  out.u16(headerVersion(options.profile));
  out.zeros(6);
  out.u16(static_cast<std::uint16_t>(animations));
  out.zeros(2);
  out.u16(static_cast<std::uint16_t>(bones));
  out.zeros(50);
  out.name(model.commandString);
  out.f32(model.globalRadius);
  out.zeros(4);
  out.u32(static_cast<std::uint32_t>(model.meshes.size()));

  packMeshSection(out, model, options);
  packBoneSection(out, model, options);
  packWeightSetSection(out, model, options);
  packChildModelSection(out, model, options);
  packAnimationSection(out, model, options);
  packSocketSection(out, model, options);
  packAnimationBindings(out, model, options);
  // What the LTA writer stops on and no record above names (a bone tree
  // that runs past the bones or nests too deep).
  checkModel(model, options);
}

// Counted first, then written into room taken once: a buffer grown by
// doubling would copy the file over and over, and hold up to twice it.
std::vector<std::uint8_t> packLtb(const Model& model, const Options& options) {
  const std::uint64_t size = packedSize(model, options, std::size_t{1} << 16);
  ByteSink out;
  out.reserve(static_cast<std::size_t>(size));
  packLtbInto(out, model, options);
  return out.take();
}

std::uint64_t packLtb(const Model& model, const Options& options, const ByteSink::Flush& flush,
                      std::size_t chunkBytes) {
  packedSize(model, options, chunkBytes);
  ByteSink out(flush, chunkBytes);
  packLtbInto(out, model, options);
  out.finish();
  return out.size();
}

}  // namespace korvex
