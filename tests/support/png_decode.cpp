/*
 * Decodes a PNG held in memory by letting libpng pull bytes through a callback. decodePng checks
 * the signature, then runs readHeader, sizes the pixel buffer from what it found, and runs
 * readRows. A libpng error stores its message in the shared Reading and jumps back into the step
 * that is running, which returns false; decodePng then frees libpng's structures and throws.
 */
#include "support/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace korvex::test {

namespace {

// What the callbacks share. libpng leaves its errors by a long jump, so the
// message is kept in plain storage.
struct Reading {
  const std::string* bytes = nullptr;
  std::size_t at = 0;
  DecodedPng* out = nullptr;
  char error[256] = {};
};

// libpng requires that an error handler does not return, hence the jump. The message is copied
// first because it may not outlive the call.
void onError(png_structp png, png_const_charp message) {
  Reading* r = static_cast<Reading*>(png_get_error_ptr(png));
  std::snprintf(r->error, sizeof r->error, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  static_cast<Reading*>(png_get_error_ptr(png))->out->warnings.emplace_back(message);
}

void readBytes(png_structp png, png_bytep data, std::size_t size) {
  Reading* r = static_cast<Reading*>(png_get_io_ptr(png));
  // at never passes the size, so the subtraction cannot wrap.
  if (r->bytes->size() - r->at < size) png_error(png, "the file ends inside a chunk");
  std::memcpy(data, r->bytes->data() + r->at, size);
  r->at += size;
}

// The two steps each set their own return point; only plain values live in
// their frames, so a long jump out of libpng skips no destructor.
bool readHeader(png_structp png, png_infop info, DecodedPng& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  // By default libpng only warns about a bad CRC in an ancillary chunk and drops the chunk; this
  // makes it an error as well.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &out.bitDepth, &out.colourType, &interlace, nullptr, nullptr);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.interlaced = interlace != PNG_INTERLACE_NONE;
  // Whatever the file holds, rows of 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  if (out.interlaced) png_set_interlace_handling(png);
  // The conversions have to be requested before this call, which recomputes the row size that the
  // next line checks.
  png_read_update_info(png, info);
  // decodePng allocates width * 3 bytes a row, so longer rows would overrun its buffer.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) png_error(png, "rows are not 8-bit RGB");
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on through IEND, so chunks after the picture are checked too and Reading::at ends just
  // past the last chunk.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

DecodedPng decodePng(const std::string& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    throw std::runtime_error("no PNG signature");
  }
  DecodedPng out;
  Reading reading;
  reading.bytes = &bytes;
  reading.out = &out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
  if (png == nullptr) throw std::runtime_error("libpng could not start reading");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::runtime_error("libpng could not start reading");
  }
  png_set_read_fn(png, &reading, readBytes);
  bool read = readHeader(png, info, out);
  if (read) {
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(stride * static_cast<std::size_t>(out.height));
    // The row table is built here, between the two steps, so that no vector lives in a frame that
    // a long jump leaves.
    std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = out.rgb.data() + y * stride;
    read = readRows(png, rows.data());
  }
  // Comes before both throws below, so neither a failed read nor trailing bytes leak the
  // structures.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) throw std::runtime_error(std::string("libpng: ") + reading.error);
  if (reading.at != bytes.size()) throw std::runtime_error("bytes after IEND");
  return out;
}

}  // namespace korvex::test
