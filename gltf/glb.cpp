/*
 * Builds a .glb in two steps: the planning stages fill one GlbPlan, then the container stage
 * formats its blobs and writes them out. Mends are counted in both steps, so the totals are
 * complete only after writing.
 */
#include "gltf/glb.h"

#include "gltf/animations.h"
#include "gltf/container.h"
#include "gltf/meshes.h"
#include "gltf/names.h"
#include "gltf/plan.h"
#include "gltf/scene.h"
#include "gltf/skeleton.h"

namespace korvex {

namespace {

// "name" of "folder/name.ltb".
std::string sceneName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A dot in first place is kept: "a.b.ltb" gives "a.b", but ".ltb" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

class VectorOutput : public GlbOutput {
 public:
  std::vector<std::uint8_t> bytes;
  void write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

}  // namespace

void planGlb(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  // Set before the stages: planning an animation copies this flag into its blob's formatter.
  plan.mirrorX = !options.storedFrame;
  planSkeleton(model, options, plan, mends);
  planSockets(model, options, plan, mends);
  planMeshes(model, options, plan, mends);
  // Needs the skeleton's joint count and root node; without joints it adds nothing.
  planAnimations(model, options, plan, mends);
  planScene(model, options, plan, mends);
  nameNodes(plan);
}

void writeGlb(const Model& model, const Options& options, const RunContext& run, GlbOutput& out, GlbMends& mends) {
  GlbPlan plan;
  planGlb(model, options, plan, mends);
  writeContainer(plan, sceneName(model.inputPath), run.writerThreads, out, mends);
}

std::vector<std::uint8_t> writeGlb(const Model& model, const Options& options, const RunContext& run,
                                   GlbMends& mends) {
  VectorOutput out;
  writeGlb(model, options, run, out, mends);
  // A member is not moved implicitly on return; without std::move the whole file would be copied.
  return std::move(out.bytes);
}

}  // namespace korvex
