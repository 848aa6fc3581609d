// What the LTA's weight line of a vertex says, from its first three weights
// and bone numbers: the one reading of a vertex's skin that the LTA writer
// prints and the packer must keep.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "model/model.h"

namespace korvex {

// The line's entries, a bone number and a weight each, or the vertex bound
// wholly to bone 0 (written " 0 1.000000 "), which only a vertex of no
// weight and no bone in its three slots gives.
//   - Some weight not 0: the slots of a weight and a bone that is not 0, in
//     order, the weights as magnitudes; the line ends once they reach 1.
//   - No weight: each slot of a bone that is not 0 takes an equal share.
struct WeightLine {
  bool wholeToBone0 = false;
  std::size_t count = 0;
  float bones[3] = {0.0f, 0.0f, 0.0f};
  float weights[3] = {0.0f, 0.0f, 0.0f};
};

// The weights of a line of no weight: each slot of a bone that is not 0 an
// equal share, the others 0. Weights of these values write the same line.
inline void shareWeights(const float* b, float* shares) {
  float share = 2.0f;
  if (b[0] != 0.0f) share = 1.0f;
  if (b[1] != 0.0f) share /= 2.0f;
  if (b[2] != 0.0f) share /= 2.0f;
  for (int s = 0; s < 3; ++s) shares[s] = b[s] != 0.0f ? share : 0.0f;
}

inline WeightLine weightLineOf(const float* w, const float* b) {
  WeightLine line;
  const auto add = [&line](float bone, float weight) {
    line.bones[line.count] = bone;
    line.weights[line.count] = weight;
    ++line.count;
  };
  if (w[0] != 0.0f || w[1] != 0.0f || w[2] != 0.0f) {
    float sum = 0.0f;
    if (w[0] != 0.0f && b[0] != 0.0f) {
      sum = std::fabs(w[0]);
      add(b[0], sum);
    }
    if (!(sum >= 1.0f)) {
      if (w[1] != 0.0f && b[1] != 0.0f) {
        add(b[1], std::fabs(w[1]));
        sum += std::fabs(w[1]);
      }
      if (!(sum >= 1.0f) && w[2] != 0.0f && b[2] != 0.0f) add(b[2], std::fabs(w[2]));
    }
  } else if (b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f) {
    line.wholeToBone0 = true;
  } else {
    float shares[3];
    shareWeights(b, shares);
    for (int s = 0; s < 3; ++s) {
      if (b[s] != 0.0f) add(b[s], shares[s]);
    }
  }
  return line;
}

inline WeightLine weightLineOf(const Vertex& v) { return weightLineOf(v.weights, v.boneIndices); }

// A bone number held as a float as the line writes it: truncated toward zero
// and taken as a signed 16-bit number; a value no int32 can hold is 0.
inline std::int16_t writtenBoneNumber(float bone) {
  std::int32_t whole = 0;
  if (std::isfinite(bone) && bone > -2147483648.0f && bone < 2147483648.0f) whole = static_cast<std::int32_t>(bone);
  return static_cast<std::int16_t>(whole);
}

// The same line: the same entries, bones as written and weights equal.
bool sameWeightLine(const WeightLine& a, const WeightLine& b);

}  // namespace korvex
