// Memory that runs out while the .glb is planned or written ends the writer
// with std::bad_alloc (the memory stop), never std::terminate: a global
// operator new of this program's own fails every allocation from the Nth on,
// for every N until the planning or the writing gets through, and the plan is
// taken apart while allocations still fail, as an exception's unwinding takes
// it apart.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "gltf/container.h"
#include "gltf_files.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<std::int64_t> allocationsLeft{0};

void* allocate(std::size_t size) {
  if (armed.load() && allocationsLeft.fetch_sub(1) <= 0) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace korvex::test {
namespace {

class MemoryOutput : public GlbOutput {
 public:
  void write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  std::vector<std::uint8_t> bytes;
};

std::unique_ptr<GlbPlan> planOf(const Model& model, const Options& options, GlbMends& mends) {
  auto plan = std::make_unique<GlbPlan>();
  planGlb(model, options, *plan, mends);
  return plan;
}

TEST(GlbOutOfMemory, EveryFailedAllocationOfThePlanEndsItWithBadAlloc) {
  Options options;
  const Model model = modelOf(everyValueModel(), EVERY_VALUE_PROFILE, options);  // nothing to mend
  GlbMends whole;
  MemoryOutput expected;
  writeContainer(*planOf(model, options, whole), "test", 1, expected, whole);
  bool planned = false;
  std::int64_t failAt = 0;
  for (; !planned && failAt < 1000000; ++failAt) {
    GlbMends mends;
    auto plan = std::make_unique<GlbPlan>();
    allocationsLeft = failAt;
    armed = true;
    try {
      planGlb(model, options, *plan, mends);
      planned = true;
    } catch (const std::bad_alloc&) {
    }
    if (planned) {
      armed = false;
      MemoryOutput out;
      writeContainer(*plan, "test", 1, out, mends);
      EXPECT_EQ(out.bytes, expected.bytes);
    }
    plan.reset();
    armed = false;
  }
  EXPECT_TRUE(planned);
  EXPECT_GT(failAt, 100);
}

TEST(GlbOutOfMemory, EveryFailedAllocationOfTheContainerEndsItWithBadAlloc) {
  Options options;
  const Model model = modelOf(everyValueModel(), EVERY_VALUE_PROFILE, options);  // nothing to mend
  for (unsigned threads : {1u, 4u}) {
    GlbMends whole;
    MemoryOutput expected;
    writeContainer(*planOf(model, options, whole), "test", threads, expected, whole);
    bool written = false;
    std::int64_t failAt = 0;
    for (; !written && failAt < 1000000; ++failAt) {
      GlbMends mends;
      std::unique_ptr<GlbPlan> plan = planOf(model, options, mends);
      MemoryOutput out;
      allocationsLeft = failAt;
      armed = true;
      try {
        writeContainer(*plan, "test", threads, out, mends);
        written = true;
      } catch (const std::bad_alloc&) {
      }
      plan.reset();
      armed = false;
      if (written) {
        EXPECT_EQ(out.bytes, expected.bytes) << threads << " threads";
      }
    }
    EXPECT_TRUE(written) << threads << " threads";
    EXPECT_GT(failAt, 5) << threads << " threads";
  }
}

}  // namespace
}  // namespace korvex::test
