// The layouts of the games whose files korvex reads, one row each: the game
// detection, option parsing, -auto, -info, the report, the fuzz entries, the
// test builder and the bench all take them from LAYOUTS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// Profile bits (Options::profile): one game bit, plus VIEW_MODEL.
constexpr std::uint16_t GAME_ROE = 1;
constexpr std::uint16_t GAME_TRON = 2;
constexpr std::uint16_t GAME_CARMS = 4;
constexpr std::uint16_t VIEW_MODEL = 8;
constexpr std::uint16_t GAME_BITS = GAME_ROE | GAME_TRON | GAME_CARMS;

struct Layout {
  std::uint16_t game;           // its GAME_* bit
  std::string_view option;      // the option word that selects it, as -auto, -info and the report name it
  std::string_view alias;       // another word that selects it, or empty
  std::string_view name;        // the game's name as the console prints it, with its trailing blank
  std::uint16_t headerVersion;  // the header version (offset 20) that selects it without a game option
  bool anyOtherVersion;         // also selected by every version that no row names
  std::string_view help;        // what the help says of option (one line)
  std::string_view aliasHelp;   // what the help says of alias, or empty
};

// In -auto's trial order (which puts the layout the header names first).
constexpr std::array<Layout, 3> LAYOUTS = {{
    {GAME_ROE, "-roe", "", "Rubies of Eventide ", 24, true, "Rubies of Eventide", ""},
    {GAME_TRON, "-tron", "-satk", "Tron 2.0 ", 23, false, "Tron 2.0", "Sudden Attack (read as Tron 2.0)"},
    {GAME_CARMS, "-carms", "", "Combat Arms ", 25, false, "Combat Arms (shapes are written without texture coordinates)",
     ""},
}};

// Each row its own game bit and words (each with its help), one row taking
// the versions no row names, no header version named twice.
constexpr bool layoutsAreDistinct() {
  int otherVersions = 0;
  for (std::size_t i = 0; i < LAYOUTS.size(); ++i) {
    const Layout& a = LAYOUTS[i];
    if (a.game == 0 || (a.game & GAME_BITS) != a.game || (a.game & (a.game - 1)) != 0) return false;
    if (a.option.empty() || a.help.empty() || a.alias.empty() != a.aliasHelp.empty()) return false;
    if (a.anyOtherVersion) ++otherVersions;
    for (std::size_t j = i + 1; j < LAYOUTS.size(); ++j) {
      const Layout& b = LAYOUTS[j];
      if (a.game == b.game || a.headerVersion == b.headerVersion || a.option == b.option) return false;
      if (!a.alias.empty() && (a.alias == b.option || a.alias == b.alias)) return false;
      if (!b.alias.empty() && b.alias == a.option) return false;
    }
  }
  return otherVersions == 1;
}
static_assert(layoutsAreDistinct(), "two layouts share a game bit, a word or a header version");

// The row of the game bit in profile; nullptr when it has none.
constexpr const Layout* layoutOf(std::uint16_t profile) {
  for (const Layout& l : LAYOUTS) {
    if ((profile & l.game) != 0) return &l;
  }
  return nullptr;
}

// The row an option word selects; nullptr for any other word.
constexpr const Layout* layoutSelectedBy(std::string_view word) {
  for (const Layout& l : LAYOUTS) {
    if (word == l.option || (!l.alias.empty() && word == l.alias)) return &l;
  }
  return nullptr;
}

// The row of every header version that no row names.
constexpr const Layout& layoutOfOtherVersions() {
  for (const Layout& l : LAYOUTS) {
    if (l.anyOtherVersion) return l;
  }
  return LAYOUTS.front();
}

// The row a header version selects.
constexpr const Layout& layoutOfVersion(std::uint16_t version) {
  for (const Layout& l : LAYOUTS) {
    if (l.headerVersion == version) return l;
  }
  return layoutOfOtherVersions();
}

// The name of the game of profile with its trailing blank ("Tron 2.0 "), as
// the console and -auto print it; empty when no game bit is set.
constexpr std::string_view gameName(std::uint16_t profile) {
  const Layout* l = layoutOf(profile);
  return l != nullptr ? l->name : std::string_view();
}

// "-roe", "-tron -view", ...: the option words that select the layout of
// profile (which has a game bit).
inline std::string layoutOptionWords(std::uint16_t profile) {
  const Layout* l = layoutOf(profile);
  std::string words(l != nullptr ? l->option : LAYOUTS.front().option);
  if ((profile & VIEW_MODEL) != 0) words += " -view";
  return words;
}

// "Rubies of Eventide model", "Combat Arms view model", ...
inline std::string layoutName(std::uint16_t profile) {
  std::string name(gameName(profile));
  name += (profile & VIEW_MODEL) != 0 ? "view model" : "model";
  return name;
}

}  // namespace korvex
