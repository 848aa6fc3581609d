// Fragments that several blocks of the LTA document write: the written
// bones' names, shape names and float lists.
#pragma once

#include <cstddef>
#include <string_view>

#include "lta/memory_sink.h"
#include "model/facts.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The name of each written bone, in order, between before and after: the
// node flags and the influences of every deformer.
void appendBoneNames(TextSink& out, const Model& model, const Options& options, std::string_view before,
                     std::string_view after);
// Estimated bytes of the written bones' names, each with extra more.
std::size_t boneNameBytes(const Model& model, const Options& options, std::size_t extra);
// Name of the shape of LOD k: the mesh name, then "_" and k-1 from LOD 1 on.
void appendShapeName(TextSink& out, const Mesh& mesh, std::size_t k);

// n (at least 1) floats separated by single blanks ("1.000000 2.000000 3.000000").
// Inline: it sits in the innermost loops of the shape and animation writers.
inline void appendFloats(TextSink& out, const float* v, std::size_t n) {
  out.f32(v[0]);
  for (std::size_t i = 1; i < n; ++i) {
    out.put(' ');
    out.f32(v[i]);
  }
}

// n floats, each followed by a blank ("1.000000 2.000000 ").
inline void appendFloatList(TextSink& out, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out.f32(v[i]);
    out.put(' ');
  }
}

}  // namespace korvex
