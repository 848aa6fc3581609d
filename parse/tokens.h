// The tokens of an LTA document: "(", ")", quoted names and bare words
// (numbers and block names), read in place from the document's bytes, one
// token at a time. The bytes are in memory, or come from an LtaSource through
// a window of WINDOW_BYTES, so that a document of any size is never held
// whole. Every fault stops with "PATH:LINE:COLUMN: MESSAGE" (line and column
// from 1, the column in bytes), status EXIT_INVALID_NUMBER.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/stop.h"
#include "parse/numbers.h"

namespace korvex {

// Where the bytes of a document come from, a stretch at a time.
class LtaSource {
 public:
  virtual ~LtaSource();
  // Reads up to size bytes into to; returns how many, 0 at the end.
  virtual std::size_t read(char* to, std::size_t size) = 0;
};

// Names hold at most this many bytes: the binary model gives each a 16-bit length.
constexpr std::size_t MAX_NAME_BYTES = 65535;
// A quoted name of the text may be longer by this: a shape's name is its
// mesh's, "_" and the LOD's number (up to 32766).
constexpr std::size_t SHAPE_NAME_EXTRA = 6;

// The names of the document's blocks, the word after their "(".
enum class Block : std::uint8_t {
#define KORVEX_LTA_BLOCK(id, word) id,
#include "parse/blocks.inc"
#undef KORVEX_LTA_BLOCK
};
std::string_view blockWord(Block b);

enum class Token : std::uint8_t { Open, Close, Name, Word, End };

struct Place {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

// The bytes a UTF-8 file may begin with, which a document's reader skips.
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

class LtaTokens {
 public:
  // Bytes a window from a source holds.
  static constexpr std::size_t WINDOW_BYTES = std::size_t{4} << 20;
  static constexpr std::size_t MIN_WINDOW_BYTES = std::size_t{512} << 10;

  // The tokens of bytes, which must outlive this.
  LtaTokens(std::string_view bytes, std::string path);
  // The tokens of what source gives, through a window of windowBytes (at
  // least MIN_WINDOW_BYTES).
  LtaTokens(LtaSource& source, std::string path, std::size_t windowBytes = WINDOW_BYTES);
  LtaTokens(const LtaTokens&) = delete;
  LtaTokens& operator=(const LtaTokens&) = delete;

  // The current token and its bytes (a name's without the quotes), valid up
  // to the next advance().
  Token token() const { return token_; }
  std::string_view text() const { return {begin_, size_}; }
  Place place() const {
    return token_ == Token::Name ? namePlace_ : Place{line_, offsetOf(begin_) - lineStart_ + 1};
  }
  // The next token: blanks, then "(", ")" or a word in line, the rest in
  // lex(). Far from the end of the bytes in hand (LOOKAHEAD ahead), runs of
  // eight tabs (the writer's indentation) and eight bytes of a word are
  // taken at once.
  void advance() {
    const char* p = next_;
    for (;;) {
      if (end_ - p < 8) {
        next_ = p;
        lex();
        return;
      }
      if (*p == '\t') {
        while (end_ - p >= 8 && eightBytes(p) == 0x0909090909090909ull) p += 8;
        while (p < end_ && *p == '\t') ++p;
        continue;
      }
      if (!isBlank(*p)) break;
      if (*p == '\n') newLine(p);
      ++p;
    }
    next_ = p;
    if (static_cast<std::size_t>(end_ - p) < LOOKAHEAD || *p == '"') {
      lex();
      return;
    }
    begin_ = p;
    if (*p == '(' || *p == ')') {
      token_ = *p == '(' ? Token::Open : Token::Close;
      size_ = 1;
      next_ = p + 1;
      return;
    }
    // Every delimiter is below '*' (0x2A), which a word's bytes rarely are: a
    // block of eight without such a byte holds no delimiter.
    // The lowest flag of the test marks the first such byte.
    const char* q = p;
    while (q < p + LOOKAHEAD - 8) {
      const std::uint64_t eight = eightBytes(q);
      const std::uint64_t below = (eight - 0x2A2A2A2A2A2A2A2Aull) & ~eight & 0x8080808080808080ull;
      if (below != 0) {
        q += std::countr_zero(below) / 8;
        break;
      }
      q += 8;
    }
    while (q < end_ && !isDelimiter(*q)) ++q;
    if (q - p >= static_cast<std::ptrdiff_t>(LOOKAHEAD)) failWordTooLong();
    token_ = Token::Word;
    size_ = static_cast<std::size_t>(q - p);
    next_ = q;
  }

  // Stops at the current token, or at place.
  [[noreturn]] void fail(std::string_view message) const { failAt(place(), message); }
  [[noreturn]] void failAt(Place place, std::string_view message) const;
  // The current token as the text of a message: "(", "end of document", "\"Root\"", "1.5".
  std::string shown() const;

  // What must stand next, taken: each stops with what was found instead.
  void open() {
    if (token_ != Token::Open) failExpected("(");
    advance();
  }
  void close() {
    if (token_ != Token::Close) failExpected(")");
    advance();
  }
  // "(" and the block's name.
  void enter(Block b);
  // "(" and a block's name, any of them; the position of the name in where.
  Block enterAny(Place& where);
  // The current token, which must be a quoted name, not yet taken: its
  // bytes are valid up to advance(). heldName() also stops on a name longer
  // than the model holds.
  std::string_view nameHere() const;
  std::string_view heldName() const;
  // A quoted name that the model holds, taken.
  std::string name();
  // A quoted name that must be want (what says what it names), taken.
  void nameOf(std::string_view want, std::string_view what);
  // A number: a float, or a whole number within [low, high].
  float f32() {
    float v;
    if (token_ != Token::Word || !readWriterFloat(begin_, begin_ + size_, v)) return otherF32();
    advance();
    return v;
  }
  std::int64_t whole(std::int64_t low, std::int64_t high) {
    // In line: up to nine digits, the writer's counts and indices.
    if (token_ == Token::Word && size_ - 1 < 9) {
      std::int64_t v = 0;
      std::size_t i = 0;
      for (; i < size_; ++i) {
        const unsigned d = static_cast<unsigned char>(begin_[i]) - static_cast<unsigned>('0');
        if (d > 9) break;
        v = v * 10 + d;
      }
      if (i == size_ && v >= low && v <= high) {
        advance();
        return v;
      }
    }
    return otherWhole(low, high);
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(whole(0, UINT32_MAX)); }
  bool atClose() const { return token_ == Token::Close; }

 private:
  // A token never spans more than this: a shape's name, each byte
  // a line end stored as CR LF, with its two quotes and the byte after it;
  // and any word. A window refills whenever less than this lies ahead, so
  // that a token in it always lies whole in it.
  static constexpr std::size_t LOOKAHEAD = 2 * (MAX_NAME_BYTES + SHAPE_NAME_EXTRA) + 3;
  static_assert(MIN_WINDOW_BYTES >= 2 * LOOKAHEAD);
  // Blank: the whitespace between tokens. Delimiter: what ends a word.
  static constexpr std::uint8_t BLANK = 1, DELIMITER = 2;
  static const std::uint8_t CLASSES[256];
  static std::uint64_t eightBytes(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static bool isBlank(char c) { return (CLASSES[static_cast<unsigned char>(c)] & BLANK) != 0; }
  static bool isDelimiter(char c) { return (CLASSES[static_cast<unsigned char>(c)] & DELIMITER) != 0; }
  void newLine(const char* at) {
    if (line_ == 1) crlf_ = at > data_ && at[-1] == '\r';
    ++line_;
    lineStart_ = offsetOf(at) + 1;
  }
  // The next token where advance() does not take it in line: near the end
  // of the bytes in hand (a window then refills first) and names.
  void lex();
  void skipSpace();
  void skipByteOrderMark();
  [[noreturn]] void failWordTooLong() const;
  [[noreturn]] void failNameTooLong() const;
  [[noreturn]] void failExpected(std::string_view what) const;
  float otherF32();
  std::int64_t otherWhole(std::int64_t low, std::int64_t high);
  bool refill();
  void lexName();
  void lexWord();
  std::uint64_t offsetOf(const char* p) const { return base_ + static_cast<std::uint64_t>(p - data_); }
  [[noreturn]] void failNumber(std::string_view what) const;

  std::string path_;
  LtaSource* source_ = nullptr;
  std::unique_ptr<char[]> window_;
  std::size_t windowBytes_ = 0;
  const char* data_;  // the bytes in hand begin here, at document offset base_
  const char* next_;  // the first byte not yet lexed
  const char* end_;
  std::uint64_t base_ = 0;
  bool sourceDone_ = true;
  std::uint64_t line_ = 1;
  std::uint64_t lineStart_ = 0;  // document offset of the current line's first byte
  bool crlf_ = false;            // the first line end is CR LF
  std::string scratch_;          // the bytes of a name whose CR LF line ends are LF again

  Token token_ = Token::End;
  const char* begin_ = nullptr;
  std::size_t size_ = 0;
  Place namePlace_;  // where the current token begins, when a name (its line ends move line_ on)
};

}  // namespace korvex
