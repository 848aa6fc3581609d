/*
 * Packs an RGB picture into a complete PNG held in a string. The rows are gathered into one
 * buffer, each behind its filter byte, and deflated by zlib in a single call. The result is framed
 * as IHDR, IDAT and IEND chunks after the signature.
 */
#include "lta/png.h"

#include <zlib.h>

#include <cstdint>
#include <new>
#include <vector>

namespace korvex {

namespace {

constexpr int COMPRESSION_LEVEL = 6;

// High byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
void appendU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Length, type, data, and the CRC of type and data.
void appendChunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  appendU32(out, static_cast<std::uint32_t>(size));
  // An offset, not a pointer, because the appends below may reallocate the string.
  std::size_t typeAt = out.size();
  out.append(type, 4);
  if (size != 0) out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0L, Z_NULL, 0);
  // The length field stays outside the CRC, hence the start at the type and the 4 added to size.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(size + 4));
  appendU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string encodePng(const Picture& picture) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  std::vector<std::uint8_t> raw;
  // A 2 by 2 picture takes (6 + 1) * 2 = 14 bytes.
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // filter type None
    // Rows lie back to back without padding, so rgb must hold width * height * 3 bytes.
    const std::uint8_t* row = picture.rgb.data() + static_cast<std::size_t>(y) * rowBytes;
    raw.insert(raw.end(), row, row + rowBytes);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), COMPRESSION_LEVEL) != Z_OK) {
    throw std::bad_alloc();  // compress2 fails only for want of memory with a bound-sized buffer
  }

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
  // compress2 has lowered packedSize from the bound to the bytes really written; packed.size()
  // would add the unused tail.
  appendChunk(out, "IDAT", packed.data(), packedSize);
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace korvex
