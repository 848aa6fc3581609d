// Decoding that the reader hands to other threads. A stretch of the file whose
// bytes are all there, and whose counts the reader has already checked, is
// copied out and decoded on a thread while the reader goes on; what it decodes
// is moved into the model on the reader's thread, in the order handed in,
// when the reading ends. The console text, the dumps and every stop stay with
// the reader, so the model is the same as when each stretch is decoded in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvex {

// Stretches smaller than this are decoded in turn: handing them over costs more.
constexpr std::size_t MIN_DEFERRED_BYTES = std::size_t{32} << 10;
// Larger ones too: their copy would add to the memory as much as they hold.
constexpr std::size_t MAX_DEFERRED_BYTES = std::size_t{8} << 20;

// Whether a stretch of this many bytes is worth handing over.
constexpr bool deferrable(std::uint64_t bytes) { return bytes >= MIN_DEFERRED_BYTES && bytes <= MAX_DEFERRED_BYTES; }

class DecodeQueue {
 public:
  using Job = std::function<void()>;
  using Decode = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

  // Bytes copied out of the file for a job, freed once decoded.
  struct Stretch {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    // Room for size bytes, not cleared: the reader fills them.
    explicit Stretch(std::size_t n = 0) : data(n > 0 ? new std::uint8_t[n] : nullptr), size(n) {}
  };

  // threads: the threads that decode, the reader's included; 1 hands nothing over.
  explicit DecodeQueue(unsigned threads);
  // Waits for the jobs and delivers what they decoded (a failure is dropped:
  // the reader is already stopping).
  ~DecodeQueue();
  DecodeQueue(const DecodeQueue&) = delete;
  DecodeQueue& operator=(const DecodeQueue&) = delete;

  bool threaded() const { return helpers_ > 0; }
  // decode runs on some thread, over the bytes; deliver runs in finish(), on
  // the caller's thread, after every decode. While too many bytes wait, the
  // caller decodes a waiting job itself.
  void add(Stretch bytes, Decode decode, Job deliver);
  // Decodes what is left, delivers every job in order and rethrows the first
  // failure of a decode.
  void finish();

 private:
  struct Entry {
    Stretch bytes;
    Decode decode;
    Job deliver;
    std::exception_ptr failure;
  };

  // Takes the next job no thread has taken and decodes it; false when none.
  bool decodeNext(std::unique_lock<std::mutex>& lock);
  void work();

  unsigned helpers_;  // worker threads at most
  std::deque<Entry> entries_;  // in the order handed in; a deque keeps them in place
  std::size_t claimed_ = 0;    // entries taken up by a thread, in order
  std::size_t decoded_ = 0;    // entries whose decode has ended
  std::size_t waitingBytes_ = 0;  // bytes of the jobs not yet decoded
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_;  // a job was added, or the queue stops
  std::condition_variable done_;  // a job was decoded
  std::vector<std::thread> workers_;
};

}  // namespace korvex
