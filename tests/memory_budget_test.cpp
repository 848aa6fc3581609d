// How folder mode sizes its workers: whatever the room, the workers' expected
// peaks and what their threads and heaps reserve fit in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/memory_budget.h"

namespace korvex {
namespace {

constexpr std::uint64_t MB = std::uint64_t{1} << 20;

TEST(WorkerPlan, TheWorkersPeaksAndReservationsFitInTheRoom) {
  const std::uint64_t stack = 8 * MB + 4096, heap = 64 * MB;
  for (bool reservations : {false, true}) {
    for (std::uint64_t roomBytes : {0 * MB, 50 * MB, 190 * MB, 1000 * MB, 4096 * MB, 24000 * MB}) {
      for (std::uint64_t file : {std::uint64_t{2000}, 250'000 * std::uint64_t{1}, 20 * MB}) {
        for (unsigned threads : {1u, 2u}) {
          for (unsigned asked : {1u, 15u, 64u, 1024u}) {
            SCOPED_TRACE("room " + std::to_string(roomBytes / MB) + " MB" + (reservations ? " of address space" : "") +
                         ", file " + std::to_string(file) + ", " + std::to_string(threads) + " threads, -jobs " +
                         std::to_string(asked));
            const MemoryRoom room{true, roomBytes, reservations};
            const std::uint64_t peak = expectedPeak(file, threads == 2);
            const WorkerPlan plan = planWorkers(asked, peak, threads, room, stack, heap);
            ASSERT_TRUE(plan.admits);
            ASSERT_GE(plan.workers, 1u);
            ASSERT_LE(plan.workers, asked);
            if (plan.workers == 1) continue;  // one alone always runs
            std::uint64_t reserved = 0;
            if (reservations) {
              reserved = (std::uint64_t{plan.workers} * threads - 1) * stack;
              ASSERT_GE(plan.heaps, 1u);
              ASSERT_LE((plan.heaps - 1) * heap, roomBytes / 8);
              reserved += (plan.heaps - 1) * heap;
            } else {
              ASSERT_EQ(plan.heaps, 0u);  // the library's own choice, where heaps reserve no memory
            }
            EXPECT_EQ(plan.budget + reserved, roomBytes);
            EXPECT_LE(plan.workers * peak, plan.budget);
            // More room never means fewer workers.
            const WorkerPlan more = planWorkers(asked, peak, threads, MemoryRoom{true, 2 * roomBytes, reservations},
                                                stack, heap);
            EXPECT_GE(more.workers, plan.workers);
          }
        }
      }
    }
  }
}

TEST(WorkerPlan, UnknownRoomKeepsTheWorkersAskedFor) {
  const WorkerPlan plan = planWorkers(64, expectedPeak(1000, false), 1, MemoryRoom{}, 8 * MB, 64 * MB);
  EXPECT_EQ(plan.workers, 64u);
  EXPECT_FALSE(plan.admits);
  EXPECT_EQ(plan.heaps, 0u);
}

TEST(WorkerPlan, ExpectedPeakGrowsWithTheFileAndNeverWraps) {
  for (bool preview : {false, true}) {
    std::uint64_t last = 0;
    for (std::uint64_t file : {std::uint64_t{0}, 1 * MB, 1000 * MB, UINT64_MAX / 4, UINT64_MAX}) {
      const std::uint64_t peak = expectedPeak(file, preview);
      EXPECT_GE(peak, last) << file << (preview ? " with -preview" : "");
      EXPECT_GE(peak, expectedPeak(file, false));
      last = peak;
    }
  }
}

// A model whose peak exceeds the whole budget still runs once nothing else does.
TEST(MemoryBudget, AdmitsAJobThatRunsAlone) {
  WorkerPlan plan;
  plan.admits = true;
  plan.budget = 10 * MB;
  MemoryBudget budget(plan);
  budget.acquire(100 * MB);
  budget.release(100 * MB);
  budget.acquire(4 * MB);
  budget.acquire(6 * MB);  // fits beside the first
  budget.release(4 * MB);
  budget.release(6 * MB);
}

}  // namespace
}  // namespace korvex
