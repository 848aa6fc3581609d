#include "lta/deformer.h"

#include <cmath>

#include "lta/fragments.h"

namespace korvex {

namespace {

// Estimated bytes of a weight line: up to three bone numbers and weights.
constexpr std::size_t WEIGHT_LINE_BYTES = 10 + 3 * (8 + FLOAT_BYTES);

// A bone number held as a float, truncated toward zero and written as a
// signed 16-bit number. Values no int32 can hold are written as 0.
void writeBoneNumber(TextSink& out, float bone) {
  std::int32_t whole = 0;
  if (std::isfinite(bone) && bone > -2147483648.0f && bone < 2147483648.0f) {
    whole = static_cast<std::int32_t>(bone);
  }
  out.i32(static_cast<std::int16_t>(whole));
}

void writeEntry(TextSink& out, float bone, float weight) {
  writeBoneNumber(out, bone);
  out.put(' ');
  out.f32(weight);
  out.put(' ');
}

void writeWeightLine(TextSink& out, const Vertex& v) {
  const float* w = v.weights;
  const float* b = v.boneIndices;
  out.append("\t\t\t\t\t\t\t(");
  if (w[0] != 0.0f || w[1] != 0.0f || w[2] != 0.0f) {
    // Slots with bone 0 are empty; the line ends once the weights reach 1.
    float sum = 0.0f;
    if (w[0] != 0.0f && b[0] != 0.0f) {
      sum = std::fabs(w[0]);
      writeEntry(out, b[0], sum);
    }
    if (!(sum >= 1.0f)) {
      if (w[1] != 0.0f && b[1] != 0.0f) {
        writeEntry(out, b[1], std::fabs(w[1]));
        sum += std::fabs(w[1]);
      }
      if (!(sum >= 1.0f) && w[2] != 0.0f && b[2] != 0.0f) writeEntry(out, b[2], std::fabs(w[2]));
    }
  } else if (b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f) {
    // No weights and no bones: bound wholly to bone 0.
    out.append(" 0 1.000000 ");
  } else {
    // No weights: the named bones share the vertex.
    float share = 2.0f;
    if (b[0] != 0.0f) share = 1.0f;
    if (b[1] != 0.0f) share /= 2.0f;
    if (b[2] != 0.0f) share /= 2.0f;
    for (int s = 0; s < 3; ++s) {
      if (b[s] != 0.0f) writeEntry(out, b[s], share);
    }
  }
  out.append(")\n");
}

}  // namespace

void addDeformer(PieceSink& pieces, const Model& model, const Mesh& mesh, std::size_t k, const Options& options) {
  const MeshLod& lod = checkedAt(mesh.lods, k);
  pieces.add(
      [&model, &mesh, k, &options](TextSink& out, Progress&) {
        out.append("\t\t\t(add-deformer \n\t\t\t\t(skel-deformer \n\t\t\t\t\t(target \"");
        appendShapeName(out, mesh, k);
        out.append("\" )\n\t\t\t\t\t(influences \n\t\t\t\t\t\t( ");
        appendBoneNames(out, model, options, "\"", "\" ");
        out.append(")\n\t\t\t\t\t)\n\t\t\t\t\t(weightsets \n\t\t\t\t\t\t(\n\t\t\t\t\t\t\t\n");
      },
      200 + mesh.name.size() + boneNameBytes(model, options, 3));
  const std::vector<Vertex>& vertices = lod.vertices;
  addRanges(pieces, vertices.size(), WEIGHT_LINE_BYTES, [&vertices](TextSink& out, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) writeWeightLine(out, vertices[i]);
  });
  pieces.add([](TextSink& out, Progress&) { out.append("\t\t\t\t\t\t\t\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t)\n"); }, 32);
}

void writeDeformer(TextSink& out, const Model& model, const Mesh& mesh, std::size_t k, const Options& options) {
  SilentProgress silent;
  InlinePieces pieces(out, silent);
  addDeformer(pieces, model, mesh, k, options);
}

void writeVertexWeights(TextSink& out, const std::vector<Vertex>& vertices) {
  for (const Vertex& v : vertices) writeWeightLine(out, v);
}

}  // namespace korvex
