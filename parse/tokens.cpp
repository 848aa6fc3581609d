#include "parse/tokens.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "parse/numbers.h"

namespace korvex {

LtaSource::~LtaSource() = default;

namespace {

constexpr std::string_view BLOCK_WORDS[] = {
#define KORVEX_LTA_BLOCK(id, word) word,
#include "parse/blocks.inc"
#undef KORVEX_LTA_BLOCK
};

std::string quoted(std::string_view word) {
  std::string s(1, '(');
  s.append(word);
  s.push_back(')');
  return s;
}

}  // namespace

const std::uint8_t LtaTokens::CLASSES[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0,  // tab, line feed, vertical tab, form feed, carriage return
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    3, 0, 2, 0, 0, 0, 0, 0, 2, 2,                    // blank, quote, parentheses
};

std::string_view blockWord(Block b) { return BLOCK_WORDS[static_cast<std::size_t>(b)]; }

LtaTokens::LtaTokens(std::string_view bytes, std::string path)
    : path_(std::move(path)), data_(bytes.data()), next_(bytes.data()), end_(bytes.data() + bytes.size()) {
  skipByteOrderMark();
  advance();
}

LtaTokens::LtaTokens(LtaSource& source, std::string path, std::size_t windowBytes)
    : path_(std::move(path)), source_(&source), window_(new char[std::max(windowBytes, MIN_WINDOW_BYTES)]),
      windowBytes_(std::max(windowBytes, MIN_WINDOW_BYTES)), data_(window_.get()), next_(window_.get()),
      end_(window_.get()), sourceDone_(false) {
  refill();
  skipByteOrderMark();
  advance();
}

// A text editor may begin a UTF-8 file with the byte-order mark EF BB BF:
// no part of the document (its columns on the first line still count it).
void LtaTokens::skipByteOrderMark() {
  if (end_ - next_ >= 3 && std::string_view(next_, 3) == UTF8_BYTE_ORDER_MARK) next_ += 3;
}

// Moves the bytes not yet lexed to the window's start and reads after them
// until the window is full or the source ends; false when nothing came.
bool LtaTokens::refill() {
  if (sourceDone_) return false;
  const std::size_t kept = static_cast<std::size_t>(end_ - next_);
  base_ = offsetOf(next_);
  char* window = window_.get();
  std::memmove(window, next_, kept);
  data_ = window;
  next_ = window;
  end_ = window + kept;
  bool more = false;
  while (!sourceDone_ && static_cast<std::size_t>(end_ - window) < windowBytes_) {
    const std::size_t got = source_->read(window + (end_ - window), windowBytes_ - static_cast<std::size_t>(end_ - window));
    if (got == 0) sourceDone_ = true;
    end_ += got;
    more = more || got > 0;
  }
  return more;
}

void LtaTokens::skipSpace() {
  for (;;) {
    while (next_ < end_ && isBlank(*next_)) {
      if (*next_ == '\n') newLine(next_);
      ++next_;
    }
    if (next_ < end_ || !refill()) return;
  }
}

void LtaTokens::lex() {
  skipSpace();
  if (static_cast<std::size_t>(end_ - next_) < LOOKAHEAD) refill();
  begin_ = next_;
  if (next_ == end_) {
    token_ = Token::End;
    size_ = 0;
    return;
  }
  switch (*next_) {
    case '(':
    case ')':
      token_ = *next_ == '(' ? Token::Open : Token::Close;
      size_ = 1;
      ++next_;
      return;
    case '"':
      lexName();
      return;
    default:
      lexWord();
  }
}

// A name ends at the first quote followed by a blank, a parenthesis or the
// document's end: the writer puts a blank or ")" after every name and does
// not escape the bytes of names, which may hold quotes, line ends and zero
// bytes. In a document of CR LF line ends (the first one tells) the writer
// stored each line end of a name as CR LF too: it is LF again.
void LtaTokens::lexName() {
  token_ = Token::Name;  // its place is the opening quote
  namePlace_ = {line_, offsetOf(next_) - lineStart_ + 1};
  const char* from = next_ + 1;
  const std::size_t most = (crlf_ ? 2 : 1) * (MAX_NAME_BYTES + SHAPE_NAME_EXTRA) + 1;
  const char* limit = end_ - from > static_cast<std::ptrdiff_t>(most) ? from + most : end_;
  const char* q = from;
  for (;;) {
    q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(limit - q)));
    if (q == nullptr) {
      if (limit != end_) failNameTooLong();
      fail("a name without its closing quote");
    }
    if (q + 1 == end_ || isBlank(q[1]) || q[1] == ')' || q[1] == '(') break;
    ++q;
  }
  token_ = Token::Name;
  begin_ = from;
  size_ = static_cast<std::size_t>(q - from);
  // Line ends inside the name count for the places after it.
  bool crlfInside = false;
  for (const char* n = from; (n = static_cast<const char*>(std::memchr(n, '\n', static_cast<std::size_t>(q - n)))) != nullptr; ++n) {
    ++line_;
    lineStart_ = offsetOf(n) + 1;
    crlfInside = crlfInside || (n > from && n[-1] == '\r');
  }
  if (crlf_ && crlfInside) {
    scratch_.clear();
    for (const char* c = from; c < q; ++c) {
      if (!(*c == '\r' && c + 1 < q && c[1] == '\n')) scratch_.push_back(*c);
    }
    begin_ = scratch_.data();
    size_ = scratch_.size();
  }
  if (size_ > MAX_NAME_BYTES + SHAPE_NAME_EXTRA) failNameTooLong();
  next_ = q + 1;
}

void LtaTokens::lexWord() {
  const char* q = next_;
  const char* limit = end_ - q > static_cast<std::ptrdiff_t>(LOOKAHEAD) ? q + LOOKAHEAD : end_;
  while (q < limit && !isDelimiter(*q)) ++q;
  if (q == limit && limit != end_) failWordTooLong();
  token_ = Token::Word;
  begin_ = next_;
  size_ = static_cast<std::size_t>(q - next_);
  next_ = q;
}

void LtaTokens::failWordTooLong() const {
  failAt({line_, offsetOf(next_) - lineStart_ + 1}, "a word of more than " + std::to_string(LOOKAHEAD) + " bytes");
}

void LtaTokens::failAt(Place place, std::string_view message) const {
  throw Stop(path_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " + std::string(message),
             EXIT_INVALID_NUMBER, Stop::Shown::Banner);
}

std::string LtaTokens::shown() const {
  switch (token_) {
    case Token::Open: return "(";
    case Token::Close: return ")";
    case Token::End: return "the end of the document";
    case Token::Name: {
      constexpr std::size_t SHOWN = 40;
      return "the name \"" + std::string(text().substr(0, SHOWN)) + (size_ > SHOWN ? "...\"" : "\"");
    }
    case Token::Word: break;
  }
  return std::string(text().substr(0, 40));
}

void LtaTokens::failExpected(std::string_view what) const { fail(std::string(what) + " expected, found " + shown()); }

Block LtaTokens::enterAny(Place& where) {
  if (token_ != Token::Open) fail("a block expected, found " + shown());
  advance();
  where = place();
  if (token_ != Token::Word) fail("a block's name expected after (, found " + shown());
  const std::string_view word = text();
  for (std::size_t i = 0; i < std::size(BLOCK_WORDS); ++i) {
    if (BLOCK_WORDS[i] == word) {
      advance();
      return static_cast<Block>(i);
    }
  }
  fail("unknown block " + quoted(word));
}

void LtaTokens::enter(Block b) {
  if (token_ != Token::Open) {
    fail((token_ == Token::Close || token_ == Token::End ? "missing block " : "block expected: ") +
         quoted(blockWord(b)) + ", found " + shown());
  }
  Place where;
  const Block got = enterAny(where);
  if (got != b) failAt(where, "block " + quoted(blockWord(got)) + " in the wrong place: " + quoted(blockWord(b)) + " must stand here");
}

std::string_view LtaTokens::nameHere() const {
  if (token_ != Token::Name) fail("a quoted name expected, found " + shown());
  return text();
}

std::string_view LtaTokens::heldName() const {
  const std::string_view s = nameHere();
  if (s.size() > MAX_NAME_BYTES) failNameTooLong();
  return s;
}

void LtaTokens::failNameTooLong() const {
  fail("a name of more than " + std::to_string(MAX_NAME_BYTES) + " bytes, more than the model holds");
}

std::string LtaTokens::name() {
  std::string s(heldName());
  advance();
  return s;
}

void LtaTokens::nameOf(std::string_view want, std::string_view what) {
  if (nameHere() != want) {
    constexpr std::size_t SHOWN = 40;
    fail(shown() + " where " + std::string(what) + " \"" + std::string(want.substr(0, SHOWN)) +
         (want.size() > SHOWN ? "...\"" : "\"") + " must stand");
  }
  advance();
}

void LtaTokens::failNumber(std::string_view what) const {
  if (token_ == Token::Name) fail("a name where " + std::string(what) + " must stand");
  fail(std::string(what) + " expected, found " + shown());
}

float LtaTokens::otherF32() {
  float v = 0.0f;
  if (token_ != Token::Word) failNumber("a number");
  switch (readF32(text(), v)) {
    case NumberRead::Ok: break;
    case NumberRead::NotANumber: failNumber("a number");
    case NumberRead::OutOfRange: fail("a number past the float range: " + shown());
  }
  advance();
  return v;
}

std::int64_t LtaTokens::otherWhole(std::int64_t low, std::int64_t high) {
  std::int64_t v = 0;
  if (token_ != Token::Word) failNumber("a whole number");
  const NumberRead r = readI64(text(), v);
  if (r == NumberRead::NotANumber) failNumber("a whole number");
  if (r == NumberRead::OutOfRange || v < low || v > high) {
    fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " expected, found " + shown());
  }
  advance();
  return v;
}

}  // namespace korvex
