// Bone section: boneCount records (the count comes from the file header, the
// section has no count of its own), one per node in depth-first pre-order:
//   u16 name length N, N name bytes, u16 index, 1 ignored byte,
//   16 x f32 matrix (row 0 first, columns 0 to 3), u32 child count.
// The extra view-model record at the end of `bones` is not in the file.
#include "ltb/bones.h"

#include "ltb/dumps.h"
#include "model/ltb_places.h"
#include "platform/console.h"

namespace korvex {

void readBoneSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  console.text("=============================\nReading in Bones: ...\n");

  DumpFile dump;
  if (options.debug) dump.open(dumpPath(model.inputPath, "_Bones.txt"), run);
  dump.text("Bone Count: ").u32(model.boneCount).text("\n\n");

  for (std::size_t i = 0; i < model.boneCount; ++i) {
    Bone& bone = checkedAt(model.bones, i);  // sized by the header reader
    if (run.places != nullptr) run.places->bones.push_back(in.position());
    std::uint16_t length = in.u16();
    in.bytes(bone.name, length);
    bone.index = in.u16();
    in.seekFromCurrent(1);
    dump.text(bone.name).text("\t").u32(bone.index).newline();

    for (int r = 0; r < 4; ++r) {
      float* row = bone.matrix + 4 * r;
      for (int c = 0; c < 4; ++c) row[c] = in.f32();
      dump.showpoint(row[0]).text("\t").showpoint(row[1]).text("\t").showpoint(row[2]).text("\t");
      dump.showpoint(row[3]).newline();
    }

    bone.childCount = in.u32();
    dump.text("Children: ").u32(bone.childCount).text("\n\n");
  }
}

}  // namespace korvex
