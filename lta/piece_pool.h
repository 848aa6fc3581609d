// Formats the pieces of a document on a pool of threads and writes them in
// document order. Pieces are gathered into batches of about BATCH_BYTES, each
// a job of an OrderedPool: a thread takes a batch and formats it into buffers
// of its own, which it hands to the thread that writes (the caller's); that
// thread writes batch after batch from those buffers without waiting for any
// other thread to wake, and a batch whose turn has come when a thread takes it
// is formatted straight into the output sink. The buffers are reused batch
// after batch, and the text in flight is bounded, so the memory stays
// bounded. The console text of a batch formatted ahead of its turn is kept and
// replayed with its text, so the console shows the same, in the same order,
// as when the pieces run one after another.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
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
  // Formats a batch: straight to the output when its turn has come, else
  // ahead, its write handed over to run in its turn.
  void writeBatch(std::vector<Piece>& pieces, OrderedPool::Turn& turn);
  // Formats a batch ahead of its turn into sink and progress, the text
  // expanded for an output that stores "\r\n"; what a piece threw.
  std::exception_ptr formatAhead(std::vector<Piece>& pieces, BatchSink& sink, RecordedProgress& progress,
                                 std::string_view& expanded);
  // Writes a batch formatted ahead of its turn, with its console text; its
  // text with "\r\n" line ends is expanded, for an output that stores them.
  void writeFormatted(BatchSink& sink, RecordedProgress& progress, std::string_view expanded);

  struct Formatted;
  // A batch's buffers, free or made; back to the free ones when the last
  // holder lets go.
  std::shared_ptr<Formatted> takeFormatted();

  TextSink& out_;
  Progress& progress_;
  const std::size_t batchBytes_;
  std::vector<Piece> filling_;  // the batch being gathered
  std::size_t fillingBytes_ = 0;
  std::mutex freeMutex_;
  std::vector<std::unique_ptr<Formatted>> all_;  // every batch's buffers made, reused batch after batch
  std::vector<Formatted*> free_;                 // those not holding a batch (guarded by freeMutex_)
  bool failed_ = false;  // a failure was thrown to the caller: nothing more is written
  OrderedPool pool_;     // after the buffers: its threads and held writes go before them
};

}  // namespace korvex
