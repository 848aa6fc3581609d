// Writes the bundled example model, or with "house" the builder's house (two
// boxes and a roof over the example's skeleton, the picture of the Blender
// add-on's docs): make_example OUTPUT.ltb [house]
#include <cstdio>
#include <cstring>

#include "support/example_model.h"
#include "support/ltb_builder.h"

int main(int argc, char** argv) {
  const bool house = argc == 3 && std::strcmp(argv[2], "house") == 0;
  if (argc != 2 && !house) {
    std::fputs("usage: make_example OUTPUT.ltb [house]\n", stderr);
    return 1;
  }
  std::vector<std::uint8_t> bytes =
      house ? korvex::test::buildLtb(korvex::test::houseModel(), korvex::test::P_ROE)
            : korvex::test::buildLtb(korvex::test::exampleModel(), korvex::test::EXAMPLE_PROFILE);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fputs("make_example: cannot write the file\n", stderr);
    return 1;
  }
  return 0;
}
