#include "preview/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "preview/scratch.h"

namespace korvex {

namespace {

constexpr std::uint32_t ADLER_MOD = 65521;
constexpr std::size_t MAX_MATCH = 258;

// One code of deflate's fixed Huffman table for literals and lengths, bits
// reversed as the stream sends them (least significant first).
struct Code {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
};

constexpr std::uint16_t reversed(std::uint32_t code, int length) {
  std::uint32_t out = 0;
  for (int i = 0; i < length; ++i) out |= ((code >> i) & 1u) << (length - 1 - i);
  return static_cast<std::uint16_t>(out);
}

constexpr std::array<Code, 288> fixedLiteralCodes() {
  std::array<Code, 288> codes{};
  for (std::uint32_t c = 0; c < 288; ++c) {
    std::uint32_t code = 0;
    int length = 0;
    if (c < 144) code = 0x30 + c, length = 8;
    else if (c < 256) code = 0x190 + (c - 144), length = 9;
    else if (c < 280) code = c - 256, length = 7;
    else code = 0xC0 + (c - 280), length = 8;
    codes[c] = {reversed(code, length), static_cast<std::uint8_t>(length)};
  }
  return codes;
}

constexpr std::array<Code, 288> LITERAL_CODES = fixedLiteralCodes();
constexpr std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// A code and the extra bits after it, as one stretch of bits sent first to
// last.
struct Bits {
  std::uint32_t bits = 0;
  std::uint8_t count = 0;
};

// The code of each match length from 3 to MAX_MATCH with its extra bits.
constexpr std::array<Bits, MAX_MATCH + 1> lengthCodes() {
  std::array<Bits, MAX_MATCH + 1> codes{};
  int l = 0;
  for (std::size_t length = 3; length <= MAX_MATCH; ++length) {
    while (l < 28 && LENGTH_BASE[l + 1] <= length) ++l;
    const Code& code = LITERAL_CODES[257 + static_cast<std::size_t>(l)];
    codes[length] = {code.bits | static_cast<std::uint32_t>(length - LENGTH_BASE[l]) << code.length,
                     static_cast<std::uint8_t>(code.length + LENGTH_EXTRA[l])};
  }
  return codes;
}
constexpr std::array<Bits, MAX_MATCH + 1> LENGTH_CODES = lengthCodes();
constexpr std::uint16_t DISTANCE_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                             33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr std::array<std::uint16_t, 30> distanceSymbols() {
  std::array<std::uint16_t, 30> codes{};
  for (std::uint32_t d = 0; d < 30; ++d) codes[d] = reversed(d, 5);
  return codes;
}
constexpr std::array<std::uint16_t, 30> DISTANCE_CODES = distanceSymbols();

// The fixed five-bit code of a distance (1 to 32,768) with its extra bits.
Bits distanceCode(std::size_t distance) {
  std::size_t d = 0;
  while (d < 29 && DISTANCE_BASE[d + 1] <= distance) ++d;
  return {DISTANCE_CODES[d] | static_cast<std::uint32_t>(distance - DISTANCE_BASE[d]) << 5,
          static_cast<std::uint8_t>(5 + DISTANCE_EXTRA[d])};
}

}  // namespace

void AdlerSums::addRun(std::uint64_t sum, std::uint64_t weighted, std::size_t size, std::size_t count) {
  // Each copy adds its byte sum to a, and to b size times the a before it
  // plus its bytes weighted by size, size - 1, ..., 1.
  const std::uint64_t n = count;
  b += size * n * a + size * sum * (n * (n - 1) / 2) + n * weighted;
  a += n * sum;
}

void AdlerSums::append(const AdlerSums& next, std::size_t nextSize) {
  b = (b + nextSize % ADLER_MOD * a + next.b) % ADLER_MOD;
  a = (a + next.a) % ADLER_MOD;
}

void RunDeflater::start(std::size_t rowBytes) {
  used_ = 0;
  room_ = 6 * rowBytes + 64;
  makeRoom();
  bits_ = 0;
  filled_ = 0;
  adler_ = {1, 0};
  rowSize_ = lastRowSize_ = 0;
  // The zlib header (deflate, 32 KiB window, fastest), then one final block
  // of the fixed Huffman codes.
  putBits(0x0178, 16);
  putBits(1, 1);
  putBits(1, 2);
}

// At most 32 bits at a time: the buffer holds fewer than 32 between calls.
inline void RunDeflater::putBits(std::uint32_t bits, int count) {
  bits_ |= static_cast<std::uint64_t>(bits) << filled_;
  filled_ += count;
  if (filled_ >= 32) flushWord();
}

void RunDeflater::makeRoom() {
  if (out_.size() < used_ + room_) out_.resize(std::max<std::size_t>(2 * out_.size(), std::max<std::size_t>(used_ + room_, 1 << 16)));
}

inline void RunDeflater::flushWord() {
  const std::uint32_t word = static_cast<std::uint32_t>(bits_);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out_.data() + used_, &word, 4);
  } else {
    for (int k = 0; k < 4; ++k) out_[used_ + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  used_ += 4;
  bits_ >>= 32;
  filled_ -= 32;
}

void RunDeflater::match(std::size_t length, std::size_t distance) {
  const Bits where = distanceCode(distance);
  while (length > 0) {
    // Pieces of at most MAX_MATCH, none shorter than 3.
    std::size_t piece = length <= MAX_MATCH ? length : length - MAX_MATCH < 3 ? length - 3 : MAX_MATCH;
    length -= piece;
    const Bits& size = LENGTH_CODES[piece];
    putBits(size.bits, size.count);
    putBits(where.bits, where.count);
  }
}

void RunDeflater::startRow() {
  endRow();
  makeRoom();
  row_ = {};
  rowSize_ = 1;
  putBits(LITERAL_CODES[0].bits, LITERAL_CODES[0].length);  // filter type None
}

PixelCode pixelCode(const std::uint8_t* pixel, std::size_t size) {
  PixelCode p;
  p.size = static_cast<std::uint8_t>(size);
  int length = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const Code& code = LITERAL_CODES[pixel[k]];
    p.bits |= static_cast<std::uint32_t>(code.bits) << length;
    length += code.length;
    p.sum = static_cast<std::uint16_t>(p.sum + pixel[k]);
    p.weighted = static_cast<std::uint16_t>(p.weighted + (size - k) * pixel[k]);
  }
  p.length = static_cast<std::uint8_t>(length);
  return p;
}

inline void RunDeflater::pixels(const PixelCode& pixel, std::size_t count) {
  const std::size_t repeated = (count - 1) * pixel.size;
  if (repeated >= 3 && repeated <= MAX_MATCH && pixel.size <= 4) {
    // The pixel, then one copy of its repeats at the distance of a pixel
    // (fixed five-bit codes without extra bits up to 4).
    const Bits& length = LENGTH_CODES[repeated];
    const std::uint32_t copy = length.bits | static_cast<std::uint32_t>(DISTANCE_CODES[pixel.size - 1]) << length.count;
    if (pixel.length + length.count + 5 <= 32) {
      putBits(pixel.bits | copy << pixel.length, pixel.length + length.count + 5);
    } else {
      putBits(pixel.bits, pixel.length);
      putBits(copy, length.count + 5);
    }
  } else {
    putBits(pixel.bits, pixel.length);
    if (repeated >= 3) {
      match(repeated, pixel.size);
    } else {  // a pixel of one byte, once or twice more
      for (std::size_t k = 0; k < repeated; ++k) putBits(pixel.bits, pixel.length);
    }
  }
  row_.addRun(pixel.sum, pixel.weighted, pixel.size, count);
  rowSize_ += count * pixel.size;
}

void RunDeflater::repeatRow() {
  endRow();
  makeRoom();
  match(lastRowSize_, lastRowSize_);
  adler_.append(lastRow_, lastRowSize_);
}

// Adds the row begun to the stream's checksum, and keeps it for repeatRow.
void RunDeflater::endRow() {
  if (rowSize_ == 0) return;
  adler_.append(row_, rowSize_);
  lastRow_ = row_;
  lastRowSize_ = rowSize_;
  rowSize_ = 0;
}

const std::vector<std::uint8_t>& RunDeflater::finish() {
  endRow();
  putBits(LITERAL_CODES[256].bits, LITERAL_CODES[256].length);
  out_.resize(used_);
  for (; filled_ > 0; filled_ -= std::min(filled_, 8)) {
    out_.push_back(static_cast<std::uint8_t>(bits_));
    bits_ >>= 8;
  }
  const std::uint32_t adler = static_cast<std::uint32_t>(adler_.b << 16 | adler_.a);
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out_;
}

namespace {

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

// Where the run of pixels equal to row[from] ends, four at a time where it
// is long (the background).
std::size_t runEnd(const std::uint16_t* row, std::size_t from, std::size_t width) {
  const std::uint16_t value = row[from];
  std::uint64_t four = value;
  four |= four << 16;
  four |= four << 32;
  std::size_t end = from + 1;
  while (end + 4 <= width) {
    std::uint64_t next;
    std::memcpy(&next, row + end, sizeof next);
    if (next != four) break;
    end += 4;
  }
  while (end < width && row[end] == value) ++end;
  return end;
}

// A deflater and the runs of a picture, kept from one picture to the next.
struct Encoder {
  // A run of count pixels of one palette entry; a count of 0 is a row equal
  // to the one above, and entry NEW_ROW with count 0 begins a row.
  struct Run {
    std::uint16_t entry;
    std::uint16_t count;
  };
  static constexpr std::uint16_t NEW_ROW = 0xFFFF;

  RunDeflater deflater;
  std::vector<Run> runs;
  std::vector<std::uint16_t> entries;  // the palette entry each is written as, NOT_USED for none
  std::vector<PixelCode> codes;        // of each entry shown
};

constexpr std::uint16_t NOT_USED = 0xFFFF;

}  // namespace

std::string encodePng(const Picture& picture) {
  static ScratchPool<Encoder> pool;
  ScratchPool<Encoder>::Lease encoder = pool.take();
  using Run = Encoder::Run;
  std::vector<Run>& runs = encoder->runs;
  std::vector<std::uint16_t>& entries = encoder->entries;
  // The runs first, to see which palette entries show: a shade drawn and
  // then covered has one and is left out, so that more pictures fit in 256.
  runs.clear();
  entries.assign(picture.palette.size(), NOT_USED);
  const std::size_t width = static_cast<std::size_t>(picture.width);
  std::size_t stretch = 0;  // the first of the row's stretches
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
    const std::uint16_t* row = picture.pixels.data() + y * width;
    // A row of the same palette entries as the one above is the same bytes.
    if (y > 0 && std::memcmp(row, row - width, width * sizeof *row) == 0) {
      runs.push_back({0, 0});
      for (std::size_t x = 0; x < width && !picture.stretches.empty(); x += picture.stretches[stretch++].count) {
      }
      continue;
    }
    runs.push_back({Encoder::NEW_ROW, 0});
    const auto addRun = [&](std::uint16_t entry, std::size_t count) {
      Run& last = runs.back();
      if (last.count != 0 && last.entry == entry && last.count + count <= 0xFFFF) {
        last.count = static_cast<std::uint16_t>(last.count + count);
      } else {
        runs.push_back({entry, static_cast<std::uint16_t>(count)});
      }
      entries[entry] = 0;
    };
    const auto scan = [&](std::size_t from, std::size_t to) {
      for (std::size_t x = from; x < to;) {
        const std::size_t end = std::min(runEnd(row, x, to), x + 0xFFFF);
        addRun(row[x], end - x);
        x = end;
      }
    };
    if (picture.stretches.empty()) {
      scan(0, width);
      continue;
    }
    for (std::size_t x = 0; x < width; ++stretch) {
      const Stretch& s = picture.stretches[stretch];
      if (s.entry == ANY_ENTRY) scan(x, x + s.count);
      else addRun(s.entry, s.count);
      x += s.count;
    }
  }
  std::vector<Rgb> palette;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entries[e] == NOT_USED) continue;
    entries[e] = static_cast<std::uint16_t>(palette.size());
    palette.push_back(picture.palette[e]);
  }
  const bool indexed = palette.size() <= 256;

  // Each entry shown as the codes of its bytes.
  std::vector<PixelCode>& codes = encoder->codes;
  codes.resize(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entries[e] == NOT_USED) continue;
    const Rgb& c = picture.palette[e];
    const std::uint8_t bytes[3] = {indexed ? static_cast<std::uint8_t>(entries[e]) : c.r, c.g, c.b};
    codes[e] = pixelCode(bytes, indexed ? 1 : 3);
  }

  RunDeflater& deflater = encoder->deflater;
  deflater.start(width * (indexed ? 1 : 3) + 1);
  for (const Run& run : runs) {
    if (run.count == 0) {
      if (run.entry == Encoder::NEW_ROW) deflater.startRow();
      else deflater.repeatRow();
      continue;
    }
    deflater.pixels(codes[run.entry], run.count);
  }
  const std::vector<std::uint8_t>& packed = deflater.finish();

  std::uint8_t header[13] = {};
  auto putU32 = [&](std::size_t at, std::uint32_t v) {
    header[at] = static_cast<std::uint8_t>(v >> 24);
    header[at + 1] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    header[at + 2] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    header[at + 3] = static_cast<std::uint8_t>(v & 0xFF);
  };
  putU32(0, static_cast<std::uint32_t>(picture.width));
  putU32(4, static_cast<std::uint32_t>(picture.height));
  header[8] = 8;                 // bits per sample, or per palette index
  header[9] = indexed ? 3 : 2;   // colour type palette or RGB; compression, filter and interlace methods stay 0

  std::string out("\x89PNG\r\n\x1a\n", 8);
  out.reserve(packed.size() + 3 * 256 + 64);
  appendChunk(out, "IHDR", header, sizeof header);
  if (indexed) {
    std::vector<std::uint8_t> colours;
    colours.reserve(palette.size() * 3);
    for (const Rgb& c : palette) colours.insert(colours.end(), {c.r, c.g, c.b});
    appendChunk(out, "PLTE", colours.data(), colours.size());
  }
  appendChunk(out, "IDAT", packed.data(), packed.size());
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace korvex
