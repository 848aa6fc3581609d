// Formats the pieces of a document on a pool of threads and writes them in
// document order. Pieces are gathered into batches of about BATCH_BYTES; a
// thread takes a batch, formats it into a buffer of its own and, when every
// batch before it has been written, writes it to the output sink itself, from
// memory still in its cache. At most a fixed number of batches is waiting or
// being formatted at a time, so the memory stays bounded. The console text of
// a batch formatted ahead of its turn is kept and replayed with its text, so
// the console shows the same, in the same order, as when the pieces run one
// after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lta/pieces.h"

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
  struct Batch;

  void submit();
  // Formats batches on the caller's thread until every batch before number
  // `until` is written (or one failed), then rethrows a failure.
  void writeUpTo(std::uint64_t until);
  // Formats batch number n and writes it in its turn.
  void process(std::uint64_t n, BatchSink& sink);
  // Starts one more worker thread, unless the pool stops or has them all;
  // called with mutex_ held.
  void startWorkerLocked();
  void work();
  void rethrowFailure();

  TextSink& out_;
  Progress& progress_;
  unsigned helpers_;  // worker threads at most: the caller formats too
  const std::size_t batchBytes_;
  std::vector<std::unique_ptr<Batch>> ring_;  // batch number n lives in ring_[n % size]
  std::vector<Piece> filling_;                 // the batch being gathered
  std::size_t fillingBytes_ = 0;
  std::unique_ptr<BatchSink> callerSink_;  // for the batches that the caller's thread formats
  bool failed_ = false;  // a failure was thrown to the caller: nothing more is written

  std::mutex mutex_;
  std::condition_variable work_;  // a batch was submitted, or the pool stops
  std::condition_variable advanced_;  // a batch was written, or one failed, or the pool stops
  std::uint64_t submitted_ = 0;   // batches handed to the pool
  std::uint64_t claimed_ = 0;     // batches taken up by a thread, in order
  std::uint64_t written_ = 0;     // batches whose turn is over, in order
  std::uint64_t writtenAtStart_ = 0;  // written_ when the last worker started
  std::uint64_t starvedTurns_ = 0;    // turns since then that the next batch was not ready for
  std::exception_ptr failure_;        // what a batch threw; no batch after it is written
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace korvex
