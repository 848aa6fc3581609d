#include "text/ordered_pool.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {

// Jobs in flight per thread, and at most in all: enough for the threads
// never to wait for jobs, few enough to bound the memory. Jobs of a fixed
// pool differ much in length, and the caller writes their outputs: more of
// them in flight keep its threads busy while it writes.
constexpr unsigned JOBS_PER_THREAD = 2;
constexpr unsigned MAX_JOBS = 32;
constexpr unsigned FIXED_JOBS = 64;
// The threads a streamed pool starts with, beside the caller: on the 15-core
// VM measured, 4 leave the write stream waiting half as long again as 5 to 7,
// and 10 do no better than 6 (more threads only share the caches).
constexpr unsigned STREAMED_START = 6;

}  // namespace

struct OrderedPool::Slot {
  Job job;
  std::uint64_t weight = 0;
  bool ready = false;            // formatted, waiting for its turn (guarded by mutex_)
  std::function<void()> write;   // handed over, run in its turn (guarded by mutex_)
  std::condition_variable turn;  // the job before it was written, or one failed, or the pool stops
};

OrderedPool::OrderedPool(unsigned threads, PoolStyle style, std::uint64_t windowWeight)
    : helpers_(threads > 1 ? threads - 1 : 0), style_(style), windowWeight_(windowWeight) {
  const std::size_t slots =
      style != PoolStyle::adaptive ? FIXED_JOBS : std::clamp(JOBS_PER_THREAD * std::max(threads, 1u), 2u, MAX_JOBS);
  for (std::size_t i = 0; i < slots; ++i) ring_.push_back(std::make_unique<Slot>());
}

OrderedPool::~OrderedPool() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  work_.notify_all();
  advanced_.notify_all();
  for (auto& slot : ring_) slot->turn.notify_all();
  for (std::thread& t : workers) t.join();
}

void OrderedPool::submit(Job job, std::uint64_t weight) {
  // A slot is free once the job that used it is written.
  helpUntil([&] { return submitted_ - written_ < ring_.size() && weight_ < windowWeight_; });
  Slot& slot = *ring_[submitted_ % ring_.size()];
  slot.job = std::move(job);
  slot.weight = weight;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.ready = false;
    weight_ += weight;
    ++submitted_;
    if (style_ == PoolStyle::streamed && workers_.empty()) {
      for (unsigned i = 0; i < STREAMED_START; ++i) startWorkerLocked();
    } else if (workers_.empty() || style_ == PoolStyle::fixed) {
      startWorkerLocked();
    }
  }
  work_.notify_one();
}

void OrderedPool::finish() {
  helpUntil([&] { return written_ == submitted_; });
}

template <class Room>
void OrderedPool::helpUntil(Room room) {
  std::unique_lock<std::mutex> lock(mutex_);
  // One write at a time, room checked after each: a job submitted as soon
  // as there is room keeps the threads busy.
  while (!room() && !failure_) {
    if (writeHandedOver(lock)) continue;
    if (claimed_ < submitted_ && (style_ == PoolStyle::adaptive || workers_.empty())) {
      // A job no worker has taken: running it here is the quickest way on.
      const std::uint64_t n = claimed_++;
      lock.unlock();
      run(n, 0);
      lock.lock();
    } else {
      advanced_.wait(lock);
    }
  }
  lock.unlock();
  rethrowFailure();
}

void OrderedPool::rethrowFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void OrderedPool::run(std::uint64_t n, unsigned thread) {
  Job job = std::move(ring_[n % ring_.size()]->job);
  Turn turn(*this, n, thread);
  std::exception_ptr failure;
  try {
    job(turn);
  } catch (...) {
    failure = std::current_exception();
  }
  job = nullptr;  // what it holds goes before the slot is free
  if (!turn.held_) {
    // A job that failed ahead of its turn fails in its turn, so that a
    // failure of a job before it comes first.
    if (failure) turn.write_ = [failure] { std::rethrow_exception(failure); };
    if (!turn.write_) turn.write_ = [] {};
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (turn.held_) {
    passTurnLocked(n, failure);
  } else if (!failure_ && !stopping_) {
    Slot& slot = *ring_[n % ring_.size()];
    slot.write = std::move(turn.write_);
    slot.ready = true;
    if (written_ == n) wakeWritersLocked();
  }
}

bool OrderedPool::writeHandedOver(std::unique_lock<std::mutex>& lock) {
  if (failure_ || stopping_ || written_ == submitted_) return false;
  const std::uint64_t n = written_;
  Slot& slot = *ring_[n % ring_.size()];
  if (!slot.write) return false;
  std::function<void()> write = std::move(slot.write);
  slot.write = nullptr;
  lock.unlock();
  std::exception_ptr failure;
  try {
    write();
  } catch (...) {
    failure = std::current_exception();
  }
  write = nullptr;
  lock.lock();
  passTurnLocked(n, failure);
  return true;
}

void OrderedPool::passTurnLocked(std::uint64_t n, std::exception_ptr failure) {
  if (failure) failure_ = failure;
  weight_ -= ring_[n % ring_.size()]->weight;
  ++written_;
  // A turn that the next job is not ready for leaves the writing idle. When
  // that is so in most turns, one more thread would keep it busy; only as
  // many as that, one at a time and each after every thread has had its
  // turns (a thread more takes more CPU time: they share the caches).
  if (written_ < submitted_ && !ring_[written_ % ring_.size()]->ready) ++starvedTurns_;
  const std::uint64_t turns = written_ - writtenAtStart_;
  if (!failure_ && style_ != PoolStyle::fixed && turns >= 2 * (workers_.size() + 1) && 2 * starvedTurns_ > turns)
    startWorkerLocked();
  if (failure_) {
    for (auto& slot : ring_) slot->turn.notify_all();
  } else if (written_ < submitted_ && ring_[written_ % ring_.size()]->write) {
    wakeWritersLocked();
  } else if (written_ < submitted_) {
    ring_[written_ % ring_.size()]->turn.notify_one();
  }
  advanced_.notify_one();  // the caller, when it waits for the writing
}

void OrderedPool::wakeWritersLocked() {
  for (auto& slot : ring_) slot->turn.notify_all();
  advanced_.notify_one();
}

void OrderedPool::startWorkerLocked() {
  if (stopping_ || workers_.size() >= helpers_) return;
  try {
    if (beforeThreadStart != nullptr) beforeThreadStart();
    const unsigned thread = static_cast<unsigned>(workers_.size() + 1);
    workers_.emplace_back([this, thread] { work(thread); });
  } catch (...) {
    // No thread to be had (or no memory to list it): the ones running, or the
    // caller alone, run the jobs.
    helpers_ = static_cast<unsigned>(workers_.size());
    return;
  }
  writtenAtStart_ = written_;
  starvedTurns_ = 0;
}

void OrderedPool::work(unsigned thread) {
  // Nothing thrown leaves the thread.
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || failure_ || claimed_ < submitted_; });
      if (stopping_ || failure_) return;
      const std::uint64_t n = claimed_++;
      lock.unlock();
      run(n, thread);
      lock.lock();
    }
  } catch (...) {
    // run keeps a job's failure; what is left (waiting on a lock) ends the
    // run as that job's failure would, so that no one waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    for (auto& slot : ring_) slot->turn.notify_all();
    advanced_.notify_all();
  }
}

bool OrderedPool::Turn::current() {
  if (held_) return true;
  std::lock_guard<std::mutex> lock(pool_.mutex_);
  held_ = pool_.written_ == job_ && !pool_.failure_;
  return held_;
}

bool OrderedPool::Turn::await() {
  if (held_) return true;
  Slot& slot = *pool_.ring_[job_ % pool_.ring_.size()];
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  slot.ready = true;
  // A write handed over before this job's turn is run here while it waits,
  // so that no write waits for the caller while the caller waits for a job.
  while (pool_.written_ != job_ && !pool_.failure_ && !pool_.stopping_) {
    if (!pool_.writeHandedOver(lock)) slot.turn.wait(lock);
  }
  held_ = pool_.written_ == job_ && !pool_.failure_;
  return held_;
}

}  // namespace korvex
