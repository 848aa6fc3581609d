#include "text/line_ends.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex {

std::size_t expandLineEnds(const char* data, std::size_t size, char* out) {
  char* o = out;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time. A block without "\n" is stored whole; in one
  // with line ends each piece up to a "\n" is stored as sixteen bytes from its
  // start, then "\r\n" after its own length, and the output goes on there
  // (what was stored past that is overwritten by what follows). The loads
  // stay within the input while 32 bytes of it remain, and the stores within
  // out, which takes up to twice the input.
  const __m128i lineEnd = _mm_set1_epi8('\n');
  while (size - i >= 32) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineEnd)));
    std::size_t start = 0;
    while (marks != 0) {
      std::size_t at = static_cast<std::size_t>(std::countr_zero(marks));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + start)));
      o += at - start;
      o[0] = '\r';
      o[1] = '\n';
      o += 2;
      start = at + 1;
      marks &= marks - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + start)));
    o += 16 - start;
    i += 16;
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == '\n') *o++ = '\r';
    *o++ = data[i];
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace korvex
