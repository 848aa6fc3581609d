// PNG files of pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/preview.h"

namespace korvex {

// The picture as a PNG file: 8-bit palette indices when the picture has at
// most 256 colours, else 8-bit RGB; no interlace, every row unfiltered, one
// IDAT chunk of RunDeflater's stream. The bytes depend on the pixels alone.
std::string encodePng(const Picture& picture);

// Adler-32's two sums: of a row counted from (0, 0), unreduced (a row is
// short enough for them not to overflow), or of the stream so far counted
// from (1, 0), reduced by append.
struct AdlerSums {
  std::uint64_t a = 0;
  std::uint64_t b = 0;

  // count copies of a pixel of size bytes whose sum is sum and whose bytes
  // weighted by size, size - 1, ..., 1 sum to weighted.
  void addRun(std::uint64_t sum, std::uint64_t weighted, std::size_t size, std::size_t count);
  // The sums of these bytes followed by the nextSize bytes whose sums are next.
  void append(const AdlerSums& next, std::size_t nextSize);
};

// A zlib stream of PNG rows, made for pictures that are mostly runs of one
// colour: one block of deflate's fixed codes in which a run of equal pixels
// is its first pixel and a copy of it (distance one pixel), and a row equal
// to the one before is a copy of that row.
// Nothing is hashed or searched, and the Adler-32 of a run or of a repeated
// row is computed from its length, not byte by byte.
// A pixel as RunDeflater writes it: the fixed literal codes of its bytes and
// their Adler-32 sums, worked out once per palette entry.
struct PixelCode {
  std::uint32_t bits = 0;      // the codes of its bytes, first to last (at most 27 bits)
  std::uint8_t length = 0;     // of bits
  std::uint8_t size = 0;       // bytes, 1 to 3
  std::uint16_t sum = 0;       // of its bytes
  std::uint16_t weighted = 0;  // its bytes weighted by size, size - 1, ..., 1
};
PixelCode pixelCode(const std::uint8_t* pixel, std::size_t size);

class RunDeflater {
 public:
  // A stream of rows of at most rowBytes bytes each, the filter byte included.
  void start(std::size_t rowBytes);
  // A row that begins: its filter byte, 0.
  void startRow();
  // count copies of a pixel in the row begun.
  void pixels(const PixelCode& pixel, std::size_t count);
  // A row of the same bytes as the last one written.
  void repeatRow();
  // The whole stream (valid until the next start).
  const std::vector<std::uint8_t>& finish();

 private:
  void endRow();
  // Room for what a row can take (at most 6 bytes a byte: a pixel of three
  // bytes and a copy of it), so that no code checks for room.
  void makeRoom();
  void putBits(std::uint32_t bits, int count);
  void flushWord();
  void match(std::size_t length, std::size_t distance);

  std::vector<std::uint8_t> out_;  // only grows, so that no picture pays for clearing it
  std::size_t used_ = 0;           // the bytes of out_ written
  std::size_t room_ = 0;           // the bytes a row's codes can take
  std::uint64_t bits_ = 0;
  int filled_ = 0;
  AdlerSums adler_;
  AdlerSums row_, lastRow_;  // of the row being written and of the last one
  std::size_t rowSize_ = 0, lastRowSize_ = 0;
};

}  // namespace korvex
