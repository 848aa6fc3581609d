#include "text/byte_strings.h"

namespace korvex {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of s, or 0. The second
// byte's range excludes overlong forms (E0, F0), surrogates (ED) and code
// points above U+10FFFF (F4).
std::size_t validSequenceLength(std::string_view s) {
  unsigned char lead = static_cast<unsigned char>(s[0]);
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  unsigned char second = static_cast<unsigned char>(s[1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(s[i]))) return 0;
  }
  return length;
}

void appendHexEscape(std::string& out, unsigned char c) {
  constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\x";
  out += DIGITS[c >> 4];
  out += DIGITS[c & 0x0F];
}

}  // namespace

void appendEscapedForLine(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // A run of printable ASCII and tabs, the common case, in one append.
    std::size_t plain = i;
    while (plain < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[plain]);
      if ((c < 0x20 && c != '\t') || c >= 0x7F) break;
      ++plain;
    }
    out.append(s.data() + i, plain - i);
    i = plain;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c < 0x80) {
      appendHexEscape(out, c);
      ++i;
    } else if (std::size_t n = validSequenceLength(s.substr(i)); n == 0) {
      // The lead alone is escaped: the bytes after it are looked at afresh
      // (a continuation byte alone is never valid, so it is escaped in turn).
      appendHexEscape(out, c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // U+0080 to U+009F: terminals take some of them as commands (U+009B
      // starts one as ESC [ does).
      appendHexEscape(out, c);
      appendHexEscape(out, static_cast<unsigned char>(s[i + 1]));
      i += 2;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
}

std::string escapedForLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendEscapedForLine(out, s);
  return out;
}

}  // namespace korvex
