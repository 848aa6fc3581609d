// File header, as far as the reader uses it (little-endian, offsets from the
// start of the file; L is the command-string length):
//   20  u16 version (game detection only)    28  u16 animation count
//   32  u16 bone count                       84  u16 L, then L bytes of command string
//   86+L f32 global radius                   94+L u32 mesh count
//   98+L first byte of the mesh section
// The sections follow one another with no table, so each is reached only by
// reading all before it; the first switched-off section ends the reading.
#include "ltb/reader.h"

#include "ltb/animations.h"
#include "ltb/bindings.h"
#include "ltb/bones.h"
#include "ltb/child_models.h"
#include "ltb/mesh.h"
#include "ltb/sockets.h"
#include "ltb/weight_sets.h"
#include "model/layouts.h"
#include "model/ltb_places.h"
#include "platform/console.h"

namespace korvex {

std::uint16_t detectGame(ByteReader& in) {
  in.seekFromStart(20);
  return layoutOfVersion(in.u16()).game;
}

void printTryingToOpen(const std::string& path, std::uint16_t profile, Console& console) {
  console.text("Trying to Open: ");
  console.name(path);
  console.text(" as a ");
  console.text(layoutName(profile));
  console.text(" \n");
}

void readLtbBytes(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  model.meshes.clear();

  in.seekFromStart(28);
  model.animationCount = in.u16();
  model.animations.assign(model.animationCount, Animation{});

  in.seekFromStart(32);
  model.boneCount = in.u16();
  model.bones.assign(std::size_t{model.boneCount} + ((options.profile & VIEW_MODEL) != 0 ? 1 : 0), Bone{});

  in.seekFromStart(84);
  if (run.places != nullptr) *run.places = LtbPlaces();
  std::uint16_t length = in.u16();
  in.bytes(model.commandString, length);
  if (run.places != nullptr) {
    run.places->commandString = 84;
    run.places->globalRadius = in.position();
  }
  model.globalRadius = in.f32();
  in.seekFromStart(94 + std::int64_t{length});
  model.meshCount = in.u32();
  in.seekFromStart(98 + std::int64_t{length});

  readMeshSection(in, model, options, run, console);
  if (!options.withBones) return;
  readBoneSection(in, model, options, run, console);
  if (!options.withWeightSets) return;
  readWeightSetSection(in, model, options, run, console);
  if (!options.withChildModels) return;
  readChildModelSection(in, model, options, run, console);
  if (!options.withAnims) return;
  readAnimationSection(in, model, options, run, console);
  if (!options.withSockets) return;
  readSocketSection(in, model, options, run, console);
  readAnimationBindings(in, model, run.places);
}

}  // namespace korvex
