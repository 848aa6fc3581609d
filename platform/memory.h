// How the C library's allocator takes memory from the system, and how much
// the process may still take.
#pragma once

#include <cstdint>

namespace korvex {

// For a run that converts one model (on one thread or several): one heap for
// every thread, grown in large steps and backed by large pages where the system
// has them, so that the model's memory takes a few hundred page faults
// instead of tens of thousands (their cost is most of the reading's, and
// grows when threads fault at once). Called before any thread starts. Folder
// mode keeps a heap per thread: its threads each allocate a model of their own.
// Nothing changes for a process whose address space or data is limited to
// less than 4 GiB.
void useOneHeapWithLargePages();

// The memory the process may still take, as the system tells it.
struct MemoryRoom {
  bool known = false;  // false: the system tells nothing (no limit, no figure of available memory)
  std::uint64_t bytes = 0;
  // bytes is what an address-space or data limit leaves: a thread's stack and
  // a heap's reservation then take from it whole, touched or not.
  bool reservationsCount = false;
};

// What the smaller of the address-space and data limits (ulimit -v, -d)
// leaves beside what the process holds of each, when either is set; else the
// memory the system has available (MemAvailable on Linux, the available
// physical memory on Windows).
MemoryRoom memoryRoom();

// Address space that a thread started now reserves for its stack.
std::uint64_t threadStackBytes();

// Address space that each C library heap after the first reserves, whether
// used or not (the GNU C library's per-thread heaps; 0 elsewhere).
std::uint64_t heapReserveBytes();

// Lets the threads of the process share at most count heaps (the GNU C
// library; nothing elsewhere). Called before the threads start.
void limitHeaps(unsigned count);

}  // namespace korvex
