// How many conversions of a folder run at once: as many as the expected
// peaks of their models fit in the memory the process may use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/memory.h"

namespace korvex {

// What converting a model of fileBytes is expected to take at most: 64 MiB
// and four times the file, and with -preview the picture's buffers.
std::uint64_t expectedPeak(std::uint64_t fileBytes, bool preview);

struct WorkerPlan {
  unsigned workers = 1;  // threads that convert, the calling one included
  unsigned heaps = 0;    // C library heaps to allow at most; 0: as the library chooses
  bool admits = false;   // the jobs share budget (false: the system told nothing)
  std::uint64_t budget = 0;  // bytes that the expected peaks of the running jobs share
};

// asked: the workers wanted (-jobs N, or one per core, at most one per job);
// smallestPeak: the least expected peak of a job; threadsPerWorker: threads
// that one conversion runs on (2 when -preview draws beside the writing).
// When room counts reservations (an address-space limit), every thread's
// stack and every heap's reservation is taken off it first, and the heaps
// are capped so that their reservations take at most an eighth of it.
WorkerPlan planWorkers(unsigned asked, std::uint64_t smallestPeak, unsigned threadsPerWorker,
                       const MemoryRoom& room, std::uint64_t stackBytes, std::uint64_t heapBytes);

// Jobs admitted against a shared budget: a job waits until its expected
// peak fits beside those of the running jobs; a job that would run alone is
// always admitted, so every job runs.
class MemoryBudget {
 public:
  explicit MemoryBudget(const WorkerPlan& plan) : admits_(plan.admits), budget_(plan.budget) {}

  void acquire(std::uint64_t peak);
  void release(std::uint64_t peak);

 private:
  const bool admits_;
  const std::uint64_t budget_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t used_ = 0;
  unsigned running_ = 0;
};

}  // namespace korvex
