// The ordered pool: jobs write in job order on any number of threads, the
// first failure in job order is the one rethrown with nothing after it
// written, and the jobs in flight never pass the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/ordered_pool.h"

namespace korvex {
namespace {

// Work of a length that varies with n, so that jobs end out of order.
unsigned churn(std::uint64_t n) {
  unsigned x = static_cast<unsigned>(n);
  for (unsigned i = 0; i < (n * 7919) % 20000; ++i) x = x * 1103515245u + 12345u;
  return x;
}

struct Failure {
  std::uint64_t job;
};

// A run of jobs 0 to count-1; a job listed in failAhead throws before its
// turn, one in failInTurn writes and then throws.
struct PoolRun {
  std::vector<std::uint64_t> written;
  std::uint64_t thrownBy = UINT64_MAX;
  std::uint64_t mostInFlight = 0;     // jobs started and not yet written
  std::uint64_t mostWeight = 0;       // their weights
  bool threadsInRange = true;
};

// How the jobs write: each after await(), each through handOver(), or some
// one way and some the other.
enum class Writes { awaited, handedOver, mixed };
constexpr Writes WRITES[] = {Writes::awaited, Writes::handedOver, Writes::mixed};

PoolRun runJobs(unsigned threads, PoolStyle style, Writes writes, std::uint64_t count, std::uint64_t windowWeight,
            const std::vector<std::uint64_t>& failAhead, const std::vector<std::uint64_t>& failInTurn) {
  PoolRun run;
  std::mutex lock;
  std::uint64_t inFlight = 0, weight = 0;
  auto weightOf = [](std::uint64_t n) { return n % 5; };
  auto listed = [](const std::vector<std::uint64_t>& v, std::uint64_t n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  try {
    OrderedPool pool(threads, style, windowWeight);
    for (std::uint64_t n = 0; n < count; ++n) {
      pool.submit(
          [&, n](OrderedPool::Turn& turn) {
            {
              std::lock_guard<std::mutex> l(lock);
              run.mostInFlight = std::max(run.mostInFlight, ++inFlight);
              weight += weightOf(n);
              run.mostWeight = std::max(run.mostWeight, weight);
              if (turn.thread() >= std::max(threads, 1u)) run.threadsInRange = false;
            }
            volatile unsigned sink = churn(n);
            (void)sink;
            if (listed(failAhead, n)) throw Failure{n};
            auto write = [&, n] {
              std::lock_guard<std::mutex> l(lock);
              run.written.push_back(n);
              --inFlight;
              weight -= weightOf(n);
              if (listed(failInTurn, n)) throw Failure{n};
            };
            if (writes == Writes::handedOver || (writes == Writes::mixed && n % 3 == 0)) {
              turn.handOver(write);
            } else if (turn.await()) {
              write();
            }
          },
          weightOf(n));
    }
    pool.finish();
  } catch (const Failure& f) {
    run.thrownBy = f.job;
  }
  return run;
}

constexpr PoolStyle STYLES[] = {PoolStyle::adaptive, PoolStyle::fixed, PoolStyle::streamed};

// check(style, writes, threads) under every style and way of writing, for
// each number of threads.
template <class Check>
void forEverySetup(std::initializer_list<unsigned> threadCounts, Check check) {
  for (PoolStyle style : STYLES) {
    for (Writes writes : WRITES) {
      for (unsigned threads : threadCounts) {
        SCOPED_TRACE("style " + std::to_string(static_cast<int>(style)) + ", writes " +
                     std::to_string(static_cast<int>(writes)) + ", " + std::to_string(threads) + " threads");
        check(style, writes, threads);
      }
    }
  }
}

std::vector<std::uint64_t> upTo(std::uint64_t end) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t n = 0; n < end; ++n) v.push_back(n);
  return v;
}

TEST(OrderedPool, JobsWriteInOrderOnAnyThreads) {
  forEverySetup({1u, 2u, 4u, 16u}, [](PoolStyle style, Writes writes, unsigned threads) {
    for (std::uint64_t count : {0u, 1u, 3u, 500u}) {
      const PoolRun run = runJobs(threads, style, writes, count, UINT64_MAX, {}, {});
      EXPECT_EQ(run.written, upTo(count)) << count << " jobs";
      EXPECT_EQ(run.thrownBy, UINT64_MAX);
      EXPECT_TRUE(run.threadsInRange);
    }
  });
}

// Whichever job fails first on the clock, the first in job order is thrown,
// after every job before it wrote and before any job after it does.
TEST(OrderedPool, TheFirstFailureInJobOrderIsThrown) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> failAhead, failInTurn;
    std::uint64_t thrownBy;
    std::uint64_t written;  // jobs 0 to written-1
  };
  const Case cases[] = {
      {"one job ahead", {40}, {}, 40, 40},
      {"a later job ahead too", {40, 41, 300}, {}, 40, 40},
      {"the first job", {0}, {}, 0, 0},
      {"in its turn, after writing", {}, {40}, 40, 41},
      {"in its turn before a later one ahead", {60}, {40}, 40, 41},
      {"ahead before a later one in its turn", {40}, {60}, 40, 40},
  };
  forEverySetup({1u, 2u, 4u, 16u}, [&](PoolStyle style, Writes writes, unsigned threads) {
    for (const Case& c : cases) {
      const PoolRun run = runJobs(threads, style, writes, 400, UINT64_MAX, c.failAhead, c.failInTurn);
      EXPECT_EQ(run.thrownBy, c.thrownBy) << c.name;
      EXPECT_EQ(run.written, upTo(c.written)) << c.name;
    }
  });
}

// The jobs started and not yet written stay within the window, in number and
// in weight (passing it by one job at most).
TEST(OrderedPool, JobsInFlightStayWithinTheWindow) {
  forEverySetup({2u, 4u, 16u}, [](PoolStyle style, Writes writes, unsigned threads) {
    for (std::uint64_t windowWeight : {std::uint64_t{1}, std::uint64_t{8}, UINT64_MAX}) {
      const PoolRun run = runJobs(threads, style, writes, 400, windowWeight, {}, {});
      EXPECT_EQ(run.written, upTo(400));
      EXPECT_LE(run.mostInFlight, style != PoolStyle::adaptive ? 64u : std::min(2u * threads, 32u));
      if (windowWeight != UINT64_MAX) {
        EXPECT_LE(run.mostWeight, windowWeight - 1 + 4);  // 4: the heaviest job
      }
    }
  });
}

// A pool dropped before its jobs are written stops without waiting for them;
// what was written is still in order.
TEST(OrderedPool, APoolDroppedUnfinishedStops) {
  std::mutex lock;
  std::vector<std::uint64_t> written;
  {
    OrderedPool pool(4, PoolStyle::fixed);
    for (std::uint64_t n = 0; n < 6; ++n) {
      pool.submit([&, n](OrderedPool::Turn& turn) {
        volatile unsigned sink = churn(n);
        (void)sink;
        if (!turn.await()) return;
        std::lock_guard<std::mutex> l(lock);
        written.push_back(n);
      });
    }
  }
  EXPECT_EQ(written, upTo(written.size()));
}

}  // namespace
}  // namespace korvex
