#include "ltb/decode_queue.h"

#include <algorithm>

namespace korvex {

namespace {

// Copied bytes waiting to be decoded, at most (but for one stretch): the
// copies stay a small part of the memory however large the file.
constexpr std::size_t MAX_WAITING_BYTES = std::size_t{4} << 20;
// One thread decodes beside the reader. A second reads a model little sooner
// for much more CPU time: the huge bench model is read in 108 ms with one
// (161 ms of CPU), in 93 ms with two (236 ms of CPU).
constexpr unsigned MAX_HELPERS = 1;

}  // namespace

DecodeQueue::DecodeQueue(unsigned threads) : helpers_(std::min(threads > 1 ? threads - 1 : 0, MAX_HELPERS)) {}

DecodeQueue::~DecodeQueue() {
  try {
    finish();
  } catch (...) {
    // The reader stops already; what failed here stays unread.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void DecodeQueue::add(Stretch bytes, Decode decode, Job deliver) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (waitingBytes_ > MAX_WAITING_BYTES) {
    if (!decodeNext(lock)) done_.wait(lock);
  }
  waitingBytes_ += bytes.size;
  Entry& entry = entries_.emplace_back();
  entry.bytes = std::move(bytes);
  entry.decode = std::move(decode);
  entry.deliver = std::move(deliver);
  if (workers_.size() < helpers_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (...) {
      // No thread to be had: the ones running, or the reader, decode.
      helpers_ = static_cast<unsigned>(workers_.size());
    }
  }
  lock.unlock();
  work_.notify_one();
}

bool DecodeQueue::decodeNext(std::unique_lock<std::mutex>& lock) {
  if (claimed_ >= entries_.size()) return false;
  Entry& entry = entries_[claimed_++];
  lock.unlock();
  std::exception_ptr failure;
  try {
    entry.decode(entry.bytes.data.get(), entry.bytes.size);
  } catch (...) {
    failure = std::current_exception();
  }
  entry.decode = nullptr;
  lock.lock();
  entry.failure = failure;
  ++decoded_;
  waitingBytes_ -= entry.bytes.size;
  entry.bytes = Stretch();  // the copy is done with
  done_.notify_all();
  return true;
}

void DecodeQueue::work() {
  // Nothing thrown leaves the thread: decodeNext keeps a decode's failure
  // with its job, and finishes the job's bookkeeping before anything else
  // can throw, so no job is left half taken when waiting fails.
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || claimed_ < entries_.size(); });
      if (stopping_) return;
      decodeNext(lock);
    }
  } catch (...) {
  }
}

void DecodeQueue::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (decodeNext(lock)) {
    }
    done_.wait(lock, [&] { return decoded_ == entries_.size(); });
  }
  // Every job is decoded: no other thread touches an entry now.
  std::exception_ptr failure;
  for (Entry& entry : entries_) {
    if (entry.failure) {
      if (!failure) failure = entry.failure;
      continue;
    }
    entry.deliver();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    claimed_ = 0;
    decoded_ = 0;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace korvex
