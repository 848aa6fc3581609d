#include "gltf/plan.h"

#include <cmath>
#include <stdexcept>

#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

Json number(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) ? Json(static_cast<double>(f)) : Json(0.0);
}

Json numbers(const double* v, std::size_t n) {
  Json a = Json::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(number(v[i]));
  return a;
}

std::string text(std::string_view bytes) { return validUtf8(bytes); }

std::string decimal(std::uint32_t v) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatU32(v, digits));
}

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dumped(const NamedJson& item) {
  std::string name = text(item.name);
  if (item.lod > 0) name += " LOD " + decimal(static_cast<std::uint32_t>(item.lod));
  // The members in name order with "name" among them, as the JSON library
  // writes an object; the body is not copied (a copy that fails half made
  // would allocate as it is taken apart).
  std::string out = "{";
  bool named = false;
  const auto member = [&out](std::string_view key, const std::string& value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
  };
  for (const auto& [key, value] : item.body.get_ref<const Json::object_t&>()) {
    if (!named && key > "name") {
      member("name", dumped(Json(std::move(name))));
      named = true;
    }
    member(key, dumped(value));
  }
  if (!named) member("name", dumped(Json(std::move(name))));
  out += '}';
  return out;
}

void BinarySink::overrun() { throw std::logic_error("a glTF blob is larger than its plan"); }

void JsonList::push_back(const Json& item) {
  text_ += size_++ == 0 ? '[' : ',';
  text_ += dumped(item);
}

void releaseTree(Json& j) noexcept {
  if (j.is_array()) {
    Json::array_t& array = *j.get_ptr<Json::array_t*>();
    for (Json& item : array) releaseTree(item);
    array.clear();
  } else if (j.is_object()) {
    Json::object_t& object = *j.get_ptr<Json::object_t*>();
    for (auto& member : object) releaseTree(member.second);
    object.clear();
  }
}

GlbPlan::~GlbPlan() {
  for (NamedJson& item : nodes) releaseTree(item.body);
  for (NamedJson& item : meshes) releaseTree(item.body);
  for (Json* tree : {&materials, &skins, &sceneNodes}) releaseTree(*tree);
}

std::size_t GlbPlan::addBlob(std::size_t size, Emit emit) {
  const std::size_t offset = binarySize;
  blobs.push_back({size, std::move(emit)});
  binarySize += padded(size);
  return offset;
}

int GlbPlan::addView(std::size_t offset, std::size_t size, int target) {
  Json v = {{"buffer", 0}, {"byteLength", size}};
  if (offset != 0) v["byteOffset"] = offset;
  if (target != NO_TARGET) v["target"] = target;
  views.push_back(std::move(v));
  return static_cast<int>(views.size() - 1);
}

int GlbPlan::addView(std::size_t size, int target, Emit emit) {
  const std::size_t offset = addBlob(size, std::move(emit));
  return addView(offset, size, target);
}

int GlbPlan::addAccessor(int view, std::size_t byteOffset, int componentType, std::size_t count, const char* type,
                         Json min, Json max) {
  Json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
  if (byteOffset != 0) a["byteOffset"] = byteOffset;
  if (!min.is_null()) a["min"] = std::move(min);
  if (!max.is_null()) a["max"] = std::move(max);
  accessors.push_back(std::move(a));
  return static_cast<int>(accessors.size() - 1);
}

}  // namespace korvex
