/*
 * Turns LTB bytes held in memory into a Model with a silent console; a Stop raised on the way
 * becomes an empty optional, other exceptions pass through.
 */
#include "support/read_ltb.h"

#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/stop.h"
#include "platform/console.h"

namespace korvex::test {

std::optional<Model> readLtb(const std::vector<std::uint8_t>& bytes, const Options& options) {
  Model model;
  Console silent(Console::Mode::Silent);
  ByteReader in(bytes.data(), bytes.size());
  try {
    readLtbBytes(in, model, options, RunContext(), silent);
  } catch (const Stop&) {
    return std::nullopt;
  }
  return model;
}

}  // namespace korvex::test
