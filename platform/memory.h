// How the C library's allocator takes memory from the system.
#pragma once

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

}  // namespace korvex
