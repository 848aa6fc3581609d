// The bundled example model (examples/example.ltb), as the builder makes it.
#pragma once

#include "support/ltb_builder.h"

namespace korvex::test {

TModel exampleModel();

using Position = std::array<float, 3>;

// One LOD holding these vertices and triangles. The stored normals are NaN,
// so a picture drawn from them would show it.
TLod lodOf(const std::vector<Position>& positions, const std::vector<std::uint16_t>& indices);

// The example model with these LODs as its meshes, one LOD each.
TModel exampleWithMeshes(const std::vector<TLod>& lods);

// A small house on the example's skeleton: walls, a roof ridge and a
// chimney, three meshes; a model whose picture shows a shape.
TModel houseModel();

// A figure of three closed ellipsoids on the example's skeleton (a body, a
// head, and an arm in front of the body), rings and segments of their
// surfaces: many small faces, thin ones in the side and top views, each
// drawn from both sides.
TModel figureModel();

// The example with every float it holds set to x (vertices, LOD distances,
// the radius, bone matrices, weight sets, keys, sockets, bindings), and a
// type 5 LOD whose vertices carry x as their extra value.
TModel exampleWithEveryFloat(float x);

// The example laid out for any profile: the version number names the game and
// every animation has the node tracks that the profile reads.
std::vector<std::uint8_t> exampleFileFor(std::uint16_t profile);

// Profile the example is laid out for (detected from its version number).
constexpr std::uint16_t EXAMPLE_PROFILE = P_ROE;

}  // namespace korvex::test
