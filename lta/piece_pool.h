// Formats the pieces of a document on a pool of threads and writes them in
// document order. Pieces are gathered into batches of about BATCH_BYTES, each
// a job of an OrderedPool: a thread takes a batch, formats it into a buffer of
// its own and, when every batch before it has been written, writes it to the
// output sink itself, from memory still in its cache; the pool holds a fixed
// number of batches at most, so the memory stays bounded. The console text of
// a batch formatted ahead of its turn is kept and replayed with its text, so
// the console shows the same, in the same order, as when the pieces run one
// after another.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "lta/pieces.h"
#include "text/ordered_pool.h"

namespace korvex {

// A piece estimated larger than this is not held: it is written straight to
// the output sink, in order, once every piece before it is written.
constexpr std::size_t STREAMED_BYTES = 4 * PIECE_BYTES;

class BatchSink;

class PiecePool : public PieceSink {
 public:
  // threads: the threads that format, the caller's included (at least 2).
  // batchBytes: the estimated text of a batch (smaller in tests, so that a
  // small document takes many batches).
  PiecePool(TextSink& out, Progress& progress, unsigned threads, std::size_t batchBytes = BATCH_BYTES);
  // Stops the workers; pieces not yet written are dropped.
  ~PiecePool() override;
  PiecePool(const PiecePool&) = delete;
  PiecePool& operator=(const PiecePool&) = delete;

  // Writes earlier batches when the pool is full. A failure of a piece (a
  // stop, or anything thrown) is rethrown here or in finish(), when the text
  // before it has been written, as if the pieces ran in order.
  void add(Piece piece, std::size_t estimate) override;
  // Writes every piece added; nothing after a failure already thrown.
  void finish();

 private:
  void submit();
  // Formats a batch and writes it in its turn.
  void writeBatch(std::vector<Piece>& pieces, OrderedPool::Turn& turn);
  // Formats a batch ahead of its turn into sink and progress, the text
  // expanded for an output that stores "\r\n"; what a piece threw.
  std::exception_ptr formatAhead(std::vector<Piece>& pieces, BatchSink& sink, RecordedProgress& progress,
                                 std::string_view& expanded);
  // Writes a batch formatted ahead of its turn, with its console text; its
  // text with "\r\n" line ends is expanded, for an output that stores them.
  void writeFormatted(BatchSink& sink, RecordedProgress& progress, std::string_view expanded);

  TextSink& out_;
  Progress& progress_;
  const std::size_t batchBytes_;
  std::vector<Piece> filling_;  // the batch being gathered
  std::size_t fillingBytes_ = 0;
  std::vector<std::unique_ptr<BatchSink>> sinks_;  // per thread of the pool, made when it first formats ahead
  bool failed_ = false;  // a failure was thrown to the caller: nothing more is written
  OrderedPool pool_;     // after sinks_: its threads stop before the sinks go
};

}  // namespace korvex
