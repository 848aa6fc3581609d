// Writes the bundled example model: make_example examples/example.ltb
#include <cstdio>

#include "support/example_model.h"
#include "support/ltb_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_example OUTPUT.ltb\n", stderr);
    return 1;
  }
  // The whole model is built in memory before the output is opened, so a failure in building
  // leaves an existing file untouched.
  std::vector<std::uint8_t> bytes =
      korvex::test::buildLtb(korvex::test::exampleModel(), korvex::test::EXAMPLE_PROFILE);
  std::FILE* f = std::fopen(argv[1], "wb");
  // fclose flushes what stdio still buffers, so a write error may only show there.
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fputs("make_example: cannot write the file\n", stderr);
    return 1;
  }
  return 0;
}
