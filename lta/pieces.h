// The document as a sequence of pieces. Each piece writes a stretch of the
// text, with the console text that goes with it, from the model alone, so the
// pieces can be formatted in any order and on any thread and their text still
// joins in document order. The writers hand their pieces, in order, to a
// PieceSink: InlinePieces runs each at once into the output sink, PiecePool
// (lta/piece_pool.h) formats them on threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <type_traits>

#include "lta/progress.h"
#include "lta/memory_sink.h"

namespace korvex {

using Piece = std::function<void(TextSink& out, Progress& progress)>;

// Lists are cut into pieces of about this many bytes of estimated text.
constexpr std::size_t PIECE_BYTES = std::size_t{256} << 10;
// Pieces formatted on threads are gathered into batches of about this many:
// a batch is one hand-over from one thread to the next, and it still fits the
// buffer of a text sink.
constexpr std::size_t BATCH_BYTES = 3 * PIECE_BYTES;

class PieceSink {
 public:
  virtual ~PieceSink();
  // The next piece of the document, with an estimate of its text in bytes.
  virtual void add(Piece piece, std::size_t estimate) = 0;
};

// Runs each piece when it is added.
class InlinePieces : public PieceSink {
 public:
  InlinePieces(TextSink& out, Progress& progress) : out_(out), progress_(progress) {}
  void add(Piece piece, std::size_t) override { piece(out_, progress_); }

 private:
  TextSink& out_;
  Progress& progress_;
};

// A piece of fixed text.
inline void addText(PieceSink& pieces, std::string_view text) {
  pieces.add([text](TextSink& out, Progress&) { out.append(text); }, text.size());
}

// Estimated bytes of a float as the writer formats it, with its blank.
constexpr std::size_t FLOAT_BYTES = 12;

// The piece that writes items [begin, end) of a list: write(out, begin, end),
// or write(out, progress, begin, end) for a list with console text.
template <class Write>
Piece rangePiece(Write write, std::size_t begin, std::size_t end) {
  return [write, begin, end](TextSink& out, Progress& progress) {
    if constexpr (std::is_invocable_v<Write&, TextSink&, Progress&, std::size_t, std::size_t>) {
      write(out, progress, begin, end);
    } else {
      (void)progress;
      write(out, begin, end);
    }
  };
}

// Items [0, count) of a list, each of about itemBytes, in pieces of about
// PIECE_BYTES.
template <class Write>
void addRanges(PieceSink& pieces, std::size_t count, std::size_t itemBytes, Write write) {
  const std::size_t step = std::max<std::size_t>(1, PIECE_BYTES / std::max<std::size_t>(1, itemBytes));
  for (std::size_t begin = 0; begin < count; begin += step) {
    const std::size_t end = begin + std::min(step, count - begin);
    pieces.add(rangePiece(write, begin, end), (end - begin) * itemBytes);
  }
}

// The same for items of different sizes: itemBytes(i) estimates item i.
template <class ItemBytes, class Write>
void addRangesBySize(PieceSink& pieces, std::size_t count, ItemBytes itemBytes, Write write) {
  std::size_t begin = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bytes += itemBytes(i);
    if (bytes < PIECE_BYTES && i + 1 < count) continue;
    pieces.add(rangePiece(write, begin, i + 1), bytes);
    begin = i + 1;
    bytes = 0;
  }
}

}  // namespace korvex
