/*
 * Compares two lines entry by entry up to count, so bones 3.2 and 3.9 match, both truncating to 3.
 */
#include "model/weight_line.h"

namespace korvex {

bool sameWeightLine(const WeightLine& a, const WeightLine& b) {
  if (a.wholeToBone0 != b.wholeToBone0 || a.count != b.count) return false;
  for (std::size_t i = 0; i < a.count; ++i) {
    if (writtenBoneNumber(a.bones[i]) != writtenBoneNumber(b.bones[i]) || !(a.weights[i] == b.weights[i])) return false;
  }
  return true;
}

}  // namespace korvex
