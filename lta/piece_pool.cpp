#include "lta/piece_pool.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_ends.h"
#include "text/text_sink.h"

namespace korvex {

namespace {

// Batches in flight per formatting thread, and at most in all: enough for the
// threads never to wait for pieces, few enough to bound the memory.
constexpr unsigned BATCHES_PER_THREAD = 2;
constexpr unsigned MAX_BATCHES = 32;
// Pieces in a batch at most, whatever their estimates: pieces of console text
// alone estimate no bytes of the document, and a model of millions of tiny
// meshes would otherwise gather all of them, and their console text, into
// one batch.
constexpr std::size_t MAX_BATCH_PIECES = 4096;

}  // namespace

// The sink a thread formats a batch into ahead of its turn. The text stays in
// the sink's buffer, which the thread reuses batch after batch, so it is still
// in that thread's cache when the thread writes it; text past the buffer (a
// batch larger than estimated) is kept in order beside it.
class BatchSink : public TextSink {
 public:
  // The text drained so far; it comes before pending().
  const std::string& overflow() const { return overflow_; }
  // The whole text with every "\n" as "\r\n", for an output that stores
  // them so: expanded by the thread that formatted it, while the text is in
  // its cache and other threads write.
  std::string_view expanded() {
    const std::size_t need = 2 * (overflow_.size() + pending().size());
    if (expanded_.size() < need) expanded_.resize(need);
    std::size_t n = expandLineEnds(overflow_.data(), overflow_.size(), expanded_.data());
    n += expandLineEnds(pending().data(), pending().size(), expanded_.data() + n);
    return {expanded_.data(), n};
  }
  // Forgets the text, for the next batch.
  void clear() {
    dropPending();
    overflow_.clear();
    if (overflow_.capacity() > STREAMED_BYTES) std::string().swap(overflow_);
    if (expanded_.size() > 2 * STREAMED_BYTES) std::vector<char>().swap(expanded_);
  }

 protected:
  void drain(const char* data, std::size_t size) override { overflow_.append(data, size); }

 private:
  std::string overflow_;
  std::vector<char> expanded_;
};

struct PiecePool::Batch {
  std::vector<Piece> pieces;
  RecordedProgress progress;  // the console text of a batch formatted ahead of its turn
  bool ready = false;         // formatted, waiting for its turn (guarded by mutex_)
  std::condition_variable turn;  // the batch before it was written, or the pool stops
};

PieceSink::~PieceSink() = default;

PiecePool::PiecePool(TextSink& out, Progress& progress, unsigned threads, std::size_t batchBytes)
    : out_(out), progress_(progress), helpers_(threads > 1 ? threads - 1 : 1), batchBytes_(batchBytes) {
  std::size_t batches = std::clamp(BATCHES_PER_THREAD * std::max(threads, 1u), 2u, MAX_BATCHES);
  for (std::size_t i = 0; i < batches; ++i) ring_.push_back(std::make_unique<Batch>());
}

PiecePool::~PiecePool() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  work_.notify_all();
  advanced_.notify_all();
  for (auto& batch : ring_) batch->turn.notify_all();
  for (std::thread& t : workers) t.join();
}

void PiecePool::add(Piece piece, std::size_t estimate) {
  if (failed_) return;
  try {
    if (estimate > STREAMED_BYTES) {
      submit();
      writeUpTo(submitted_);
      piece(out_, progress_);
      return;
    }
    filling_.push_back(std::move(piece));
    fillingBytes_ += estimate;
    if (fillingBytes_ >= batchBytes_ || filling_.size() >= MAX_BATCH_PIECES) submit();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::finish() {
  if (failed_) return;
  try {
    if (submitted_ == 0) {
      // Nothing handed to the pool: the pieces go straight to the sink, so a
      // small document starts no thread at all.
      std::vector<Piece> pieces;
      pieces.swap(filling_);
      fillingBytes_ = 0;
      for (Piece& piece : pieces) piece(out_, progress_);
      return;
    }
    submit();
    writeUpTo(submitted_);
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::submit() {
  if (filling_.empty()) return;
  // The slot is free once the batch that used it is written.
  if (submitted_ + 1 > ring_.size()) writeUpTo(submitted_ + 1 - ring_.size());
  Batch& batch = *ring_[submitted_ % ring_.size()];
  batch.pieces.swap(filling_);
  filling_.clear();
  fillingBytes_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.ready = false;
    ++submitted_;
    if (workers_.empty()) startWorkerLocked();
  }
  work_.notify_one();
}

void PiecePool::writeUpTo(std::uint64_t until) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (written_ < until && !failure_) {
    if (claimed_ < submitted_) {
      // A batch no worker has taken: formatting it here is the quickest way on.
      const std::uint64_t n = claimed_++;
      lock.unlock();
      if (!callerSink_) callerSink_ = std::make_unique<BatchSink>();
      process(n, *callerSink_);
      lock.lock();
    } else {
      advanced_.wait(lock);
    }
  }
  lock.unlock();
  rethrowFailure();
}

void PiecePool::rethrowFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void PiecePool::process(std::uint64_t n, BatchSink& sink) {
  Batch& batch = *ring_[n % ring_.size()];
  bool myTurn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    myTurn = written_ == n && !failure_;
  }
  std::exception_ptr failure;
  if (myTurn) {
    // Every batch before this one is written: straight to the output.
    try {
      for (Piece& piece : batch.pieces) piece(out_, progress_);
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    // The text up to a failure is written too, as it would be one piece
    // after another; the batch that fails is the last one written.
    try {
      for (Piece& piece : batch.pieces) piece(sink, batch.progress);
    } catch (...) {
      failure = std::current_exception();
    }
    std::string_view expanded;
    if (out_.expandsLineEnds()) {
      try {
        expanded = sink.expanded();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    bool write;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      batch.ready = true;
      batch.turn.wait(lock, [&] { return written_ == n || failure_ || stopping_; });
      write = written_ == n && !failure_;
    }
    try {
      if (write) {
        batch.progress.replay(progress_);
        if (out_.expandsLineEnds()) {
          out_.appendExpandedBlock(expanded, sink.overflow().size() + sink.pending().size());
        } else {
          out_.appendBlock(sink.overflow());
          out_.appendBlock(sink.pending());
        }
      } else {
        SilentProgress dropped;
        batch.progress.replay(dropped);
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    sink.clear();
    if (!write) return;
  }
  batch.pieces.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure) failure_ = failure;
    ++written_;
    // A turn that the next batch is not ready for leaves the writing idle.
    // When that is so in most turns, one more thread would keep it busy; only
    // as many as that, one at a time and each after every thread has had its
    // turns (a thread more takes more CPU time: they share the caches).
    if (written_ < submitted_ && !ring_[written_ % ring_.size()]->ready) ++starvedTurns_;
    const std::uint64_t turns = written_ - writtenAtStart_;
    if (!failure_ && turns >= 2 * (workers_.size() + 1) && 2 * starvedTurns_ > turns) startWorkerLocked();
    if (failure_) {
      for (auto& b : ring_) b->turn.notify_all();
    } else if (written_ < submitted_) {
      ring_[written_ % ring_.size()]->turn.notify_one();
    }
    advanced_.notify_one();  // the caller, when it waits for the writing
  }
}

void PiecePool::startWorkerLocked() {
  if (stopping_ || workers_.size() >= helpers_) return;
  try {
    workers_.emplace_back([this] { work(); });
  } catch (...) {
    // No thread to be had (or no memory to list it): the ones running, or the
    // caller alone, do the work.
    helpers_ = static_cast<unsigned>(workers_.size());
    return;
  }
  writtenAtStart_ = written_;
  starvedTurns_ = 0;
}

void PiecePool::work() {
  // Nothing thrown leaves the thread. A helper that cannot have its buffer
  // leaves before it takes a batch: the others and the caller format them.
  std::unique_ptr<BatchSink> sink;
  try {
    sink = std::make_unique<BatchSink>();
  } catch (...) {
    return;
  }
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || failure_ || claimed_ < submitted_; });
      if (stopping_ || failure_) return;
      const std::uint64_t n = claimed_++;
      lock.unlock();
      process(n, *sink);
      lock.lock();
    }
  } catch (...) {
    // process keeps a batch's failure; what is left (waiting on a lock) ends
    // the document as that batch's failure would, so that no one waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    for (auto& b : ring_) b->turn.notify_all();
    advanced_.notify_all();
  }
}

}  // namespace korvex
