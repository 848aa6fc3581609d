#include "gltf/container.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "model/stop.h"

namespace korvex {

static_assert(std::endian::native == std::endian::little, "the binary chunk is written as the memory holds it");

namespace {

// The JSON chunk's text, padded with blanks to 4 bytes: the members in name
// order, as a JSON object of them would hold them.
std::string jsonChunk(GlbPlan& plan, const std::string& sceneName) {
  Json scene = {{"name", text(sceneName)}};
  if (!plan.sceneNodes.empty()) scene["nodes"] = std::move(plan.sceneNodes);
  std::vector<std::pair<const char*, std::string>> members;
  const auto list = [&members](const char* key, const JsonList& l) {
    if (!l.empty()) members.emplace_back(key, l.text());
  };
  const auto tree = [&members](const char* key, const Json& j) {
    if (!j.empty()) members.emplace_back(key, dumped(j));
  };
  list("accessors", plan.accessors);
  list("animations", plan.animations);
  tree("asset", Json{{"generator", "korvex"}, {"version", "2.0"}});
  list("bufferViews", plan.views);
  if (plan.binarySize != 0) tree("buffers", Json::array({{{"byteLength", plan.binarySize}}}));
  if (plan.lodsUsed) tree("extensionsUsed", Json::array({"MSFT_lod"}));
  tree("materials", plan.materials);
  tree("meshes", plan.meshes);
  tree("nodes", plan.nodes);
  tree("scene", Json(0));
  tree("scenes", Json::array({std::move(scene)}));
  tree("skins", plan.skins);
  std::string json = "{";
  for (const auto& [key, value] : members) {
    if (json.size() > 1) json += ',';
    json += '"';
    json += key;
    json += "\":";
    json += value;
  }
  json += '}';
  json.resize(padded(json.size()), ' ');
  return json;
}

void writeWords(GlbOutput& out, const std::uint32_t* words, std::size_t n) {
  std::uint8_t bytes[20];
  std::memcpy(bytes, words, 4 * n);
  out.write(bytes, 4 * n);
}

// Blob i formatted into a buffer of its padded size.
std::unique_ptr<std::uint8_t[]> formatBlob(const Blob& blob, GlbMends& mends) {
  const std::size_t size = padded(blob.size);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
  if (size >= 4) std::memset(bytes.get() + size - 4, 0, 4);
  BinarySink sink(bytes.get(), blob.size);
  blob.emit(sink, mends);
  if (!sink.full()) throw std::logic_error("a glTF blob is smaller than its plan");
  return bytes;
}

// The blobs in order: one after another, or formatted on writerThreads
// threads while the blobs before them are written, with at most about
// WINDOW_BYTES formatted ahead.
void writeBlobs(const std::vector<Blob>& blobs, unsigned writerThreads, GlbOutput& out, GlbMends& mends) {
  const std::size_t n = blobs.size();
  const std::size_t threads = std::min<std::size_t>(writerThreads, n);
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) out.write(formatBlob(blobs[i], mends).get(), padded(blobs[i].size));
    return;
  }
  constexpr std::size_t WINDOW_BYTES = std::size_t{16} << 20;
  struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;
    GlbMends mends;
    std::exception_ptr failure;
    bool done = false;
  };
  std::vector<Slot> slots(n);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;     // the next blob to format
  std::size_t writing = 0;  // the next blob to write
  std::size_t held = 0;     // bytes formatted or being formatted, not yet written
  bool stop = false;
  auto work = [&] {
    std::unique_lock<std::mutex> l(lock);
    for (;;) {
      changed.wait(l, [&] { return stop || next == n || next == writing || held < WINDOW_BYTES; });
      if (stop || next == n) return;
      const std::size_t i = next++;
      held += padded(blobs[i].size);
      l.unlock();
      Slot result;
      try {
        result.bytes = formatBlob(blobs[i], result.mends);
      } catch (...) {
        result.failure = std::current_exception();
      }
      result.done = true;
      l.lock();
      slots[i] = std::move(result);
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  std::exception_ptr failure;
  for (std::size_t i = 0; i < n && !failure; ++i) {
    std::unique_lock<std::mutex> l(lock);
    changed.wait(l, [&] { return slots[i].done; });
    Slot slot = std::move(slots[i]);
    l.unlock();
    failure = slot.failure;
    if (failure) break;
    try {
      out.write(slot.bytes.get(), padded(blobs[i].size));
    } catch (...) {
      failure = std::current_exception();
      break;
    }
    mends += slot.mends;
    l.lock();
    held -= padded(blobs[i].size);
    writing = i + 1;
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> l(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void writeContainer(GlbPlan& plan, const std::string& sceneName, unsigned threads, GlbOutput& out, GlbMends& mends) {
  std::string json = jsonChunk(plan, sceneName);
  const std::size_t binChunk = plan.binarySize == 0 ? 0 : 8 + plan.binarySize;
  const std::size_t total = 12 + 8 + json.size() + binChunk;
  // Past the 32-bit length fields the file would be corrupt: refused whole.
  if (total > out.sizeLimit()) throw fileStop(FileStep::WriteGlb, out.name(), GLB_TOO_LARGE);

  const std::uint32_t header[5] = {0x46546C67, 2, static_cast<std::uint32_t>(total),      // "glTF"
                                   static_cast<std::uint32_t>(json.size()), 0x4E4F534A};  // "JSON"
  writeWords(out, header, 5);
  out.write(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  json = std::string();
  if (binChunk == 0) return;
  const std::uint32_t chunk[2] = {static_cast<std::uint32_t>(plan.binarySize), 0x004E4942};  // "BIN\0"
  writeWords(out, chunk, 2);
  writeBlobs(plan.blobs, threads, out, mends);
}

}  // namespace korvex
