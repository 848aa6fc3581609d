// The tokens of an LTA document: "(", ")", quoted names and bare words
// (numbers and block names), read in place from the document's bytes, one
// token at a time. The bytes are in memory, or come from an LtaSource through
// a window of WINDOW_BYTES, so that a document of any size is never held
// whole. Every fault stops with "PATH:LINE:COLUMN: MESSAGE" (line and column
// from 1, the column in bytes), status EXIT_INVALID_NUMBER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/stop.h"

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

class LtaTokens {
 public:
  // Bytes a window from a source holds.
  static constexpr std::size_t WINDOW_BYTES = std::size_t{4} << 20;

  // The tokens of bytes, which must outlive this.
  LtaTokens(std::string_view bytes, std::string path);
  // The tokens of what source gives.
  LtaTokens(LtaSource& source, std::string path);
  LtaTokens(const LtaTokens&) = delete;
  LtaTokens& operator=(const LtaTokens&) = delete;

  // The current token and its bytes (a name's without the quotes), valid up
  // to the next advance().
  Token token() const { return token_; }
  std::string_view text() const { return {begin_, size_}; }
  Place place() const { return place_; }
  void advance();

  // Stops at the current token, or at place.
  [[noreturn]] void fail(std::string_view message) const { failAt(place_, message); }
  [[noreturn]] void failAt(Place place, std::string_view message) const;
  // The current token as the text of a message: "(", "end of document", "\"Root\"", "1.5".
  std::string shown() const;

  // What must stand next, taken: each stops with what was found instead.
  void open();
  void close();
  // "(" and the block's name.
  void enter(Block b);
  // "(" and a block's name, any of them; the position of the name in where.
  Block enterAny(Place& where);
  // The current token, which must be a quoted name, not yet taken: its
  // bytes are valid up to advance().
  std::string_view nameHere() const;
  // A quoted name, taken.
  std::string name();
  // A quoted name that must be want (what says what it names), taken.
  void nameOf(std::string_view want, std::string_view what);
  // A number: a float, or a whole number within [low, high].
  float f32();
  std::int64_t whole(std::int64_t low, std::int64_t high);
  std::uint32_t u32() { return static_cast<std::uint32_t>(whole(0, UINT32_MAX)); }
  bool atClose() const { return token_ == Token::Close; }

 private:
  void lex();
  void skipSpace();
  bool refill();
  void lexName();
  void lexWord();
  std::uint64_t offsetOf(const char* p) const { return base_ + static_cast<std::uint64_t>(p - data_); }
  [[noreturn]] void failNumber(std::string_view what) const;

  std::string path_;
  LtaSource* source_ = nullptr;
  std::unique_ptr<char[]> window_;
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
  Place place_;
};

}  // namespace korvex
