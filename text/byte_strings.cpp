#include "text/byte_strings.h"

namespace korvex {

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char b = at(i);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() - i < n) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

namespace {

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
    } else if (std::size_t n = utf8SequenceLength(s, i); n == 0) {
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

bool unchangedForLine(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    if (c == '\t') {
      ++i;
      continue;
    }
    const std::size_t n = c < 0x80 ? 0 : utf8SequenceLength(s, i);
    if (n == 0 || (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)) return false;
    i += n;
  }
  return true;
}

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8SequenceLength(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string htmlText(std::string_view s) {
  std::string valid = validUtf8(s);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string asciiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool endsWithAnyCase(std::string_view s, std::string_view ending) {
  return s.size() >= ending.size() && asciiLowerCase(s.substr(s.size() - ending.size())) == ending;
}

}  // namespace korvex
