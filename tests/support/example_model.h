// The bundled example model (examples/example.ltb), as the builder makes it.
#pragma once

#include "support/ltb_builder.h"

namespace korvex::test {

TModel exampleModel();

// Profile the example is laid out for (detected from its version number).
constexpr std::uint16_t EXAMPLE_PROFILE = P_ROE;

}  // namespace korvex::test
