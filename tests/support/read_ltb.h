// The tests' one way to read an LTB file's bytes with korvex's own reader.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/model.h"
#include "model/options.h"

namespace korvex::test {

// The model the reader makes of bytes under options, or none when the
// reading stops.
std::optional<Model> readLtb(const std::vector<std::uint8_t>& bytes, const Options& options);

}  // namespace korvex::test
