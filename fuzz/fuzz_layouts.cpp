#include "fuzz/fuzz_layouts.h"

#include <exception>

#include "app/convert.h"
#include "app/options.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/model.h"
#include "platform/console.h"

namespace korvex {

std::uint16_t fuzzLayout(std::uint8_t first) {
  static const std::uint16_t layouts[6] = {GAME_ROE,  GAME_ROE | VIEW_MODEL,  GAME_TRON,
                                           GAME_TRON | VIEW_MODEL, GAME_CARMS, GAME_CARMS | VIEW_MODEL};
  return layouts[first % 6];
}

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Options options;
  options.profile = fuzzLayout(data[0]);
  MemorySink sink(std::size_t{64} << 20);
  Console console(Console::Mode::Silent);
  try {
    return convertBytes(data + 1, size - 1, options, sink, console);
  } catch (const OutputLimitReached&) {
    return 0;  // a legitimately huge document, cut off by the harness
  }
}

int fuzzFileInput(const std::string& path, std::uint16_t profile, std::size_t textLimit) {
  Options options;
  options.profile = profile;
  options.debug = true;
  Console console(Console::Mode::Silent);
  MemorySink sink(textLimit);
  // The stops end as they do in a run: the reader's and the writer's Stops
  // with their status, any other failure as "Invaild number found!".
  try {
    Model model;
    if (readLtbFile(path, model, options, console)) return EXIT_USAGE;
    printSummary(model, options, console);
    writeLtaDocument(sink, model, options, console);
    return EXIT_OK;
  } catch (const OutputLimitReached&) {
    return EXIT_OK;  // the document was cut off by the harness, not by the model
  } catch (const Stop& stop) {
    printStop(console, stop.message(), stop.hint());
    return stop.status();
  } catch (const std::exception&) {
    return EXIT_INVALID_NUMBER;
  }
}

}  // namespace korvex
