/*
 * Turns counts of mended data into the one line of text the console shows. A table pairs each kind
 * of mend with its wording, and compile-time checks tie that table to the enum. The stages count
 * into a GlbMends while they plan and write, += folds one set of counts into another, and mended()
 * walks the table over the sums; any() and warningLine() both go by its result.
 */
#include "gltf/mends.h"

#include <charconv>
#include <iterator>
#include <string_view>

namespace korvex {

namespace {

// How mended() names a kind of mend: its text for a count of 1, and for more.
struct MendText {
  Mend mend;
  std::string_view singular;
  std::string_view plural;
};

// The order of these rows is the order of the printed list. A new kind of mend needs its row at
// the same place as in Mend, or the build stops below.
constexpr MendText MEND_TEXTS[] = {
    {Mend::trianglesDropped, "triangle past the vertex list left out", "triangles past the vertex list left out"},
    {Mend::lodsWithoutMesh, "LOD with no triangle left without a mesh", "LODs with no triangle left without a mesh"},
    {Mend::nonFinite, "non-finite number written as 0", "non-finite numbers written as 0"},
    {Mend::zeroNormals, "normal of zero length written as (0, 0, 1)", "normals of zero length written as (0, 0, 1)"},
    {Mend::normalsNormalized, "normal normalized", "normals normalized"},
    {Mend::weightsNormalized, "vertex's weights normalized", "vertices' weights normalized"},
    {Mend::duplicateBones, "vertex naming a bone twice given its weights once",
     "vertices naming a bone twice given its weights once"},
    {Mend::bonesOutOfRange, "bone number past the joints bound to the root joint",
     "bone numbers past the joints bound to the root joint"},
    {Mend::matricesFitted, "bone matrix written as its nearest translation, rotation and scale",
     "bone matrices written as their nearest translation, rotation and scale"},
    {Mend::singularMatrices, "singular bone matrix written as the identity",
     "singular bone matrices written as the identity"},
    {Mend::translationsOutOfRange, "bone translation past the float range written as 0",
     "bone translations past the float range written as 0"},
    {Mend::scalesOutOfRange, "bone scale past the float range written as 1",
     "bone scales past the float range written as 1"},
    {Mend::keyframesDropped, "keyframe whose time does not increase dropped",
     "keyframes whose times do not increase dropped"},
    {Mend::rotationsNormalized, "rotation normalized", "rotations normalized"},
    {Mend::zeroRotations, "rotation of zero length written as the identity",
     "rotations of zero length written as the identity"},
};

constexpr bool textsInEnumOrder() {
  for (std::size_t i = 0; i < std::size(MEND_TEXTS); ++i) {
    if (MEND_TEXTS[i].mend != static_cast<Mend>(i)) return false;
  }
  return true;
}
// MEND_KINDS is reckoned from zeroRotations, so that kind has to stay the last in Mend.
static_assert(std::size(MEND_TEXTS) == MEND_KINDS, "every kind of mend has its text");
static_assert(textsInEnumOrder(), "the texts stand in the order of Mend");

}  // namespace

GlbMends& GlbMends::operator+=(const GlbMends& o) {
  for (std::size_t i = 0; i < MEND_KINDS; ++i) counts[i] += o.counts[i];
  return *this;
}

// Every row has text, so the list is empty exactly when all counts are 0.
bool GlbMends::any() const { return !mended().empty(); }

std::string GlbMends::mended() const {
  std::string line;
  for (const MendText& t : MEND_TEXTS) {
    const std::uint64_t n = (*this)[t.mend];
    if (n == 0) continue;
    if (!line.empty()) line += ", ";
    // The largest 64-bit count has 20 digits, so to_chars always has room and its ptr marks the
    // end of the digits.
    char digits[24];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    line += ' ';
    line += n == 1 ? t.singular : t.plural;
  }
  return line;
}

std::string GlbMends::warningLine() const {
  const std::string line = mended();
  // An empty line stays empty, without prefix or newline, so it can be printed unconditionally.
  return line.empty() ? line : "Warning: glTF: " + line + "\n";
}

}  // namespace korvex
