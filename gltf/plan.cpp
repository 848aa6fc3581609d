/*
 * Holds what the stages of the .glb writer share: making JSON values and names, and laying out the
 * binary chunk. A stage reserves bytes through addBlob or addView together with a function that
 * emits them later, then refers to views and accessors by index, so offsets follow from planned
 * sizes before any byte exists. Named items become text one at a time, and their names are worked
 * out only then, from the repeat that nameNodes has set.
 */
#include "gltf/plan.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

// Narrowed to f32 first, so the JSON states the exact value a float reader gets: 0.1 becomes
// 0.10000000149011612. NaN and infinity become 0 without being counted.
Json number(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) ? Json(static_cast<double>(f)) : Json(0.0);
}

Tree numbers(const double* v, std::size_t n) {
  Tree a = array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(number(v[i]));
  return a;
}

// Unlike the overload for doubles, this counts each non-finite value in mends before number() sees
// it.
Tree numbers(const float* v, std::size_t n, GlbMends& mends) {
  Tree a = array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(number(finite(v[i], mends)));
  return a;
}

Tree object(std::initializer_list<Member> members) {
  Tree o = Json::object();
  for (const Member& m : members) o.set(m.key, std::move(m.value));
  return o;
}

std::string text(std::string_view bytes) { return validUtf8(bytes); }

std::string decimal(std::uint32_t v) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatU32(v, digits));
}

// Compact output with UTF-8 left unescaped. The replace handler substitutes invalid bytes, where
// the library's default would throw.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string jsonString(std::string_view bytes) {
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and caught by the first test; where it
    // is unsigned, by the second. What passes is printable ASCII that needs quotes alone.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return dumped(Json(text(bytes)));
  }
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  out += bytes;
  out += '"';
  return out;
}

// An unnamed bone at place 5 gives "bone 5"; "Head" with lod 2 and repeat 1 gives "Head LOD 2.1".
// The repeat must stay last and in this form, because nameNodes tests candidates by adding "." and
// a number to the name without one.
std::string writtenName(std::string_view name, NameKind kind, std::size_t place, std::size_t lod,
                        std::uint32_t repeat) {
  // Indexed by NameKind, so the order must match that enum.
  static constexpr const char* KINDS[] = {"bone ", "socket ", "mesh ", "animation "};
  std::string out;
  if (name.empty()) {
    out = KINDS[static_cast<std::size_t>(kind)];
    out += decimal(static_cast<std::uint32_t>(place));
  } else {
    out = escapedForLine(name);
  }
  if (lod > 0) out += " LOD " + decimal(static_cast<std::uint32_t>(lod));
  if (repeat > 0) out += "." + decimal(repeat);
  return out;
}

std::string writtenName(const NamedJson& item) {
  return writtenName(item.name, item.kind, item.place, item.lod, item.repeat);
}

// A LOD suffix alone does not count as a renaming.
bool renamed(const NamedJson& item) { return item.repeat > 0 || item.name.empty() || !unchangedForLine(item.name); }

namespace {

using Added = std::initializer_list<std::pair<std::string_view, const std::string*>>;

// The members of an object in name order, as the JSON library writes one,
// but the one named skip, with added members (their values as JSON text, in
// name order) among them. The object is not copied: a copy that fails half
// made would allocate as it is taken apart.
std::string withMembers(const Json::object_t& members, Added added, std::string_view skip = {}) {
  std::string out = "{";
  const auto member = [&out](std::string_view key, const std::string& value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    // Keys go in unescaped, so they must hold no quote, backslash or control character.
    out += value;
  };
  auto next = added.begin();
  // A merge of two sorted lists. Adding extras and name to {children, extras, mesh} with extras
  // skipped writes children, the new extras, mesh, name. Without the skip, a key in both lists
  // would be written twice.
  for (const auto& [key, value] : members) {
    for (; next != added.end() && next->first < key; ++next) member(next->first, *next->second);
    if (key != skip) member(key, dumped(value));
  }
  for (; next != added.end(); ++next) member(next->first, *next->second);
  out += '}';
  return out;
}

}  // namespace

std::string dumped(const NamedJson& item) {
  const Json::object_t& body = item.body->get_ref<const Json::object_t&>();
  const std::string name = jsonString(writtenName(item));
  if (!renamed(item)) return withMembers(body, {{"name", &name}});
  // Static, so that the choice below yields a reference and copies no object.
  static const Json::object_t none;
  const std::string stored = jsonString(item.name);
  const auto extras = body.find("extras");
  // The item's own extras are kept and storedName joins them; a body without extras gets an object
  // of storedName alone.
  const std::string merged =
      withMembers(extras == body.end() ? none : extras->second.get_ref<const Json::object_t&>(), {{"storedName", &stored}});
  return withMembers(body, {{"extras", &merged}, {"name", &name}}, "extras");
}

// Later offsets are already fixed by the planned sizes, so surplus bytes would shift everything
// after them.
void BinarySink::overrun() { throw std::logic_error("a glTF blob is larger than its plan"); }

void JsonList::push_back(const Json& item) {
  // The first item opens the array and later ones follow a comma; the closing bracket is not
  // written here.
  text_ += size_++ == 0 ? '[' : ',';
  text_ += dumped(item);
}

namespace {

// A value the JSON library left an array or object of no storage (it marks
// null made array or object before it allocates, and keeps the mark when the
// allocation fails), made null in place: its destructor would read the
// storage.
void forget(Json& j) noexcept { new (&j) Json(nullptr); }

}  // namespace

void releaseTree(Json& j) noexcept {
  if (j.is_array()) {
    Json::array_t* array = j.get_ptr<Json::array_t*>();
    if (array == nullptr) return forget(j);
    // Children are emptied before clear() destroys them, so no destructor meets a nested tree it
    // would have to allocate for.
    for (Json& item : *array) releaseTree(item);
    array->clear();
  } else if (j.is_object()) {
    Json::object_t* object = j.get_ptr<Json::object_t*>();
    if (object == nullptr) return forget(j);
    for (auto& member : *object) releaseTree(member.second);
    object->clear();
  }
}

std::size_t GlbPlan::addBlob(std::size_t size, Emit emit) {
  const std::size_t offset = binarySize;
  blobs.push_back({size, std::move(emit)});
  // The blob keeps its unpadded size while the running total takes the padded one, so the next
  // blob starts aligned.
  binarySize += padded(size);
  return offset;
}

// Several views can share one blob, as the joints and weights of a skin do.
int GlbPlan::addView(std::size_t offset, std::size_t size, int target) {
  Tree v = object({{"buffer", 0}, {"byteLength", size}});
  // glTF reads a missing byteOffset as 0.
  if (offset != 0) v["byteOffset"] = offset;
  if (target != NO_TARGET) v["target"] = target;
  views.push_back(*v);
  return static_cast<int>(views.size() - 1);
}

int GlbPlan::addView(std::size_t size, int target, Emit emit) {
  const std::size_t offset = addBlob(size, std::move(emit));
  return addView(offset, size, target);
}

int GlbPlan::addAccessor(int view, std::size_t byteOffset, int componentType, std::size_t count, const char* type,
                         Tree min, Tree max) {
  Tree a = object({{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
  if (byteOffset != 0) a["byteOffset"] = byteOffset;
  // Bounds left null are omitted; glTF requires them for POSITION.
  if (!min->is_null()) a.set("min", std::move(min));
  if (!max->is_null()) a.set("max", std::move(max));
  accessors.push_back(*a);
  return static_cast<int>(accessors.size() - 1);
}

}  // namespace korvex
