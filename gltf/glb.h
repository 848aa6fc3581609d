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
//   animations one per animation with keyframes, a translation and a rotation
//              channel per bone track (the times in seconds)
// Data that glTF cannot hold as it is gets mended and counted (GlbMends); the
// LTA path never sees any of it. No model stops the writer: a bone tree whose
// child counts run past the bones (which stops the LTA writer) is written as
// far as the bones reach, so a run that must stop where the LTA run stops
// decides that before. The bytes depend on the model and the options alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

// What the writer mended, counted over the whole model.
struct GlbMends {
  std::uint64_t trianglesDropped = 0;   // a vertex number past the LOD's vertex list
  std::uint64_t lodsWithoutMesh = 0;    // LODs left with no triangle
  std::uint64_t nonFinite = 0;          // NaN and infinite numbers, written as 0
  std::uint64_t zeroNormals = 0;        // written as (0, 0, 1)
  std::uint64_t normalsNormalized = 0;  // of a length other than 1
  std::uint64_t weightsNormalized = 0;  // vertices whose weights did not sum to 1
  std::uint64_t duplicateBones = 0;     // vertices naming a bone twice
  std::uint64_t bonesOutOfRange = 0;    // bone numbers past the joints, bound to the root joint
  std::uint64_t matricesFitted = 0;     // bone matrices that are no translation, rotation and scale
  std::uint64_t singularMatrices = 0;   // bone matrices without an inverse, written as the identity
  std::uint64_t keyframesDropped = 0;   // times that do not increase, dropped with their keys
  std::uint64_t rotationsNormalized = 0;  // of a length other than 1
  std::uint64_t zeroRotations = 0;        // written as the identity

  GlbMends& operator+=(const GlbMends& other);
  bool any() const;
  // What was mended, with counts ("3 normals normalized, 1 rotation
  // normalized"), or "" when nothing was.
  std::string mended() const;
  // "Warning: glTF: " + mended() + "\n" for the console, or "" when nothing was.
  std::string warningLine() const;
};

// Where the .glb bytes go, in order.
class GlbOutput {
 public:
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  // The most bytes the file may hold: its length fields are 32 bits.
  virtual std::uint64_t sizeLimit() const { return GLB_SIZE_LIMIT; }
  // The file as a stop names it.
  virtual std::string name() const { return std::string(); }

  static constexpr std::uint64_t GLB_SIZE_LIMIT = 0xFFFFFFFFu;

 protected:
  ~GlbOutput() = default;
};

// What a .glb that would pass GlbOutput::sizeLimit() stops with, before a
// byte of it is written (status 4): "Could not write the glTF file: NAME:
// larger than 4 GiB, the format's limit".
inline constexpr const char* GLB_TOO_LARGE = "larger than 4 GiB, the format's limit";

// Writes the .glb of model (as the reader made it under options: the
// section switches -no_lods, -no_anims and -no_bones apply) to out. The scene
// is named after the file name of model.inputPath, without its extension.
// The binary chunk is formatted on run.writerThreads threads (the same
// bytes for any number) and never held whole.
void writeGlb(const Model& model, const Options& options, const RunContext& run, GlbOutput& out, GlbMends& mends);

// The same, into memory.
std::vector<std::uint8_t> writeGlb(const Model& model, const Options& options, const RunContext& run,
                                   GlbMends& mends);

}  // namespace korvex
