/*
 * Turns one LOD of a mesh into an add-deformer command: the target shape, the influencing bones'
 * names, then one weight line per vertex. addDeformer hands this to a PieceSink as a head, ranges
 * of vertices and a tail, and writeDeformer runs those same pieces at once. The pieces hold
 * references to the model, mesh and options, so these must stay alive and unchanged until the sink
 * has run them.
 */
#include "lta/deformer.h"

#include "lta/fragments.h"
#include "model/weight_line.h"

namespace korvex {

namespace {

// Estimated bytes of a weight line: up to three bone numbers and weights.
constexpr std::size_t WEIGHT_LINE_BYTES = 10 + 3 * (8 + FLOAT_BYTES);

void writeEntry(TextSink& out, float bone, float weight) {
  out.i32(writtenBoneNumber(bone));
  out.put(' ');
  out.f32(weight);
  out.put(' ');
}

void writeWeightLine(TextSink& out, const Vertex& v) {
  const WeightLine line = weightLineOf(v);
  out.append("\t\t\t\t\t\t\t(");
  if (line.wholeToBone0) out.append(" 0 1.000000 ");
  for (std::size_t i = 0; i < line.count; ++i) writeEntry(out, line.bones[i], line.weights[i]);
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
        // Two quotes and a blank around each name are the 3 extra bytes in the estimate.
        appendBoneNames(out, model, options, "\"", "\" ");
        out.append(")\n\t\t\t\t\t)\n\t\t\t\t\t(weightsets \n\t\t\t\t\t\t(\n\t\t\t\t\t\t\t\n");
      },
      200 + mesh.name.size() + boneNameBytes(model, options, 3));
  const std::vector<Vertex>& vertices = lod.vertices;
  // At 70 estimated bytes a line, a piece takes 262144 / 70 = 3744 vertices: 10000 vertices become
  // 3744, 3744 and 2512.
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
