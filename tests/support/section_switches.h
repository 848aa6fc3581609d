// The section switches of the command line and the layouts, as tables that
// tests run a model through: every switch under every layout.
#pragma once

#include <cstdint>

#include "model/options.h"
#include "support/ltb_builder.h"

namespace korvex::test {

// One section switch (or none, or all) and what it does to the options.
struct Switches {
  const char* name;
  void (*apply)(Options&);
};
inline constexpr Switches SWITCHES[] = {
    {"everything", [](Options&) {}},
    {"-no_lods", [](Options& o) { o.withLods = false; }},
    {"-no_anims", [](Options& o) { o.withAnims = false; }},
    {"-no_sockets", [](Options& o) { o.withSockets = false; }},
    {"-no_child", [](Options& o) { o.withChildModels = false; }},
    {"-no_wsets", [](Options& o) { o.withWeightSets = false; }},
    {"-no_bones", [](Options& o) { o.withBones = false; }},
    {"-none",
     [](Options& o) { o.withLods = o.withAnims = o.withSockets = o.withChildModels = o.withWeightSets = false; }},
};

// Every layout, without and with -view.
inline constexpr std::uint16_t LAYOUTS[] = {P_ROE, P_ROE | P_VIEW, P_TRON, P_TRON | P_VIEW, P_CARMS, P_CARMS | P_VIEW};

}  // namespace korvex::test
