// The shape blocks: one per written LOD, its vertices, normals, texture
// coordinates, triangles, textures and render settings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/model.h"
#include "model/options.h"
#include "parse/tokens.h"

namespace korvex {

// The name the writer gives the shape of LOD k: the mesh name, then "_" and
// k-1 from LOD 1 on.
std::string shapeName(const Mesh& mesh, std::size_t k);

// The shape of LOD k of mesh, whose deformer has given its vertices (with
// their weights): their positions and normals, the triangles, the texture
// coordinates of each vertex (from the corners that name it) and the rest of
// the LOD.
void parseShape(LtaTokens& in, Mesh& mesh, std::size_t k, const Options& options);

}  // namespace korvex
