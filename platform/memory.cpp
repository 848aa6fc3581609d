#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvex {

void growHeapsInLargeSteps() {
#if defined(__GLIBC__)
  // 32 MiB a step: a large model's reading grows each heap once or twice.
  mallopt(M_TOP_PAD, 32 << 20);
#endif
}

}  // namespace korvex
