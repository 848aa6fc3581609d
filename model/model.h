// The in-memory model: what the LTB reader fills and the LTA writer walks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/options.h"
#include "model/stop.h"

namespace korvex {

// Element i of v; a position outside stops the run with "Invaild number
// found!" before anything is read, raised at the caller's line.
template <class T>
const T& checkedAt(const std::vector<T>& v, std::size_t i, SourcePlace raised = SourcePlace::current()) {
  if (i >= v.size()) stopInvalidNumber(raised);
  return v[i];
}
template <class T>
T& checkedAt(std::vector<T>& v, std::size_t i, SourcePlace raised = SourcePlace::current()) {
  if (i >= v.size()) stopInvalidNumber(raised);
  return v[i];
}

// A name whose bytes every copy shares. A mesh without a name of its own in
// the file takes the name of the mesh before it: held once, a long name
// repeated by thousands of 14-byte mesh records costs its bytes once, not once
// per mesh. The bytes never change after construction.
class SharedName {
 public:
  SharedName() = default;
  SharedName(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedName(const char* text) : SharedName(std::string(text)) {}

  const std::string& str() const {
    static const std::string none;
    return text_ ? *text_ : none;
  }
  operator std::string_view() const { return str(); }
  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  friend bool operator==(const SharedName& a, std::string_view b) { return std::string_view(a.str()) == b; }

 private:
  std::shared_ptr<const std::string> text_;
};

// Byte strings held end to end in one buffer. A list of many short strings
// (child-model names, keyframe values) then costs its bytes and 8 per string,
// where a std::string each costs 32 and more: a string of no byte takes 2
// bytes of the file.
class StringList {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::size_t capacity() const { return ends_.capacity(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends_[i - 1]);
    return std::string_view(bytes_).substr(begin, static_cast<std::size_t>(ends_[i]) - begin);
  }
  // Element i; a position outside stops the run like checkedAt.
  std::string_view at(std::size_t i, SourcePlace raised = SourcePlace::current()) const {
    if (i >= ends_.size()) stopInvalidNumber(raised);
    return (*this)[i];
  }
  void push_back(std::string_view s) {
    bytes_.append(s);
    ends_.push_back(bytes_.size());
  }
  void reserve(std::size_t n) { ends_.reserve(n); }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }
  // Cut to n strings, or grown to n with empty ones.
  void resize(std::size_t n) {
    if (n < ends_.size()) {
      ends_.resize(n);
      bytes_.resize(n == 0 ? 0 : static_cast<std::size_t>(ends_.back()));
    }
    ends_.resize(n, bytes_.size());
  }

 private:
  std::string bytes_;                 // every string, in order
  std::vector<std::uint64_t> ends_;  // where each string ends in bytes_
};

// Texture coordinates of one vertex.
struct Uv {
  float u = 0.0f;
  float v = 0.0f;
};

struct Vertex {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float normal[3] = {0.0f, 0.0f, 0.0f};
  float weights[3] = {0.0f, 0.0f, 0.0f};        // blend weights of boneIndices[0..2]
  float boneIndices[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // bone numbers held as floats
  // Bit s set: the file's slot s names no bone (byte 255); boneIndices[s] then
  // holds 0, the number the LTA weight lines take for it.
  std::uint8_t emptySlots = 0;
};

struct MeshLod {
  std::int16_t vertexCount = 0;  // low 16 bits of the file's vertex count
  std::int16_t indexCount = 0;   // low 16 bits of 3 x triangle count
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;  // vertex numbers, three per triangle, as wide as in the file
  // Entry i holds vertex i's coordinates; empty when the layout has none. A
  // vertex without an entry has (0, 0).
  std::vector<Uv> uvs;
  std::uint32_t textureCount = 0;
  std::uint32_t textures[4] = {0, 0, 0, 0};
  std::uint32_t renderStyle = 0;
  std::uint8_t renderPriority = 0;
  std::uint32_t meshType = 0;  // the geometry layout of this LOD
};

struct Mesh {
  std::int16_t lodCount = 0;  // the file's LOD count, bit for bit
  std::vector<MeshLod> lods;
  std::vector<float> lodDistances;
  SharedName name;  // shared with the meshes after it that take it
};

struct Bone {
  std::string name;
  std::uint16_t index = 0;
  float matrix[16] = {};  // row r, column c is element 4r + c
  std::uint32_t childCount = 0;
};

// The animation weight sets, a name and a list of weights each, with the
// weights of every set end to end in one array: a set of no weight takes 6
// bytes of the file, a std::string and a std::vector of its own would hold 56.
class WeightSetList {
 public:
  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  std::size_t capacity() const { return names_.capacity(); }
  std::string_view name(std::size_t i, SourcePlace raised = SourcePlace::current()) const {
    return names_.at(i, raised);
  }
  std::span<const float> weights(std::size_t i, SourcePlace raised = SourcePlace::current()) const {
    if (i >= ends_.size()) stopInvalidNumber(raised);
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends_[i - 1]);
    return std::span<const float>(weights_).subspan(begin, static_cast<std::size_t>(ends_[i]) - begin);
  }

  // A set is made by its weights, then add(name); weights given after the
  // last add() belong to no set.
  void reserve(std::size_t sets) {
    names_.reserve(sets);
    ends_.reserve(sets);
  }
  // Room for n more weights, growing at least twice over when it grows.
  void reserveWeights(std::size_t n) {
    if (n > weights_.capacity() - weights_.size()) {
      weights_.reserve(std::max(weights_.size() + n, 2 * weights_.capacity()));
    }
  }
  void addWeight(float w) { weights_.push_back(w); }
  void add(std::string_view name) {
    names_.push_back(name);
    ends_.push_back(weights_.size());
  }

 private:
  StringList names_;
  std::vector<float> weights_;
  std::vector<std::uint64_t> ends_;  // where each set's weights end in weights_
};

// The keyframes of an animation, a time and a string each, the strings end
// to end: a keyframe of an empty string takes 6 bytes of the file, where a
// record with a std::string of its own holds 40.
struct KeyframeList {
  std::vector<std::uint32_t> times;
  StringList values;

  std::size_t size() const { return times.size(); }
  bool empty() const { return times.empty(); }
  void reserve(std::size_t n) {
    times.reserve(n);
    values.reserve(n);
  }
  void clear() {
    times.clear();
    values.clear();
  }
  // Cut to n keyframes, or grown to n with keyframes of time 0 and no string.
  void resize(std::size_t n) {
    times.resize(n);
    values.resize(n);
  }
  void push_back(std::uint32_t time, std::string_view value) {
    times.push_back(time);
    values.push_back(value);
  }
};

struct NodeKey {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r0..r3 in file order
};

// The keys of one node slot of an animation of K keyframes, as the file gave
// them: at most K positions and at most K rotations, each part with its own
// count. key(k) is the pose at keyframe k (k < K): from its kept count on a
// part repeats its last kept value, and a part the file gave none of is zero.
struct TrackKeys {
  std::span<const std::array<float, 3>> positions;
  std::span<const std::array<float, 4>> rotations;

  NodeKey key(std::size_t k) const {
    NodeKey out;
    if (!positions.empty()) {
      const std::array<float, 3>& p = positions[std::min(k, positions.size() - 1)];
      std::copy(p.begin(), p.end(), out.position);
    }
    if (!rotations.empty()) {
      const std::array<float, 4>& r = rotations[std::min(k, rotations.size() - 1)];
      std::copy(r.begin(), r.end(), out.rotation);
    }
    return out;
  }
};

// Where the keys of one node slot lie in its animation's key arrays. A track
// the file gives no key for (8 bytes of the file) holds these 16 bytes only.
struct NodeTrack {
  std::uint32_t firstPosition = 0;
  std::uint32_t positionCount = 0;
  std::uint32_t firstRotation = 0;
  std::uint32_t rotationCount = 0;
};

struct Animation {
  std::string name;
  float dims[3] = {0.0f, 0.0f, 0.0f};
  float translation[3] = {0.0f, 0.0f, 0.0f};
  std::uint32_t interpTime = 0;
  std::uint32_t compression = 0;
  KeyframeList keyframes;
  std::vector<NodeTrack> tracks;  // one per node slot; slot 0 is the constant pose
  // The kept keys of every track, track after track.
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 4>> rotations;

  // The keys of track t; a slot outside the tracks stops the run like checkedAt.
  TrackKeys track(std::size_t t, SourcePlace raised = SourcePlace::current()) const {
    const NodeTrack& n = checkedAt(tracks, t, raised);
    if (std::size_t{n.firstPosition} + n.positionCount > positions.size() ||
        std::size_t{n.firstRotation} + n.rotationCount > rotations.size()) {
      stopInvalidNumber(raised);
    }
    return {std::span<const std::array<float, 3>>(positions).subspan(n.firstPosition, n.positionCount),
            std::span<const std::array<float, 4>>(rotations).subspan(n.firstRotation, n.rotationCount)};
  }
  // A track of these keys after the tracks held.
  void addTrack(std::span<const std::array<float, 3>> p, std::span<const std::array<float, 4>> r) {
    tracks.push_back({static_cast<std::uint32_t>(positions.size()), static_cast<std::uint32_t>(p.size()),
                      static_cast<std::uint32_t>(rotations.size()), static_cast<std::uint32_t>(r.size())});
    positions.insert(positions.end(), p.begin(), p.end());
    rotations.insert(rotations.end(), r.begin(), r.end());
  }
};

struct Socket {
  std::string name;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[3] = {0.0f, 0.0f, 0.0f};
  std::uint32_t nodeIndex = 0;  // position of its node in the bones; the node names its parent
};

struct Model {
  std::vector<Mesh> meshes;
  std::vector<Animation> animations;
  std::vector<Bone> bones;  // with VIEW_MODEL one extra default record at the end
  std::vector<Socket> sockets;
  WeightSetList weightSets;
  StringList childModels;  // file names; entry i has the save index i + 1
  std::string commandString;
  float globalRadius = 0.0f;
  std::string inputPath;
  std::uint32_t meshCount = 0;
  std::uint16_t boneCount = 0;
  std::uint16_t animationCount = 0;
  std::uint32_t socketCount = 0;
  std::uint32_t childModelCount = 0;  // as stored: one more than the entries
  std::uint32_t meshType = 0;         // mesh type of the LOD read last

  // Checked element access (see checkedAt).
  const Animation& animationAt(std::size_t i) const { return checkedAt(animations, i); }
  const Bone& boneAt(std::size_t i) const { return checkedAt(bones, i); }
  const Socket& socketAt(std::size_t i) const { return checkedAt(sockets, i); }

  // The parent a socket names: its node's bone name, empty for a node outside
  // the bones. Looked up, not copied into each socket: many sockets on a bone
  // of a long name would hold that name many times over.
  const std::string& socketParent(const Socket& s) const {
    static const std::string none;
    return s.nodeIndex < bones.size() ? bones[s.nodeIndex].name : none;
  }
};

}  // namespace korvex
