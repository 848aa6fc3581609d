#include "gltf/container.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "model/stop.h"
#include "text/byte_strings.h"
#include "text/ordered_pool.h"

namespace korvex {

static_assert(std::endian::native == std::endian::little, "the binary chunk is written as the memory holds it");

namespace {

// The scene's extras in pieces, each given to put: the model's lists an item
// at a time.
template <class Put>
void sceneExtrasText(const SceneExtras& extras, Put&& put) {
  put(R"("extras":{)");
  if (extras.childModels != nullptr) {
    put(R"("childModels":[)");
    for (std::size_t i = 0; i < extras.childModels->size(); ++i) {
      if (i > 0) put(",");
      put(jsonString((*extras.childModels)[i]));
    }
    put("],");
  }
  put(R"("commandString":)");
  put(extras.commandString);
  put(R"(,"globalRadius":)");
  put(extras.globalRadius);
  if (extras.weightSets != nullptr) {
    put(R"(,"weightSets":[)");
    const WeightSetList& sets = *extras.weightSets;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      put(i > 0 ? R"(,{"name":)" : R"({"name":)");
      put(jsonString(upToZero(sets.name(i))));
      put(R"(,"weights":[)");
      bool first = true;
      for (float w : sets.weights(i)) {
        if (!first) put(",");
        first = false;
        put(dumped(number(w)));
      }
      put("]}");
    }
    put("]");
  }
  put("},");
}

// The JSON chunk's text in pieces, each given to put: the members in name
// order, as a JSON object of them would hold them. It is made twice, once to
// count its bytes for the header and once to write them, so that it is never
// held whole: thousands of nodes may each write a long name.
template <class Put>
void jsonText(const GlbPlan& plan, const std::string& sceneMembers, Put&& put) {
  bool first = true;
  const auto key = [&](const char* name) {
    put(first ? std::string_view("{\"") : std::string_view(",\""));
    first = false;
    put(name);
    put("\":");
  };
  const auto list = [&](const char* name, const JsonList& l) {
    if (l.empty()) return;
    key(name);
    put(l.open());
    put("]");
  };
  const auto tree = [&](const char* name, const Json& j) {
    if (j.empty()) return;
    key(name);
    put(dumped(j));
  };
  // Fixed members as their text: a tree made here would allocate as it goes
  // when a piece's write throws.
  const auto member = [&](const char* name, std::string_view value) {
    key(name);
    put(value);
  };
  const auto named = [&](const char* name, const std::vector<NamedJson>& items) {
    if (items.empty()) return;
    key(name);
    for (std::size_t i = 0; i < items.size(); ++i) {
      put(i == 0 ? "[" : ",");
      put(dumped(items[i]));
    }
    put("]");
  };
  list("accessors", plan.accessors);
  list("animations", plan.animations);
  member("asset", R"({"generator":"korvex","version":"2.0"})");
  list("bufferViews", plan.views);
  if (plan.binarySize != 0) member("buffers", R"([{"byteLength":)" + std::to_string(plan.binarySize) + "}]");
  if (plan.lodsUsed) member("extensionsUsed", R"(["MSFT_lod"])");
  tree("materials", *plan.materials);
  named("meshes", plan.meshes);
  named("nodes", plan.nodes);
  member("scene", "0");
  key("scenes");
  put("[{");
  sceneExtrasText(plan.sceneExtras, put);
  put(sceneMembers);
  put("}]");
  tree("skins", *plan.skins);
  put("}");
}

// Where the JSON chunk's pieces go: a buffer of its own, written to out when
// full.
class JsonChunkWriter {
 public:
  explicit JsonChunkWriter(GlbOutput& out) : out_(out) { buffer_.reserve(BUFFER_BYTES); }
  void operator()(std::string_view piece) {
    if (buffer_.size() + piece.size() > BUFFER_BYTES) flush();
    if (piece.size() >= BUFFER_BYTES) {
      out_.write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    } else {
      buffer_.append(piece);
    }
  }
  void flush() {
    out_.write(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t BUFFER_BYTES = std::size_t{64} << 10;
  GlbOutput& out_;
  std::string buffer_;
};

void writeWords(GlbOutput& out, const std::uint32_t* words, std::size_t n) {
  std::uint8_t bytes[20];
  std::memcpy(bytes, words, 4 * n);
  out.write(bytes, 4 * n);
}

// A blob formatted into a buffer of its padded size.
std::unique_ptr<std::uint8_t[]> formatBlob(const Blob& blob, GlbMends& mends) {
  const std::size_t size = padded(blob.size);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
  if (size >= 4) std::memset(bytes.get() + size - 4, 0, 4);
  BinarySink sink(bytes.get(), blob.size);
  blob.emit(sink, mends);
  if (!sink.full()) throw std::logic_error("a glTF blob is smaller than its plan");
  return bytes;
}

// The blobs in order: one after another, or formatted on up to threads
// threads while the blobs before them are written, with at most about
// WINDOW_BYTES formatted ahead. A thread that formats a blob hands its
// write over to the caller's thread and goes on to the next: the blobs
// differ much in size, and one waiting for its turn behind a larger one
// would leave its thread idle. The caller's thread writes, on top of the
// formatting ones.
void writeBlobs(const std::vector<Blob>& blobs, unsigned threads, GlbOutput& out, GlbMends& mends) {
  const std::size_t formatting = std::min<std::size_t>(threads, blobs.size());
  if (formatting <= 1) {
    for (const Blob& blob : blobs) out.write(formatBlob(blob, mends).get(), padded(blob.size));
    return;
  }
  constexpr std::size_t WINDOW_BYTES = std::size_t{16} << 20;
  OrderedPool pool(static_cast<unsigned>(formatting + 1), PoolStyle::fixed, WINDOW_BYTES);
  for (const Blob& blob : blobs) {
    const auto job = [&blob, &out, &mends](OrderedPool::Turn& turn) {
      GlbMends own;
      std::shared_ptr<std::uint8_t[]> bytes = formatBlob(blob, own);
      turn.handOver([&blob, &out, &mends, own, bytes] {
        out.write(bytes.get(), padded(blob.size));
        mends += own;
      });
    };
    pool.submit(job, padded(blob.size));
  }
  pool.finish();
}

}  // namespace

void writeContainer(GlbPlan& plan, const std::string& sceneName, unsigned threads, GlbOutput& out, GlbMends& mends) {
  // The scene's members after its extras.
  std::string scenes = R"("name":)" + dumped(Json(text(sceneName)));
  if (!plan.sceneNodes.empty()) scenes += R"(,"nodes":)" + dumped(*plan.sceneNodes);
  std::size_t jsonBytes = 0;
  jsonText(plan, scenes, [&jsonBytes](std::string_view piece) { jsonBytes += piece.size(); });
  const std::size_t jsonPadded = padded(jsonBytes);
  const std::size_t binChunk = plan.binarySize == 0 ? 0 : 8 + plan.binarySize;
  const std::size_t total = 12 + 8 + jsonPadded + binChunk;
  // Past the 32-bit length fields the file would be corrupt: refused whole.
  if (total > out.sizeLimit()) throw fileStop(FileStep::WriteGlb, out.name(), GLB_TOO_LARGE);

  const std::uint32_t header[5] = {0x46546C67, 2, static_cast<std::uint32_t>(total),     // "glTF"
                                   static_cast<std::uint32_t>(jsonPadded), 0x4E4F534A};  // "JSON"
  writeWords(out, header, 5);
  {
    JsonChunkWriter writer(out);
    std::size_t written = 0;
    jsonText(plan, scenes, [&](std::string_view piece) {
      written += piece.size();
      writer(piece);
    });
    if (written != jsonBytes) throw std::logic_error("the glTF JSON chunk changed between its passes");
    writer(std::string_view("   ", jsonPadded - jsonBytes));
    writer.flush();
  }
  if (binChunk == 0) return;
  const std::uint32_t chunk[2] = {static_cast<std::uint32_t>(plan.binarySize), 0x004E4942};  // "BIN\0"
  writeWords(out, chunk, 2);
  writeBlobs(plan.blobs, threads, out, mends);
}

}  // namespace korvex
