// Test-side LTB builder: writes LTB files from small descriptions, so that a
// test can make exactly the file it needs. It knows the byte layout on its own
// (it does not use the reader's code), so it checks the reader; the games and
// their header versions are those of model/layouts.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/layouts.h"

namespace korvex::test {

class ByteWriter {
 public:
  std::vector<std::uint8_t> bytes;

  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v);
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v);
  void f32(float v);
  void floats(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) f32(v[i]);
  }
  void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  // u16 length, then the bytes.
  void name(const std::string& s);
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void putU16At(std::size_t offset, std::uint16_t v);
  void putU32At(std::size_t offset, std::uint32_t v);
  std::size_t size() const { return bytes.size(); }
};

struct TVertex {
  float position[3] = {0, 0, 0};
  float weights[3] = {0, 0, 0};  // written when the layout has weights
  float normal[3] = {0, 0, 1};
  std::vector<float> extra;       // written when the layout has extra data (missing values are 0)
  float uv[2] = {0, 0};          // written when the layout has UVs
};

struct TWeightBlock {
  std::int16_t start = 0;
  std::int16_t count = 0;
  std::uint8_t bones[4] = {255, 255, 255, 255};
  std::uint32_t indexValue = 0;
};

struct TLod {
  std::uint32_t textureCount = 1;
  std::uint32_t textures[4] = {0, 0, 0, 0};
  std::uint32_t renderStyle = 0;
  std::uint8_t renderPriority = 0;
  std::uint32_t lodKind = 0;  // 4 and 5 add header tails of 20 and 18 bytes
  std::uint32_t dropped = 0;
  std::uint32_t typeF = 1;  // first mesh-type word
  std::uint32_t typeS = 1;  // second mesh-type word
  std::vector<TVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::optional<std::uint32_t> vertexCount;    // overrides vertices.size()
  std::optional<std::uint32_t> triangleCount;  // overrides indices.size() / 3
  // Bone data: weight blocks when the layout has post data, else two bytes.
  std::vector<TWeightBlock> blocks;
  std::optional<std::uint32_t> blockCount;  // overrides blocks.size()
  std::string trailer;
  std::uint8_t boneByte0 = 0;
  std::uint8_t bone = 0;
};

struct TMesh {
  std::string name;  // written with its length; an empty name inherits the one before
  std::optional<std::uint16_t> lodCount;  // overrides lods.size()
  std::uint16_t skipped = 0;
  std::vector<float> distances;  // missing ones are written as 10 * (k + 1)
  std::uint32_t dropped[2] = {0, 0};
  std::vector<TLod> lods;
};

struct TBone {
  std::string name;
  std::uint16_t index = 0;
  std::uint8_t pad = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint32_t childCount = 0;
};

struct TWeightSet {
  std::string name;
  std::vector<float> weights;
  std::optional<std::uint32_t> weightCount;
};

struct TTrack {
  std::uint8_t kind0Byte = 0;
  std::vector<std::array<float, 3>> positions;            // kinds 0, 1, 3, 4+
  std::vector<std::array<float, 4>> rotations;            // kinds 0, 1, 4+
  std::vector<std::array<std::uint16_t, 3>> packedPositions;  // kind 2
  std::vector<std::array<std::uint16_t, 4>> packedRotations;  // kinds 2, 3
  std::optional<std::uint32_t> positionCount;  // overrides the list size
  std::optional<std::uint32_t> rotationCount;
};

struct TKeyframe {
  std::uint32_t time = 0;
  std::string value;
};

struct TAnimation {
  float translation[3] = {0, 0, 0};
  std::string name;
  std::uint32_t compression = 1;
  std::uint32_t interpTime = 200;
  std::vector<TKeyframe> keyframes;
  std::optional<std::uint32_t> keyframeCount;
  std::string skipped22 = std::string(22, '\0');  // written when the profile skips them
  std::vector<TTrack> tracks;  // slots 1 to T-1, in order
  std::uint32_t keylessTracks = 0;  // written after tracks: that many tracks that give no key
};

struct TSocket {
  std::uint32_t nodeIndex = 0;
  std::string name;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
};

struct TBinding {
  std::string name;
  float dims[3] = {0, 0, 0};
  float translation[3] = {0, 0, 0};
};

// Where the file ends: after the header, or after a section.
enum class EndAfter { Header, Meshes, Bones, WeightSets, ChildModels, Animations, Sockets, Bindings };

struct TModel {
  std::uint16_t version = layoutOfOtherVersions().headerVersion;  // the header version that names the game
  std::optional<std::uint16_t> animationCount;  // overrides animations.size()
  std::optional<std::uint16_t> boneCount;       // overrides bones.size()
  std::string commandString;
  float globalRadius = 1.0f;
  std::optional<std::uint32_t> meshCount;  // overrides meshes.size()
  std::vector<TMesh> meshes;
  std::vector<TBone> bones;
  std::vector<TWeightSet> weightSets;
  std::optional<std::uint32_t> weightSetCount;  // overrides weightSets.size()
  std::optional<std::uint32_t> childModelCount;  // overrides childModels.size() + 1
  std::vector<std::string> childModels;
  std::uint32_t animationLead = 0;  // the ignored u32 at the start of the animation section
  std::vector<TAnimation> animations;
  std::optional<std::uint32_t> socketCount;
  std::vector<TSocket> sockets;
  std::optional<std::uint16_t> bindingCount;
  std::vector<TBinding> bindings;
  EndAfter endAfter = EndAfter::Bindings;
};

// Profile bits, as the program's options use them.
constexpr std::uint16_t P_ROE = GAME_ROE, P_TRON = GAME_TRON, P_CARMS = GAME_CARMS, P_VIEW = VIEW_MODEL;

// The vertex layout of a LOD as the format defines it.
struct TLayout {
  std::uint32_t type = 0;
  bool weights = false;
  bool uvs = true;
  std::uint32_t extraBytes = 0;
  bool postData = false;
};
TLayout layoutOf(const TLod& lod, std::uint16_t profile);

// The header version that names the game of profile (that of every other
// version without a game bit).
constexpr std::uint16_t versionFor(std::uint16_t profile) {
  const Layout* layout = korvex::layoutOf(profile);
  return (layout != nullptr ? *layout : layoutOfOtherVersions()).headerVersion;
}

// Number of node-track slots (T) of each animation under a profile.
std::uint32_t trackSlots(std::uint16_t boneCount, std::uint16_t profile);

// The LTB file of the model, laid out for the profile (the layout depends on
// Combat Arms for mesh types and on Combat Arms/view for the 22-byte skip).
std::vector<std::uint8_t> buildLtb(const TModel& model, std::uint16_t profile);

// One section at a time, for tests that feed a single section reader.
void writeHeader(ByteWriter& w, const TModel& model);
void writeMeshSection(ByteWriter& w, const TModel& model, std::uint16_t profile);
void writeBoneSection(ByteWriter& w, const TModel& model);
void writeWeightSetSection(ByteWriter& w, const TModel& model);
void writeChildModelSection(ByteWriter& w, const TModel& model);
void writeAnimationSection(ByteWriter& w, const TModel& model, std::uint16_t profile);
void writeSocketSection(ByteWriter& w, const TModel& model);
void writeBindingBlock(ByteWriter& w, const TModel& model);

// Helpers for common pieces.
TBone bone(const std::string& name, std::uint32_t childCount);
// A triangle list LOD with vertices at (i, 2i, 3i), normals (0, 0, 1), uvs (i/10, 1 - i/10).
TLod simpleLod(std::uint32_t typeS, std::size_t vertexCount, std::size_t triangleCount);

}  // namespace korvex::test
