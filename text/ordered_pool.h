// Runs numbered jobs on a pool of threads, the caller's included, and has
// their outputs written to one destination in job order. A job formats its
// output on whichever thread takes it, ahead of its turn (every job before
// it written), then either waits for its turn and writes, or hands its write
// over to a thread that waits (the caller's, mostly), which runs it in its
// turn while the job's thread goes on to the next job; a job that finds its
// turn already come may write straight to the destination. Jobs are taken
// in order; at most a fixed number of them (and of their weights) is
// submitted and not yet written, so the memory stays bounded: a submission
// past that waits until there is room. The first failure in job order is
// rethrown on the caller's thread once every job before it is written; no
// job after it writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace korvex {

// How the pool uses its threads.
enum class PoolStyle {
  // Threads start one at a time, as the writing needs them, and the caller
  // runs jobs when it would wait: for jobs alike, where a thread more costs
  // cache.
  adaptive,
  // Every thread starts with the first jobs, and the caller hands jobs over
  // and runs the writes handed over: for jobs of very different lengths, the
  // longest often first, where the caller busy with one would leave the
  // others without jobs.
  fixed,
  // For a stream of jobs alike whose writes must never wait: the caller
  // hands jobs over and runs the writes handed over (one write after another,
  // no thread woken between them), and threads start a few at first, then
  // one at a time as the writing waits for them.
  streamed,
};

class OrderedPool {
 public:
  class Turn;
  // A job; what it throws is its failure, taken in job order.
  using Job = std::function<void(Turn& turn)>;

  // threads: the threads that run jobs, the caller's included. windowWeight:
  // a job is let in while the weights of the jobs submitted and not yet
  // written are below it, so they pass it by one job's weight at most.
  OrderedPool(unsigned threads, PoolStyle style, std::uint64_t windowWeight = UINT64_MAX);
  // Stops the threads; jobs not yet written are dropped.
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // The next job. When the window is full, first runs the writes handed
  // over whose turn it is and waits for earlier jobs (or, adaptive, runs
  // them) until there is room; rethrows a failure of a job before it.
  void submit(Job job, std::uint64_t weight = 0);
  // Returns once every job submitted is written; rethrows the first failure.
  void finish();
  // Jobs submitted so far.
  std::uint64_t submitted() const { return submitted_; }

  // For tests: called before each worker thread starts; what it throws
  // stands for a thread refused (std::thread's std::system_error).
  static inline void (*beforeThreadStart)() = nullptr;

 private:
  struct Slot;

  // Waits for jobs (or runs them on the caller's thread) until room() holds
  // or a job failed, then rethrows a failure.
  template <class Room>
  void helpUntil(Room room);
  void run(std::uint64_t n, unsigned thread);
  // Runs the write handed over by the job whose turn it is, if there is
  // one (false if not); called with lock held.
  bool writeHandedOver(std::unique_lock<std::mutex>& lock);
  // Job n's turn is over: the turn passes on, and one more thread starts if
  // the writing keeps waiting; called with mutex_ held.
  void passTurnLocked(std::uint64_t n, std::exception_ptr failure);
  // The job whose turn it is handed its write over: wakes the threads that
  // wait (the caller, and jobs waiting for their turn) to run it.
  void wakeWritersLocked();
  void startWorkerLocked();
  void work(unsigned thread);
  void rethrowFailure();

  unsigned helpers_;  // worker threads at most: the caller runs jobs too
  const PoolStyle style_;
  const std::uint64_t windowWeight_;
  std::vector<std::unique_ptr<Slot>> ring_;  // job number n lives in ring_[n % size]

  std::mutex mutex_;
  std::condition_variable work_;      // a job was submitted, or the pool stops
  std::condition_variable advanced_;  // a job was written, or one failed, or the pool stops
  std::uint64_t submitted_ = 0;       // jobs handed to the pool
  std::uint64_t claimed_ = 0;         // jobs taken up by a thread, in order
  std::uint64_t written_ = 0;         // jobs whose turn is over, in order
  std::uint64_t weight_ = 0;          // of the jobs submitted and not yet written
  std::uint64_t writtenAtStart_ = 0;  // written_ when the last worker started
  std::uint64_t starvedTurns_ = 0;    // turns since then that the next job was not ready for
  std::exception_ptr failure_;        // what a job threw; no job after it is written
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A job's place in the order, as the job sees it.
class OrderedPool::Turn {
 public:
  // The thread running the job: 0 for the caller's, 1 up to threads - 1 for
  // the others, so that a job can keep state per thread.
  unsigned thread() const { return thread_; }
  // Whether every job before this one is written and none failed: the job
  // may write straight to the destination, and it stays so.
  bool current();
  // Waits until current(); false when a job before failed or the pool stops:
  // the job's output is dropped.
  bool await();
  // Instead of current() and await(): write runs in the job's turn on a
  // thread that waits, the caller's in submit() or finish() or one in
  // await(); what it throws is the job's failure. It is dropped when a job
  // before failed.
  void handOver(std::function<void()> write) { write_ = std::move(write); }

 private:
  friend class OrderedPool;
  Turn(OrderedPool& pool, std::uint64_t job, unsigned thread) : pool_(pool), job_(job), thread_(thread) {}

  OrderedPool& pool_;
  std::uint64_t job_;
  unsigned thread_;
  bool held_ = false;  // the turn came: the job writes
  std::function<void()> write_;  // handed over
};

}  // namespace korvex
