/*
 * Decodes a PNG with zlib alone, in a single pass over the chunks followed by work on the whole
 * picture. The chunk loop checks framing and CRCs, takes the size and channel count from IHDR and
 * collects the IDAT data. After IEND the data is inflated at once, each row's filter is undone
 * from the top down, and alpha is dropped.
 */
#include "support/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace korvex::test {

namespace {

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the higher
// bits. The caller makes sure that four bytes exist at this position.
std::uint32_t bigEndian(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Picks whichever of left, up and up-left is nearest to a + b - c. Ties must go to a, then b, as
// the format demands: a 10, b 20, c 15 gives p 15 and returns c.
int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

DecodedPng decodePng(const std::string& bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    throw std::runtime_error("no PNG signature");
  }
  DecodedPng png;
  int channels = 0;
  std::string packed;
  bool ended = false;
  for (std::size_t at = 8; !ended;) {
    // 12 bytes is the smallest chunk: length, type and CRC with no data.
    if (bytes.size() - at < 12) throw std::runtime_error("file ends inside a chunk");
    std::uint32_t length = bigEndian(bytes, at);
    // Written as a subtraction so that a huge length cannot wrap a sum; the line above ensures
    // that it does not go below zero.
    if (bytes.size() - at - 12 < length) throw std::runtime_error("chunk longer than the file");
    std::string type = bytes.substr(at + 4, 4);
    std::string data = bytes.substr(at + 8, length);
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the 4 extra bytes.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
    if (crc != bigEndian(bytes, at + 8 + length)) throw std::runtime_error("bad CRC in chunk " + type);
    png.chunks.push_back(type);
    if (type == "IHDR") {
      if (length != 13) throw std::runtime_error("IHDR of length " + std::to_string(length));
      png.width = static_cast<int>(bigEndian(data, 0));
      png.height = static_cast<int>(bigEndian(data, 4));
      if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0) {
        throw std::runtime_error("not 8-bit RGB or RGBA without interlace");
      }
      channels = data[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // One zlib stream may be split between IDAT chunks at any byte, so the pieces are joined
      // before inflating.
      packed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
    if (ended && at != bytes.size()) throw std::runtime_error("bytes after IEND");
  }
  // A nonzero channel count means an IHDR was seen, so chunks is not empty when front() is read.
  if (channels == 0 || png.chunks.front() != "IHDR") throw std::runtime_error("no IHDR first");
  const std::size_t stride = static_cast<std::size_t>(png.width) * static_cast<std::size_t>(channels);
  uLongf rawSize = static_cast<uLongf>((stride + 1) * static_cast<std::size_t>(png.height));
  // Each row has a filter byte before its pixels: 2 x 2 RGB inflates to (6 + 1) * 2 = 14 bytes.
  // The spare byte lets a stream that is too long show up as a wrong size or an error.
  std::vector<std::uint8_t> raw(rawSize + 1);
  uLongf got = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) !=
          Z_OK ||
      got != rawSize) {
    throw std::runtime_error("IDAT does not inflate to the picture's size");
  }
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(png.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(png.height); ++y) {
    std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &pixels[y * stride];
    // Filters predict from decoded bytes, so up points into pixels, not raw, and rows must be
    // handled in order.
    const std::uint8_t* up = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same channel one pixel back; outside the picture, neighbours
      // count as 0.
      int a = i >= static_cast<std::size_t>(channels) ? out[i - channels] : 0;
      int b = up != nullptr ? up[i] : 0;
      int c = up != nullptr && i >= static_cast<std::size_t>(channels) ? up[i - channels] : 0;
      int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
      if (filter > 4) throw std::runtime_error("filter type " + std::to_string(filter));
      // Addition is modulo 256: 250 plus a prediction of 10 gives 4.
      out[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  png.rgb.reserve(static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height) * 3);
  for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(channels)) {
    png.rgb.insert(png.rgb.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i),
                   pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  }
  return png;
}

}  // namespace korvex::test
