#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#include <initializer_list>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace korvex {

#if defined(__GLIBC__) && defined(__linux__)
namespace {

// Whether the process may take bytes of address space and data: once the
// heap grows in large steps, each growth asks for the whole step, and under a
// limit below it (ulimit -v, -d) no allocation would succeed at all.
bool mayTake(rlim_t bytes) {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (getrlimit(resource, &limit) != 0) return false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes) return false;
  }
  return true;
}

}  // namespace
#endif

void useOneHeapWithLargePages() {
#if defined(__GLIBC__) && defined(__linux__)
  // One heap for every thread, arrays of up to 32 MiB taken from it too, and
  // 256 MiB more address space each time it grows (only what is touched takes
  // memory): the first growth covers the whole model of most files.
  constexpr std::size_t PAD = std::size_t{256} << 20;
  constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
  // A limited process keeps the library's own way, which fits any limit the
  // model fits in.
  if (!mayTake(rlim_t{16} * PAD)) return;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(PAD));
  // Grow the heap now, and ask for large pages on it: a model's memory then
  // comes in 2 MiB pages, a five-hundredth of the page faults. A system
  // without them ignores the advice.
  void* probe = std::malloc(std::size_t{1} << 20);
  if (probe == nullptr) return;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(probe) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Only when the block came from the heap's new end (not from a mapping of
  // its own, when the heap cannot grow).
  if (end > start && end - start <= PAD + (std::size_t{4} << 20)) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  std::free(probe);
#endif
}

}  // namespace korvex
