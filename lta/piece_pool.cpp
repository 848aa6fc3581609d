#include "lta/piece_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <system_error>

namespace korvex {

namespace {

// Batches in flight per formatting thread, and at most in all: enough for the
// workers never to wait for the writer, few enough to bound the memory.
constexpr unsigned BATCHES_PER_THREAD = 2;
constexpr unsigned MAX_BATCHES = 32;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The sink that a thread formats into: its buffer stays in that thread's
// cache, and its text is moved in one copy into the batch's own text, which
// another thread writes out.
class ScratchSink : public TextSink {
 public:
  // Where the text goes: the batch being formatted.
  void setTarget(std::string* target) { target_ = target; }

 protected:
  void drain(const char* data, std::size_t size) override { target_->append(data, size); }

 private:
  std::string* target_ = nullptr;
};

struct PiecePool::Batch {
  std::vector<Piece> pieces;
  std::string text;
  RecordedProgress progress;
  std::exception_ptr failure;  // what a piece threw; the pieces after it did not run
  bool done = false;           // formatted by a worker (guarded by mutex_)
};

PieceSink::~PieceSink() = default;

PiecePool::PiecePool(TextSink& out, Progress& progress, unsigned threads, std::size_t batchBytes)
    : out_(out), progress_(progress), helpers_(threads > 1 ? threads - 1 : 1), batchBytes_(batchBytes) {
  std::size_t batches = std::clamp(BATCHES_PER_THREAD * std::max(threads, 1u), 2u, MAX_BATCHES);
  for (std::size_t i = 0; i < batches; ++i) ring_.push_back(std::make_unique<Batch>());
}

PiecePool::~PiecePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PiecePool::add(Piece piece, std::size_t estimate) {
  if (failed_) return;
  try {
    if (estimate > STREAMED_BYTES) {
      submit();
      writeAll();
      piece(out_, progress_);
      return;
    }
    filling_.push_back(std::move(piece));
    fillingBytes_ += estimate;
    if (fillingBytes_ >= batchBytes_) submit();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::finish() {
  if (failed_) return;
  try {
    if (written_ == submitted_) {
      // Nothing in flight: the last pieces go straight to the sink, so a
      // small document starts no thread at all.
      std::vector<Piece> pieces;
      pieces.swap(filling_);
      fillingBytes_ = 0;
      for (Piece& piece : pieces) piece(out_, progress_);
      return;
    }
    submit();
    writeAll();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::submit() {
  if (filling_.empty()) return;
  if (submitted_ - written_ == ring_.size()) writeOldest();
  // The slot is free: written, and taken by no thread until it is submitted.
  Batch& batch = *ring_[submitted_ % ring_.size()];
  batch.pieces.swap(filling_);
  filling_.clear();
  fillingBytes_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++submitted_;
  }
  work_.notify_one();
  if (workers_.empty() && helpers_ > 0) startWorker();
}

void PiecePool::startWorker() {
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the ones running, or this one alone, do the work.
    helpers_ = static_cast<unsigned>(workers_.size());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The rates are measured anew with each worker: more workers make each
    // batch slower to format (they share the caches and the memory).
    formatted_ = 0;
    formatSeconds_ = 0;
  }
  writtenAtStart_ = written_;
  writeSeconds_ = 0;
}

bool PiecePool::wantsWorker() {
  if (workers_.size() >= helpers_) return false;
  if (workers_.size() < 2) return true;
  // Enough batches since the last worker started for the rates to hold.
  const std::uint64_t written = written_ - writtenAtStart_;
  if (written < ring_.size()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (formatted_ < workers_.size()) return false;
  // The workers that format as fast as this thread writes: a batch takes
  // formatSeconds_ / formatted_ to format and writeSeconds_ / written to write.
  const double needed = (formatSeconds_ / static_cast<double>(formatted_)) /
                        std::max(writeSeconds_ / static_cast<double>(written), 1e-9);
  return static_cast<double>(workers_.size()) < needed;
}

void PiecePool::writeOldest() {
  Batch& batch = *ring_[written_ % ring_.size()];
  bool waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting = claimed_ == written_ || !batch.done;
  }
  // A worker more only while the writing waits for the formatting, and only
  // as many as keep up with the writing: more would take more CPU time (they
  // compete for the caches) for no shorter run.
  if (waiting && wantsWorker()) startWorker();
  bool mine = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (claimed_ == written_) {
      // No worker has taken it: formatting it here is the quickest way on.
      ++claimed_;
      mine = true;
    } else {
      done_.wait(lock, [&] { return batch.done; });
      batch.done = false;
    }
  }
  if (mine) {
    if (!scratch_) scratch_ = std::make_unique<ScratchSink>();
    run(batch, *scratch_);
  }
  const auto start = std::chrono::steady_clock::now();
  batch.progress.replay(progress_);
  out_.append(batch.text);
  writeSeconds_ += secondsSince(start);
  batch.text.clear();
  if (batch.text.capacity() > STREAMED_BYTES) std::string().swap(batch.text);
  batch.pieces.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++written_;
  }
  if (batch.failure) {
    std::exception_ptr failure = batch.failure;
    batch.failure = nullptr;
    std::rethrow_exception(failure);
  }
}

void PiecePool::writeAll() {
  while (written_ < submitted_) writeOldest();
}

void PiecePool::work() {
  ScratchSink scratch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || claimed_ < submitted_; });
    if (stopping_) return;
    Batch& batch = *ring_[claimed_++ % ring_.size()];
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    run(batch, scratch);
    const double seconds = secondsSince(start);
    lock.lock();
    formatSeconds_ += seconds;
    ++formatted_;
    batch.done = true;
    done_.notify_one();
  }
}

void PiecePool::run(Batch& batch, ScratchSink& scratch) {
  scratch.setTarget(&batch.text);
  try {
    for (Piece& piece : batch.pieces) piece(scratch, batch.progress);
  } catch (...) {
    batch.failure = std::current_exception();
  }
  // The text up to a failure is written too, as it would be one piece after
  // another. A batch that fails is the last one written, so what a failed
  // flush leaves in the scratch buffer goes nowhere.
  try {
    scratch.flush();
  } catch (...) {
    if (!batch.failure) batch.failure = std::current_exception();
  }
}

}  // namespace korvex
