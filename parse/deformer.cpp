#include "parse/deformer.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "model/facts.h"
#include "model/weight_line.h"
#include "parse/numbers.h"
#include "parse/shape.h"
#include "text/number_format.h"

namespace korvex {

namespace {

// The writer's running sum of the weights before slot s, its rule to go on
// past them: the weights written so far stay below 1.
bool goesOnAfter(const float* w, std::size_t s) {
  float sum = std::fabs(w[0]);
  if (s == 1) return !(sum >= 1.0f);
  sum += std::fabs(w[1]);
  return !(sum >= 1.0f);
}

// The weight as the LTA writes it.
std::string_view printed(float w, char* buffer) { return {buffer, static_cast<std::size_t>(formatFixed6(w, buffer) - buffer)}; }

// Whether the weights and bones parsed into v print the line entries hold:
// a line that no stored skin gives (weights past 1 before its last bone, a
// negative weight, bone 0 among others) would come back otherwise.
bool printsAsTyped(const Vertex& v, const WeightEntry* entries, std::size_t n) {
  const WeightLine line = weightLineOf(v.weights, v.boneIndices);
  if (line.wholeToBone0) return n == 1 && entries[0].bone == 0.0f && entries[0].weight == 1.0f;
  if (line.count != n) return false;
  char a[NUMBER_BUFFER];
  char b[NUMBER_BUFFER];
  for (std::size_t s = 0; s < n; ++s) {
    if (line.bones[s] != entries[s].bone || printed(line.weights[s], a) != printed(entries[s].weight, b)) return false;
  }
  return true;
}

// One weight line: "(" and up to three pairs of a bone number and a weight.
void parseWeightLine(LtaTokens& in, Vertex& v) {
  const Place at = in.place();
  in.open();
  WeightEntry entries[3];
  std::size_t n = 0;
  while (!in.atClose()) {
    if (n == 3) in.fail("a weight line of more than three bones, more than a vertex holds");
    entries[n].bone = static_cast<float>(in.whole(INT16_MIN, INT16_MAX));
    entries[n].weight = in.f32();
    ++n;
  }
  in.close();
  weightsOfLine(entries, n, v);
  if (!printsAsTyped(v, entries, n)) {
    in.failAt(at, "a weight line that no vertex's skin writes (weights of the bones that are not 0, as magnitudes, "
                  "the line ending where they reach 1): it would come back otherwise");
  }
}

}  // namespace

void weightsOfLine(const WeightEntry* entries, std::size_t n, Vertex& v) {
  if (n == 0) {
    v.weights[0] = 1.0f;
    return;
  }
  if (n == 1 && entries[0].bone == 0.0f && entries[0].weight == 1.0f) return;
  for (std::size_t s = 0; s < n; ++s) {
    v.boneIndices[s] = entries[s].bone;
    const float w = entries[s].weight;
    v.weights[s] = w == 0.0f ? std::numeric_limits<float>::denorm_min() : w;
  }
  for (std::size_t s = 1; s < n; ++s) {
    if (goesOnAfter(v.weights, s)) continue;
    for (std::size_t t = 0; t < s; ++t) v.weights[t] = smallestWithSameText(v.weights[t]);
  }
}

void parseDeformer(LtaTokens& in, const Model& model, Mesh& mesh, std::size_t k, const Options& options) {
  MeshLod& lod = mesh.lods[k];
  in.enter(Block::SkelDeformer);
  in.enter(Block::Target);
  in.nameOf(shapeName(mesh, k), "the shape");
  in.close();
  in.enter(Block::Influences);
  in.open();
  const std::size_t bones = writtenBoneCount(model, options);
  for (std::size_t i = 0; i < bones; ++i) in.nameOf(model.bones[i].name, "the bone");
  in.close();
  in.close();
  in.enter(Block::WeightSetsOfDeformer);
  in.open();
  while (!in.atClose()) parseWeightLine(in, lod.vertices.emplace_back());
  lod.vertices.shrink_to_fit();
  in.close();
  in.close();
  in.close();
  in.close();
  lod.vertexCount = static_cast<std::int16_t>(lod.vertices.size());
}

}  // namespace korvex
