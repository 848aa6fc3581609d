// The records the stages of the .glb writer share. The skeleton, meshes and
// animations stages walk the model once each and add to one GlbPlan: the JSON
// of the document (counts, bounds, offsets; the names of nodes and meshes as
// the model's bytes) and the list of the binary
// chunk's blobs, each a size and the function that formats it. The container
// then writes the JSON and formats the blobs in order, each just before it is
// written; a blob's size is fixed by the plan and checked when it is formatted.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gltf/mends.h"
#include "gltf/output.h"
#include "gltf/transforms.h"
#include "model/model.h"

namespace korvex {

using Json = nlohmann::json;

// Empties j, children first, without allocating: the JSON library's
// destructor moves the children of a non-empty array or object onto a vector
// of its own, which throws when memory runs out, and a destructor that throws
// ends the program.
void releaseTree(Json& j) noexcept;

// A JSON value of the plan, emptied by releaseTree when it goes, so that
// memory running out while the plan is made unwinds to the memory stop.
// Records are made of Trees with object() and push_back, never with the JSON
// library's initializer lists of arrays or objects: it takes their
// temporaries apart itself, allocating.
class Tree {
 public:
  Tree() = default;
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Tree>) && std::constructible_from<Json, T>
  Tree(T&& value) : json_(std::forward<T>(value)) {}
  Tree(Tree&& other) noexcept = default;
  Tree& operator=(Tree&& other) noexcept {
    releaseTree(json_);
    json_ = std::move(other.json_);
    return *this;
  }
  ~Tree() { releaseTree(json_); }

  Json& operator*() { return json_; }
  const Json& operator*() const { return json_; }
  Json* operator->() { return &json_; }
  const Json* operator->() const { return &json_; }
  // The member named key, made null when missing: for numbers and strings.
  Json& operator[](const char* key) { return json_[key]; }
  // Sets the member named key to an array or object (or anything): made
  // before the value moves in, so that a failure leaves the value a Tree.
  void set(const char* key, Tree value) {
    Json& slot = json_[key];
    slot = std::move(value.json_);
  }
  const Json& at(const char* key) const { return json_.at(key); }
  bool empty() const { return json_.empty(); }
  std::size_t size() const { return json_.size(); }
  // item at the end; an item left where the array cannot grow is released.
  void push_back(Tree item) { json_.push_back(std::move(item.json_)); }

 private:
  Json json_;
};

// A member of object(): mutable, so that its value moves out of the list.
struct Member {
  const char* key;
  mutable Tree value;
};

// An object of these members.
Tree object(std::initializer_list<Member> members);
inline Tree array() { return Tree(Json::array()); }

// Component types and buffer-view targets of glTF.
constexpr int UNSIGNED_BYTE = 5121;
constexpr int UNSIGNED_SHORT = 5123;
constexpr int UNSIGNED_INT = 5125;
constexpr int FLOAT = 5126;
constexpr int ARRAY_BUFFER = 34962;
constexpr int ELEMENT_ARRAY_BUFFER = 34963;
constexpr int NO_TARGET = 0;

// A normal or rotation this far from length 1 counts as mended when
// normalized; closer ones are rounding.
constexpr double LENGTH_TOLERANCE = 1e-3;

// A JSON number of a value already rounded to f32, or of a double rounded to
// f32 first; a value past f32's range is 0.
Json number(double v);
Tree numbers(const double* v, std::size_t n);
Tree numbers(const float* v, std::size_t n, GlbMends& mends);  // non-finite ones as 0, counted
// The bytes of a name as valid UTF-8.
std::string text(std::string_view bytes);
std::string decimal(std::uint32_t v);
std::string dumped(const Json& j);
// The JSON text of a string of the model's bytes, made valid UTF-8: as
// dumped(Json(text(bytes))) gives it, without the tree for plain ASCII.
std::string jsonString(std::string_view bytes);

// v, or 0 (counted) when it is not finite. Inline: the blobs call it for
// every number they write.
inline float finite(float v, GlbMends& mends) {
  if (std::isfinite(v)) return v;
  ++mends[Mend::nonFinite];
  return 0.0f;
}

// A rotation x, y, z, w as the file stores it, normalized.
inline void rotation(const float* stored, double out[4], GlbMends& mends) {
  for (int i = 0; i < 4; ++i) out[i] = finite(stored[i], mends);
  const double length = normalizeQuaternion(out);
  if (length == 0.0) {
    ++mends[Mend::zeroRotations];
  } else if (std::fabs(length - 1.0) > LENGTH_TOLERANCE) {
    ++mends[Mend::rotationsNormalized];
  }
}
// rotation() as f32; a finite rotation already of length 1 to f32's
// precision is kept as stored (inline: the animations' blobs call it for
// every key).
inline void unitRotation(const float* stored, float out[4], GlbMends& mends) {
  const double x = stored[0], y = stored[1], z = stored[2], w = stored[3];
  const double squared = x * x + y * y + z * z + w * w;
  if (std::fabs(squared - 1.0) <= 1e-6) {
    std::copy(stored, stored + 4, out);
    return;
  }
  double q[4];
  rotation(stored, q, mends);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(q[c]);
}

constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Where a blob of the binary chunk is formatted: a buffer of the size its
// plan gave; little-endian values as the memory holds them.
class BinarySink {
 public:
  BinarySink(std::uint8_t* at, std::size_t size) : at_(at), end_(at + size) {}

  template <class T>
  void put(T v) {
    room(sizeof v);
    std::memcpy(at_, &v, sizeof v);
    at_ += sizeof v;
  }
  void floats(const float* v, std::size_t n) {
    room(4 * n);
    std::memcpy(at_, v, 4 * n);
    at_ += 4 * n;
  }
  bool full() const { return at_ == end_; }

 private:
  void room(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - at_) < n) overrun();
  }
  [[noreturn]] static void overrun();
  std::uint8_t* at_;
  std::uint8_t* end_;
};

// A JSON array of many small objects (accessors, buffer views, animations),
// each serialized as it is added: no tree of them all is ever held.
class JsonList {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(const Json& item);
  // The list without its closing bracket.
  std::string_view open() const { return text_; }

 private:
  std::string text_;
  std::size_t size_ = 0;
};

// Formats a blob, counting its mends in the GlbMends given.
using Emit = std::function<void(BinarySink&, GlbMends&)>;

struct Blob {
  std::size_t size;  // unpadded; the chunk holds it padded to 4 bytes
  Emit emit;
};

// What a node, mesh or animation is named after in the model; an empty name
// is written "<kind> <place>" ("bone 3").
enum class NameKind : std::uint8_t { bone, socket, mesh, animation };

// A node or a mesh whose name is made from the model's bytes only as the JSON
// is written: thousands of meshes may share one long name, which no item
// holds a copy of.
struct NamedJson {
  Tree body;              // the members but "name"
  std::string_view name;  // the model's bytes, alive while the plan is written
  std::size_t lod = 0;    // past 0: named "<name> LOD <lod>"
  NameKind kind = NameKind::mesh;
  std::size_t place = 0;     // the bone's, socket's or mesh's place in the model, from 0
  std::uint32_t repeat = 0;  // past 0: ".<repeat>" after the name, so that no two nodes (or meshes) share one
};

// The name written for an item of the model: its bytes as a console line
// shows them (escapedForLine: a zero byte as "\x00"), "<kind> <place>" for
// none, then " LOD <lod>" past LOD 0 and ".<repeat>" past repeat 0.
std::string writtenName(std::string_view name, NameKind kind, std::size_t place, std::size_t lod = 0,
                        std::uint32_t repeat = 0);
std::string writtenName(const NamedJson& item);
// Whether that is other than the model's bytes (with " LOD <lod>" past LOD
// 0): the item's extras then hold the bytes as "storedName".
bool renamed(const NamedJson& item);

// item as JSON text, its name among its members, "storedName" among its
// extras when it is renamed.
std::string dumped(const NamedJson& item);

// The scene's extras: the model's own values. Its lists are written from the
// model as the JSON is written: millions of child models or weight sets hold
// no tree and no copy.
struct SceneExtras {
  std::string commandString;  // as JSON text
  std::string globalRadius;   // as JSON text
  const StringList* childModels = nullptr;    // none or empty: not written
  const WeightSetList* weightSets = nullptr;  // none or empty: not written
};

// The document as the stages plan it.
struct GlbPlan {
  GlbPlan() = default;
  GlbPlan(const GlbPlan&) = delete;
  GlbPlan& operator=(const GlbPlan&) = delete;

  std::vector<Blob> blobs;
  std::size_t binarySize = 0;  // the binary chunk's length, the blobs padded
  std::size_t joints = 0;      // bones written as nodes 0 to joints - 1; 0: no skin
  bool lodsUsed = false;       // a node lists LODs through MSFT_lod
  bool mirrorX = true;         // the engine's frame mirrored into glTF's (false: -stored_frame)
  std::vector<NamedJson> nodes;
  std::vector<NamedJson> meshes;
  Tree materials = array();
  Tree skins = array();
  Tree sceneNodes = array();
  SceneExtras sceneExtras;
  JsonList animations;
  JsonList accessors;
  JsonList views;

  // A blob of size bytes that emit formats; its offset in the binary chunk.
  std::size_t addBlob(std::size_t size, Emit emit);
  // A buffer view of size bytes at offset; its index.
  int addView(std::size_t offset, std::size_t size, int target);
  // A buffer view of a blob of its own; its index.
  int addView(std::size_t size, int target, Emit emit);
  // An accessor of count elements in view; its index.
  int addAccessor(int view, std::size_t byteOffset, int componentType, std::size_t count, const char* type,
                  Tree min = nullptr, Tree max = nullptr);
};

}  // namespace korvex
