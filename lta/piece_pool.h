// Formats the pieces of a document on a pool of threads and writes them in
// document order. Pieces are gathered into batches of about PIECE_BYTES; at
// most a fixed number of batches is formatted or waiting to be written at a
// time, so the text held in memory stays bounded. The console text of each
// batch is kept and replayed when its text is written, so the console shows
// the same, in the same order, as when the pieces run one after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lta/pieces.h"

namespace korvex {

// A piece estimated larger than this is not held: it is written straight to
// the output sink, in order, once every piece before it is written.
constexpr std::size_t STREAMED_BYTES = 4 * PIECE_BYTES;

class ScratchSink;

class PiecePool : public PieceSink {
 public:
  // threads: the threads that format, the caller's included (at least 2).
  // batchBytes: the estimated text of a batch (smaller in tests, so that a
  // small document takes many batches).
  PiecePool(TextSink& out, Progress& progress, unsigned threads, std::size_t batchBytes = PIECE_BYTES);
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
  void startWorker();
  bool wantsWorker();
  void writeOldest();
  void writeAll();
  void work();
  static void run(Batch& batch, ScratchSink& scratch);

  TextSink& out_;
  Progress& progress_;
  unsigned helpers_;  // worker threads at most: the caller formats too
  const std::size_t batchBytes_;
  std::vector<std::unique_ptr<Batch>> ring_;  // batch number n lives in ring_[n % size]
  std::vector<Piece> filling_;                 // the batch being gathered
  std::size_t fillingBytes_ = 0;
  std::unique_ptr<ScratchSink> scratch_;  // for the batches that the caller's thread formats

  std::mutex mutex_;
  std::condition_variable work_;  // a batch was submitted, or the pool stops
  std::condition_variable done_;  // a worker finished a batch
  std::uint64_t submitted_ = 0;   // batches handed to the pool
  std::uint64_t claimed_ = 0;     // batches taken up by a thread, in order
  std::uint64_t written_ = 0;     // batches written; only the caller's thread changes it
  std::uint64_t formatted_ = 0;   // batches formatted by the workers since the last one started,
  double formatSeconds_ = 0;      // in this time
  std::uint64_t writtenAtStart_ = 0;  // written_ when the last worker started
  double writeSeconds_ = 0;           // the caller's time handing batches to the sink since then
  bool stopping_ = false;
  bool failed_ = false;  // a failure (a piece's or the sink's) was thrown: nothing more is written
  std::vector<std::thread> workers_;
};

}  // namespace korvex
