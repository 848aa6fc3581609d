// What the glTF tests share: a builder-made LTB read by the project's reader
// into a Model, its .glb, and that .glb read back by an independent loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gltf/glb.h"
#include "model/model.h"
#include "model/options.h"
#include "support/ltb_builder.h"

namespace tinygltf {
class Model;
}

namespace korvex::test {

// The model that the reader makes of bytes under options (profile set);
// false when the reading stops.
bool readModel(const std::vector<std::uint8_t>& bytes, Options& options, Model& model);

// The LTB of m laid out for profile, read under options (its profile is set
// to profile), then written as a .glb; the reading must not stop.
std::vector<std::uint8_t> glbOf(const TModel& m, std::uint16_t profile, GlbMends& mends, Options options = {});

// The .glb read back by Debian's tinygltf; err and warn get the loader's
// messages. False when it cannot load it.
bool loadGlb(const std::vector<std::uint8_t>& glb, tinygltf::Model& out, std::string& err, std::string& warn);

}  // namespace korvex::test
