#include "app/memory_budget.h"

#include <algorithm>

#include "preview/preview.h"

namespace korvex {

namespace {

constexpr std::uint64_t BASE_PEAK_BYTES = std::uint64_t{64} << 20;
// The picture's buffers: the image, the PNG rows and their compressed copy
// (about three images), the depth of a view and the compressor's state.
constexpr std::uint64_t PICTURE_PEAK_BYTES =
    std::uint64_t{4} * PREVIEW_WIDTH * PREVIEW_HEIGHT * 3 + (std::uint64_t{1} << 20);

}  // namespace

std::uint64_t expectedPeak(std::uint64_t fileBytes, bool preview) {
  return BASE_PEAK_BYTES + 4 * std::min(fileBytes, UINT64_MAX / 8) + (preview ? PICTURE_PEAK_BYTES : 0);
}

WorkerPlan planWorkers(unsigned asked, std::uint64_t smallestPeak, unsigned threadsPerWorker,
                       const MemoryRoom& room, std::uint64_t stackBytes, std::uint64_t heapBytes) {
  WorkerPlan plan;
  plan.workers = std::max(asked, 1u);
  if (!room.known) return plan;
  plan.admits = true;
  const std::uint64_t perThread = room.reservationsCount ? stackBytes : 0;
  const std::uint64_t threads = std::max(threadsPerWorker, 1u);
  // The first heap reserves nothing; each further one heapBytes, an eighth
  // of the room at most.
  const std::uint64_t moreHeaps = room.reservationsCount && heapBytes > 0 ? room.bytes / 8 / heapBytes : 0;
  // The calling thread's stack is held already: room does not hold it.
  const std::uint64_t forWorkers = room.bytes - moreHeaps * heapBytes + perThread;
  const std::uint64_t fits = forWorkers / std::max<std::uint64_t>(smallestPeak + threads * perThread, 1);
  plan.workers = static_cast<unsigned>(std::clamp<std::uint64_t>(fits, 1, plan.workers));
  std::uint64_t reserved = plan.workers * threads * perThread - perThread;
  if (room.reservationsCount && heapBytes > 0 && plan.workers > 1) {
    plan.heaps = static_cast<unsigned>(std::min<std::uint64_t>(1 + moreHeaps, plan.workers * threads));
    reserved += (plan.heaps - 1) * heapBytes;
  }
  plan.budget = room.bytes > reserved ? room.bytes - reserved : 0;
  return plan;
}

void MemoryBudget::acquire(std::uint64_t peak) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (admits_) released_.wait(lock, [&] { return running_ == 0 || (used_ <= budget_ && peak <= budget_ - used_); });
  used_ += peak;
  ++running_;
}

void MemoryBudget::release(std::uint64_t peak) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= peak;
    --running_;
  }
  released_.notify_all();
}

}  // namespace korvex
