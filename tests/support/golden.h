// The reviewed outputs in tests/golden: reading one, and comparing an output
// with one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_korvex.h"

namespace korvex::test {

// The bytes of tests/golden/NAME; std::runtime_error when there is no such file.
inline std::string golden(const std::string& name) {
  const std::string path = std::string(KORVEX_SOURCE_DIR) + "/tests/golden/" + name;
  if (!fileExists(path)) throw std::runtime_error("no golden file " + path);
  return readFile(path);
}

// Where got first differs from want: the byte, its line, and that line on
// both sides (at most 200 bytes each), without printing either text whole.
inline std::string describeDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const auto line = std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  auto lineAt = [at](const std::string& text) {
    std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    std::size_t end = std::min(text.find('\n', at), text.size());
    return ::testing::PrintToString(text.substr(start, std::min<std::size_t>(end - start, 200)));
  };
  return "at byte " + std::to_string(at) + " (line " + std::to_string(line) + ") of " + std::to_string(got.size()) +
         " (the other has " + std::to_string(want.size()) + ")\n  got:    " + lineAt(got) + "\n  wanted: " +
         lineAt(want);
}

// Success when got is want byte for byte; else where they first differ.
inline ::testing::AssertionResult sameText(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the texts differ " << describeDifference(got, want);
}

// Success when got is tests/golden/NAME byte for byte. Otherwise got is
// written to NAME.actual in the test's working folder (to review, and to copy
// over the golden once it is right), and the failure names the first byte
// that differs and its line on both sides.
inline ::testing::AssertionResult matchesGolden(const std::string& got, const std::string& name) {
  const std::string want = golden(name);
  if (got == want) return ::testing::AssertionSuccess();
  writeFile(name + ".actual", std::vector<std::uint8_t>(got.begin(), got.end()));
  return ::testing::AssertionFailure() << "differs from tests/golden/" << name << " " << describeDifference(got, want)
                                       << "\nall of it is in " << name << ".actual in the test's folder";
}

}  // namespace korvex::test
