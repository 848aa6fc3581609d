// Whole conversion in memory: the LTA document, -auto's trials and the .glb.
// The first input byte picks one of the six layouts (three games, with and
// without view); the rest is the LTB file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzzOneInput(data, size);
  return 0;
}
