// The LTA parser on any text: the first byte picks the layout, the second
// the section switches (fuzzParseOptions); the rest is the document. Every
// model that parses must write a text that parses back into itself.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzzParseInput(data, size);
  return 0;
}
