// What the .glb writer mends: data that glTF cannot hold as it is, counted
// per kind over the whole model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex {

// What the writer mends, each kind counted over the whole model; mended()
// lists them in this order.
enum class Mend {
  trianglesDropped,     // a vertex number past the LOD's vertex list
  lodsWithoutMesh,      // LODs left with no triangle
  nonFinite,            // NaN and infinite numbers, written as 0
  zeroNormals,          // written as (0, 0, 1)
  normalsNormalized,    // of a length other than 1
  weightsNormalized,    // vertices whose weights did not sum to 1
  duplicateBones,       // vertices naming a bone twice
  bonesOutOfRange,      // bone numbers past the joints, bound to the root joint
  matricesFitted,       // bone matrices that are no translation, rotation and scale
  singularMatrices,     // bone matrices without an inverse, written as the identity
  translationsOutOfRange,  // bone translations under their parent past f32's range, written as 0
  scalesOutOfRange,     // bone scales under their parent past f32's range, written as 1
  keyframesDropped,     // times that do not increase, dropped with their keys
  rotationsNormalized,  // of a length other than 1
  zeroRotations,        // written as the identity
};
inline constexpr std::size_t MEND_KINDS = static_cast<std::size_t>(Mend::zeroRotations) + 1;

// What the writer mended: a count per kind.
struct GlbMends {
  std::array<std::uint64_t, MEND_KINDS> counts{};

  std::uint64_t& operator[](Mend m) { return counts[static_cast<std::size_t>(m)]; }
  std::uint64_t operator[](Mend m) const { return counts[static_cast<std::size_t>(m)]; }
  GlbMends& operator+=(const GlbMends& other);
  bool any() const;
  // What was mended, with counts ("3 normals normalized, 1 rotation
  // normalized"), or "" when nothing was.
  std::string mended() const;
  // "Warning: glTF: " + mended() + "\n" for the console, or "" when nothing was.
  std::string warningLine() const;
};

}  // namespace korvex
