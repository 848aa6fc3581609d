/*
 * Turns numbers into console text, forwards text to the console, and records calls for later
 * replay.
 */
#include "lta/progress.h"

#include "platform/console.h"
#include "text/number_format.h"

namespace korvex {

Progress::~Progress() = default;

void Progress::u32(std::uint32_t v) {
  char digits[NUMBER_BUFFER];
  text(std::string_view(digits, static_cast<std::size_t>(formatU32(v, digits) - digits)));
}

void ConsoleProgress::text(std::string_view s) { console_.text(s); }

void ConsoleProgress::flush() { console_.flush(); }

void RecordedProgress::text(std::string_view s) {
  // Only the length is kept: a view into text_ would dangle once the string grows.
  steps_.push_back({Step::Text, 0, 0, s.size()});
  text_.append(s);
}

// Text "ab", a flush, then text "c" store lengths 2, 0 and 1; at moves 0, 2, 3, so each text step
// finds its own bytes.
void RecordedProgress::replay(Progress& to) {
  std::size_t at = 0;
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::Text:
        to.text(std::string_view(text_).substr(at, step.length));
        at += step.length;
        break;
      case Step::Flush:
        to.flush();
        break;
      case Step::Mark:
        to.mark();
        break;
      case Step::Show:
        to.show(step.k, step.n);
        break;
      case Step::ShowBone:
        to.showBone(step.k, step.n);
        break;
    }
  }
  steps_.clear();
  text_.clear();
}

}  // namespace korvex
