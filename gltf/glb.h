// The binary glTF 2.0 writer: the model as one .glb file (a 12-byte header,
// the JSON chunk, the binary chunk), beside the LTA writer and independent of
// it. What the LTA holds, the .glb holds:
//   meshes     one glTF mesh per written LOD (one triangle primitive: POSITION,
//              NORMAL, TEXCOORD_0, and JOINTS_0/WEIGHTS_0 when there is a
//              skin), every vertex kept in file order; LOD 0 in a node named
//              after the mesh, LODs 1 and up in nodes it lists through MSFT_lod
//   skeleton   the bone tree the LTA hierarchy writes, one node per bone, the
//              bone matrix read as the bind pose in model space; one skin
//   sockets    nodes under their parent bone
//   animations one per animation, a translation and a rotation channel per
//              bone track that holds keys (the times in seconds); the root's
//              bind translation where no bone holds a key
//   materials  matte, one per texture, render style and priority
//   extras     what glTF has no place for, on the item it belongs to (the
//              model's own values on the scene); every node named, no two alike
// Data that glTF cannot hold as it is gets mended and counted (GlbMends); the
// LTA path never sees any of it. No model stops the writer: a bone tree whose
// child counts run past the bones (which stops the LTA writer) is written as
// far as the bones reach, so a run that must stop where the LTA run stops
// decides that before. The bytes depend on the model and the options alone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gltf/mends.h"
#include "gltf/output.h"
#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

// The edition of the .glb this writer writes, as korvex's record of its
// outputs names it: raised whenever the bytes written for the same model
// change, so that -update writes the files of an earlier edition again.
constexpr std::string_view GLB_WRITER_EDITION = "glb-2";

// The plan of model's .glb: every stage in order, the names last.
void planGlb(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

// Writes the .glb of model (as the reader made it under options: the
// section switches -no_lods, -no_anims and -no_bones apply) to out. The scene
// is named after the file name of model.inputPath, without its extension.
// The binary chunk is formatted on run.writerThreads threads (the same
// bytes for any number); neither it nor the JSON chunk is held whole.
void writeGlb(const Model& model, const Options& options, const RunContext& run, GlbOutput& out, GlbMends& mends);

// The same, into memory.
std::vector<std::uint8_t> writeGlb(const Model& model, const Options& options, const RunContext& run,
                                   GlbMends& mends);

}  // namespace korvex
