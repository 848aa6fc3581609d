#include "app/auto_layout.h"

#include <exception>

#include "app/options.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/model.h"
#include "platform/console.h"

namespace korvex {

namespace {

std::uint16_t gameNamedBy(ByteReader& in) {
  try {
    return detectGame(in);
  } catch (const Stop&) {
    return GAME_ROE;
  }
}

std::vector<std::uint16_t> orderAfter(std::uint16_t first) {
  std::vector<std::uint16_t> order;
  for (std::uint16_t game : {first, GAME_ROE, GAME_TRON, GAME_CARMS}) {
    if (game != first || order.empty()) {
      order.push_back(game);
      order.push_back(static_cast<std::uint16_t>(game | VIEW_MODEL));
    }
  }
  return order;
}

LayoutTrial tryLayout(ByteReader& in, std::uint16_t profile) {
  LayoutTrial trial;
  trial.profile = profile;
  Options options;  // every section switch on, no dumps
  options.profile = profile;
  Console silent(Console::Mode::Silent);
  try {
    Model model;
    readLtbBytes(in, model, options, silent);
    trial.readWithoutStop = true;
    trial.endsAtLastByte = !in.endOfFile() && in.position() == in.size();
  } catch (const Stop& stop) {
    trial.message = stop.message();
    trial.status = stop.status();
  } catch (const std::exception&) {
    trial.message = std::string(INVALID_NUMBER_MESSAGE);
    trial.status = EXIT_INVALID_NUMBER;
  }
  return trial;
}

}  // namespace

LayoutChoice chooseLayout(const InputFile& file) {
  std::uint16_t first;
  {
    ByteReader in(file.file(), file.size());
    first = gameNamedBy(in);
  }
  LayoutChoice choice;
  int firstReadable = -1;
  for (std::uint16_t profile : orderAfter(first)) {
    ByteReader in(file.file(), file.size());
    LayoutTrial trial = tryLayout(in, profile);
    choice.trials.push_back(trial);
    if (trial.endsAtLastByte) {
      choice.found = true;
      choice.profile = profile;
      return choice;
    }
    if (trial.readWithoutStop && firstReadable < 0) firstReadable = static_cast<int>(choice.trials.size() - 1);
  }
  if (firstReadable >= 0) {
    choice.found = true;
    choice.profile = choice.trials[static_cast<std::size_t>(firstReadable)].profile;
  }
  return choice;
}

std::string layoutOptionWords(std::uint16_t profile) {
  std::string words = (profile & GAME_TRON) != 0 ? "-tron" : (profile & GAME_CARMS) != 0 ? "-carms" : "-roe";
  if ((profile & VIEW_MODEL) != 0) words += " -view";
  return words;
}

std::string layoutName(std::uint16_t profile) {
  std::string name = (profile & GAME_TRON) != 0    ? "Tron 2.0 "
                     : (profile & GAME_CARMS) != 0 ? "Combat Arms "
                                                   : "Rubies of Eventide ";
  name += (profile & VIEW_MODEL) != 0 ? "view model" : "model";
  return name;
}

}  // namespace korvex
