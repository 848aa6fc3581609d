/*
 * Builds the bone and shape names shared by several blocks, so that a name is spelled alike
 * wherever it is referred to.
 */
#include "lta/fragments.h"

namespace korvex {

void appendBoneNames(TextSink& out, const Model& model, const Options& options, std::string_view before,
                     std::string_view after) {
  std::size_t n = writtenBoneCount(model, options);
  for (std::size_t i = 0; i < n; ++i) {
    out.append(before);
    out.append(model.boneAt(i).name);
    out.append(after);
  }
}

void appendShapeName(TextSink& out, const Mesh& mesh, std::size_t k) {
  out.append(mesh.name);
  // For a mesh named body, LOD 0 is body, LOD 1 is body_0 and LOD 2 is body_1.
  if (k >= 1) {
    out.put('_');
    out.u32(static_cast<std::uint32_t>(k - 1));
  }
}

std::size_t boneNameBytes(const Model& model, const Options& options, std::size_t extra) {
  // Uses the same count as appendBoneNames; three names of 4 letters with extra 3 give 21.
  std::size_t n = writtenBoneCount(model, options);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < n; ++i) bytes += model.bones[i].name.size() + extra;
  return bytes;
}

}  // namespace korvex
