// What the glTF tests share: a builder-made LTB read by the project's reader
// into a Model, its .glb, and that .glb read back by an independent loader.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gltf/glb.h"
#include "model/model.h"
#include "model/options.h"
#include "support/ltb_builder.h"

namespace tinygltf {
class Model;
}

namespace korvex::test {

// A builder-made model and the profile it is laid out for.
struct GltfCase {
  std::string name;
  TModel model;
  std::uint16_t profile;
};

// Models of every kind the reader reads: each mesh type, LODs, weights from
// blocks and from one bone, a skeleton three deep with rotations, a scale
// and a mirror image, sockets, each compression kind, view models; none
// holds anything to mend but packed rotations, which are not of length 1.
std::vector<GltfCase> builderCases();

// Animations where no bone holds a key, on a root at (2, -1, 0.5): the
// example whose Walk has tracks of no key, one-bone models under Rubies and
// Tron (their one slot the constant pose), and Walk without keyframes. An
// animation of no track in the builder's model is one of them.
std::vector<GltfCase> keylessCases();

// The models the packer is tested on: builderCases() and keylessCases(),
// view models of Tron, every float -1.5, a Combat Arms house and a LOD of
// 40,000 vertices whose weight blocks pass vertex 32,767.
std::vector<GltfCase> packCases();

// The example with one mesh per LOD layout (types 1 to 5, with and without
// texture coordinates), all of one LOD.
TModel meshTypesModel();

// The example rich in every value the LTA holds, for -roe -view (where every
// bone's track is its own): a command string, the radius, child models (one
// of no name), weight sets (one named with a zero byte), animations with
// dims, translation and interpolation time, LODs, three textures and render
// styles and a LOD of none, and names the .glb changes: an empty bone name,
// a name of two bones and a mesh, a socket name holding a zero byte; a socket
// on the view model's extra bone record. Nothing to mend.
TModel everyValueModel();
constexpr std::uint16_t EVERY_VALUE_PROFILE = P_ROE | P_VIEW;

// The example with names the .glb changes: bones named "", "A", "A" and
// "A.1", sockets "" and "A\0B", meshes "" (the first, two LODs), "G\xffn",
// then "M" twice with two LODs each.
TModel renamedNodesModel();

// A model with data that glTF cannot hold as it is, and the mends expected.
struct MendCase {
  std::string name;
  TModel model;
  std::vector<std::pair<Mend, std::uint64_t>> expected;
};

// The example (-roe, its animation of packed keys left out) with one fault
// each; the example itself needs no mend.
std::vector<MendCase> mendCases();

// The model that the reader makes of bytes under options (profile set);
// false when the reading stops.
bool readModel(const std::vector<std::uint8_t>& bytes, Options& options, Model& model);

// The model the reader makes of m laid out for profile (its version set),
// under options (its profile set), named models/test.ltb; a stop fails the
// test.
Model modelOf(const TModel& m, std::uint16_t profile, Options& options);

// The LTB of m laid out for profile, read under options (its profile is set
// to profile), then written as a .glb on writerThreads threads; the reading
// must not stop.
std::vector<std::uint8_t> glbOf(const TModel& m, std::uint16_t profile, GlbMends& mends, Options options = {},
                                unsigned writerThreads = 1);

// The JSON chunk of a .glb (null when there is none).
nlohmann::json jsonChunk(const std::vector<std::uint8_t>& glb);

// The .glb read back by Debian's tinygltf; err and warn get the loader's
// messages. False when it cannot load it.
bool loadGlb(const std::vector<std::uint8_t>& glb, tinygltf::Model& out, std::string& err, std::string& warn);

}  // namespace korvex::test
