// The bundled example model (examples/example.ltb), as the builder makes it.
#pragma once

#include "support/ltb_builder.h"

namespace korvex::test {

TModel exampleModel();

// The example laid out for any profile: the version number names the game and
// every animation has the node tracks that the profile reads.
std::vector<std::uint8_t> exampleFileFor(std::uint16_t profile);

// Profile the example is laid out for (detected from its version number).
constexpr std::uint16_t EXAMPLE_PROFILE = P_ROE;

}  // namespace korvex::test
