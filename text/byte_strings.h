// Byte strings of the model as text: names hold the file's bytes, zero bytes
// included, and some places show them only up to the first zero. Shown on a
// line, in the JSON report or in the HTML contact sheet, they are escaped or
// made valid UTF-8 here.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The bytes of s up to its first zero byte.
inline std::string_view upToZero(std::string_view s) {
  std::size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

// The length of the well-formed UTF-8 sequence at bytes[i] (1 for ASCII), or
// 0 when the byte there starts none: overlong forms, surrogates, code points
// above U+10FFFF and a sequence cut short are not well-formed.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i);

// Appends s to out as a piece of one line of text that cannot end the line,
// move the cursor or start a terminal command: control bytes other than tab
// (C0, DEL and the two-byte C1 controls) and every byte that is not part of
// a valid UTF-8 sequence are written as "\n", "\r" or "\x1b" (two lowercase
// hex digits per byte). Overlong forms, surrogates and code points above
// U+10FFFF are not valid. Valid UTF-8 and tabs pass unchanged; a backslash
// is not escaped, so that Windows paths show as they are.
void appendEscapedForLine(std::string& out, std::string_view s);
std::string escapedForLine(std::string_view s);
// Whether escapedForLine(s) is s.
bool unchangedForLine(std::string_view s);

// bytes with every byte that is not part of a well-formed UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, cut sequences) replaced by U+FFFD, one per byte.
std::string validUtf8(std::string_view bytes);

// s made valid UTF-8 (see validUtf8) with &, <, >, " and ' written as
// character references, for text and attribute values alike.
std::string htmlText(std::string_view s);

// s with the ASCII letters A to Z in lower case, the other bytes as they are:
// names and option words compared in any letter case.
std::string asciiLowerCase(std::string_view s);

// s ends in ending (given in lower case), in any letter case.
bool endsWithAnyCase(std::string_view s, std::string_view ending);

}  // namespace korvex
