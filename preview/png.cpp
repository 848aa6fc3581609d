#include "preview/png.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/stop.h"
#include "preview/scratch.h"
#include "text/number_format.h"

namespace korvex {

namespace {

constexpr int COMPRESSION_LEVEL = 6;

// Checks what a zlib call returned against what it returns on success. Memory
// that zlib cannot have is the memory stop (folder mode tries such a file
// again alone); any other failure stops with what failed, status 4.
void checkZlib(int code, int success, const char* call) {
  if (code == success) return;
  if (code == Z_MEM_ERROR) throw std::bad_alloc();
  throw Stop("Could not make the picture: zlib " + std::string(call) + " failed (" + signedText(code) + ")",
             EXIT_WRITE_FAILED, false);
}

void appendU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Length, type, data, and the CRC of type and data.
void appendChunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  appendU32(out, static_cast<std::uint32_t>(size));
  std::size_t typeAt = out.size();
  out.append(type, 4);
  if (size != 0) out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(size + 4));
  appendU32(out, static_cast<std::uint32_t>(crc));
}

// A deflate state and buffers, kept from one picture to the next:
// the state alone is a quarter of a megabyte to allocate and clear, the rows
// and the output another 1.2 MB. deflateReset gives the state deflateInit
// gives but for the window's bytes: a first input that fills the whole
// window (REUSE_FROM bytes) overwrites them before anything reads them, so
// such input compresses to the same bytes as in a new state. Smaller input
// gets a new state.
class Compressor {
 public:
  static constexpr std::size_t REUSE_FROM = std::size_t{2} << 15;  // twice the 32 KiB window

  Compressor() {
    checkZlib(deflateInit(&stream_, COMPRESSION_LEVEL), Z_OK, "deflateInit");
  }
  ~Compressor() { deflateEnd(&stream_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Compresses raw in one piece, as compress2 does, into packed()'s bytes
  // (valid until the next call), and returns their count.
  std::size_t compress(const std::vector<std::uint8_t>& raw) {
    if (raw.size() >= REUSE_FROM) {
      checkZlib(deflateReset(&stream_), Z_OK, "deflateReset");
    } else {
      deflateEnd(&stream_);
      checkZlib(deflateInit(&stream_, COMPRESSION_LEVEL), Z_OK, "deflateInit");
    }
    std::size_t bound = deflateBound(&stream_, static_cast<uLong>(raw.size()));
    if (packed_.size() < bound) packed_.resize(bound);
    stream_.next_in = const_cast<Bytef*>(raw.data());
    stream_.avail_in = static_cast<uInt>(raw.size());
    stream_.next_out = packed_.data();
    stream_.avail_out = static_cast<uInt>(packed_.size());
    // The whole output fits (deflateBound), so one call finishes unless
    // memory runs out.
    checkZlib(deflate(&stream_, Z_FINISH), Z_STREAM_END, "deflate");
    return stream_.total_out;
  }

  const std::uint8_t* packed() const { return packed_.data(); }

  std::vector<std::uint8_t> rows;  // the filtered rows, refilled for each picture

 private:
  z_stream stream_{};
  std::vector<std::uint8_t> packed_;  // only grows, so that no picture pays for clearing it
};

}  // namespace

std::string encodePng(const Picture& picture) {
  static ScratchPool<Compressor> pool;
  ScratchPool<Compressor>::Lease compressor = pool.take();
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  std::vector<std::uint8_t>& raw = compressor->rows;
  raw.resize((rowBytes + 1) * static_cast<std::size_t>(picture.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
    std::uint8_t* out = raw.data() + y * (rowBytes + 1);
    out[0] = 0;  // filter type None
    std::memcpy(out + 1, picture.rgb.data() + y * rowBytes, rowBytes);
  }
  const std::size_t packedSize = compressor->compress(raw);

  std::uint8_t header[13] = {};
  auto putU32 = [&](std::size_t at, std::uint32_t v) {
    header[at] = static_cast<std::uint8_t>(v >> 24);
    header[at + 1] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    header[at + 2] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    header[at + 3] = static_cast<std::uint8_t>(v & 0xFF);
  };
  putU32(0, static_cast<std::uint32_t>(picture.width));
  putU32(4, static_cast<std::uint32_t>(picture.height));
  header[8] = 8;  // bits per sample
  header[9] = 2;  // colour type RGB; compression, filter and interlace methods stay 0

  std::string out("\x89PNG\r\n\x1a\n", 8);
  appendChunk(out, "IHDR", header, sizeof header);
  appendChunk(out, "IDAT", compressor->packed(), packedSize);
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace korvex
