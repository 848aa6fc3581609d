#include "fuzz/fuzz_layouts.h"

#include "app/convert.h"
#include "app/options.h"
#include "lta/text_sink.h"
#include "model/model.h"
#include "platform/console.h"

namespace korvex {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint16_t layouts[6] = {GAME_ROE,  GAME_ROE | VIEW_MODEL,  GAME_TRON,
                                           GAME_TRON | VIEW_MODEL, GAME_CARMS, GAME_CARMS | VIEW_MODEL};
  if (size == 0) return 0;
  Options options;
  options.profile = layouts[data[0] % 6];
  MemorySink sink(std::size_t{64} << 20);
  Console console(Console::Mode::Silent);
  try {
    return convertBytes(data + 1, size - 1, options, sink, console);
  } catch (const OutputLimitReached&) {
    return 0;  // a legitimately huge document, cut off by the harness
  }
}

}  // namespace korvex
