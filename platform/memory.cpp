#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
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

namespace {

#ifndef _WIN32
// The value of the line of a /proc file that starts with label, in bytes
// (the files give kB); 0 when there is none.
std::uint64_t procValue(const char* file, const char* label) {
  std::FILE* f = std::fopen(file, "r");
  if (f == nullptr) return 0;
  char line[256];
  std::uint64_t value = 0;
  const std::size_t length = std::strlen(label);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, label, length) == 0) {
      value = std::strtoull(line + length, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

// The soft limit of resource, or 0 when there is none.
std::uint64_t softLimit(int resource) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}
#endif

}  // namespace

MemoryRoom memoryRoom() {
  MemoryRoom room;
#ifdef _WIN32
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    room.known = true;
    room.bytes = status.ullAvailPhys;
  }
#else
  // Each limit counts its own part of what the process holds: the whole
  // address space, or the writable private memory.
  const struct {
    int resource;
    const char* held;
  } limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
  for (const auto& l : limits) {
    const std::uint64_t limit = softLimit(l.resource);
    if (limit == 0) continue;
    const std::uint64_t held = procValue("/proc/self/status", l.held);
    const std::uint64_t left = limit > held ? limit - held : 0;
    room.bytes = room.known ? std::min(room.bytes, left) : left;
    room.known = true;
    room.reservationsCount = true;
  }
  if (room.known) return room;
  const std::uint64_t available = procValue("/proc/meminfo", "MemAvailable:");
  if (available > 0) {
    room.known = true;
    room.bytes = available;
  }
#endif
  return room;
}

std::uint64_t threadStackBytes() {
#ifdef _WIN32
  return std::uint64_t{1} << 20;  // the reservation of a thread that names no size
#else
  std::uint64_t stack = 0;
#if defined(__GLIBC__)
  // The size new threads get: the stack limit (ulimit -s), unless changed.
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) == 0) stack = size;
    pthread_attr_destroy(&attr);
  }
#endif
  if (stack == 0) stack = softLimit(RLIMIT_STACK);
  if (stack == 0) stack = std::uint64_t{8} << 20;
  const long page = sysconf(_SC_PAGESIZE);
  return stack + static_cast<std::uint64_t>(page > 0 ? page : 4096);  // and its guard page
#endif
}

std::uint64_t heapReserveBytes() {
#if defined(__GLIBC__) && defined(__linux__)
  // Twice the largest mmap threshold: 64 MiB with 64-bit pointers.
  return std::uint64_t{2} * 4 * 1024 * 1024 * sizeof(long);
#else
  return 0;
#endif
}

void limitHeaps(unsigned count) {
#if defined(__GLIBC__) && defined(__linux__)
  mallopt(M_ARENA_MAX, static_cast<int>(std::max(count, 1u)));
#else
  (void)count;
#endif
}

}  // namespace korvex
