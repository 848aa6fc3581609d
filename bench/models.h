// The benchmark's models, made with the test builder: a skinned, animated
// character of a realistic shape. Scale 1 is the "large" model (about 20 MB of
// LTB); scale 5 is "huge": five times the meshes and the animations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/ltb_builder.h"

namespace korvex::bench {

test::TModel benchModel(unsigned scale, std::uint16_t profile);

// A mid-size model of the folder benchmark (a few thousand triangles over
// four meshes, 24 bones, four short animations), its proportions varied by
// number: a small game's props and characters.
test::TModel midModel(unsigned number, std::uint16_t profile);

// A small model of the folder benchmark: the same figure with two meshes
// (a body and a head, under 200 triangles each in LOD 0), 8 bones and two
// short animations.
test::TModel smallModel(unsigned number, std::uint16_t profile);

// The hostile table: small files that once made korvex take memory or time
// out of proportion to their size. All are read with -roe.
struct HostileCase {
  const char* name;
  const char* what;
  int status;         // the exit status korvex must end with
  double maxSeconds;  // wall-time target; 0 for none
};
extern const HostileCase HOSTILE_CASES[];
extern const std::size_t HOSTILE_CASE_COUNT;
test::TModel hostileModel(std::size_t i);

}  // namespace korvex::bench
