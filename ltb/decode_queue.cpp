#include "ltb/decode_queue.h"

#include <algorithm>

namespace korvex {

namespace {

// Copied bytes waiting to be decoded, at most (but for one stretch): the
// copies stay a small part of the memory however large the file.
constexpr std::size_t MAX_WAITING_BYTES = 2 * MAX_DEFERRED_BYTES;
// Decoding keeps pace with the reader's copying on a few threads; more would
// only contend for the memory they fill.
constexpr unsigned MAX_HELPERS = 4;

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

void DecodeQueue::add(std::size_t bytes, Job decode, Job deliver) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (waitingBytes_ > MAX_WAITING_BYTES) {
    if (!decodeNext(lock)) done_.wait(lock);
  }
  Entry& entry = entries_.emplace_back();
  entry.decode = std::move(decode);
  entry.deliver = std::move(deliver);
  entry.bytes = bytes;
  waitingBytes_ += bytes;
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
    entry.decode();
  } catch (...) {
    failure = std::current_exception();
  }
  entry.decode = nullptr;  // frees the copied bytes
  lock.lock();
  entry.failure = failure;
  ++decoded_;
  waitingBytes_ -= entry.bytes;
  done_.notify_all();
  return true;
}

void DecodeQueue::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || claimed_ < entries_.size(); });
    if (stopping_) return;
    decodeNext(lock);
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
