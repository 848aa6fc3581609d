// -auto: read the file silently under each layout and pick the one that fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class InputFile;

struct LayoutTrial {
  std::uint16_t profile = 0;
  bool readWithoutStop = false;
  bool endsAtLastByte = false;
  std::string message;  // the stop's message, when there was one
  int status = 0;
};

struct LayoutChoice {
  bool found = false;
  std::uint16_t profile = 0;
  std::vector<LayoutTrial> trials;  // in the order tried
};

// Reads every section of the file under each layout (no console text, no
// dumps) in the order tried: the game the header names first, then the others
// in the order roe, tron, carms, each without and with view. Chooses the first
// that ends exactly at the last byte, else the first that reads without a stop.
LayoutChoice chooseLayout(const InputFile& file);

// "-roe", "-tron -view", ...: the option words that select a layout.
std::string layoutOptionWords(std::uint16_t profile);
// "Rubies of Eventide model", "Combat Arms view model", ...
std::string layoutName(std::uint16_t profile);

}  // namespace korvex
