// How the C library's allocator takes memory from the system.
#pragma once

namespace korvex {

// Makes the heaps grow in large steps. A model is read on several threads,
// each allocating from a heap of its own, and every small growth of a heap
// changes the process's memory map, which stalls the other threads touching
// their new memory. Pages taken this way and not used cost nothing.
void growHeapsInLargeSteps();

}  // namespace korvex
