/*
 * Maps a LOD's two type words to a mesh type, and that type to its vertex record layout.
 */
#include "model/ltb_format.h"

#include "model/layouts.h"

namespace korvex {

std::uint32_t meshTypeOf(std::uint32_t first, std::uint32_t second, std::uint16_t profile) {
  if (first == 3) return 5;
  // Words 4 and 1 give type 4 here, but type 1 for other games.
  if ((profile & GAME_CARMS) != 0 && second == 1) return first;
  return second;
}

VertexLayout layoutFor(std::uint32_t type, std::uint32_t first, std::uint32_t lodKind, std::uint16_t profile) {
  VertexLayout l;
  switch (type) {
    case 1:
      l.includePostData = (profile & GAME_CARMS) != 0 && lodKind != 4;
      break;
    case 2:
      l.includeWeights = true;
      // Records take 44 bytes with coordinates, 36 without.
      l.includeUVs = first == 4;
      l.includePostData = true;
      break;
    case 3:
    case 4:
      l.includeWeights = true;
      l.includePostData = true;
      break;
    case 5:
      l.includeWeights = true;
      l.includeUVs = false;
      l.skipDataSize = 4;
      l.includePostData = true;
      break;
    // An unknown type does not stop the run: it keeps 32-byte records without weights.
    default:
      break;
  }
  return l;
}

}  // namespace korvex
