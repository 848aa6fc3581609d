#include "app/options.h"

#include "model/model.h"
#include "platform/console.h"

namespace korvex {

namespace {

// Applies one argument; returns false when it names no option.
bool applyOption(const std::string& a, Options& o) {
  if (a == "-roe") {
    o.profile = GAME_ROE;
  } else if (a == "-tron" || a == "-satk") {
    o.profile = GAME_TRON;
  } else if (a == "-carms") {
    o.profile = GAME_CARMS;
  } else if (a == "-view") {
    o.profile |= VIEW_MODEL;
  } else if (a == "-all") {
    o.withLods = o.withAnims = o.withSockets = true;
  } else if (a == "-no_lods") {
    o.withLods = false;
  } else if (a == "-no_bones") {
    o.withBones = o.withAnims = o.withSockets = false;
  } else if (a == "-no_anims") {
    o.withAnims = false;
  } else if (a == "-no_sockets") {
    o.withSockets = false;
  } else if (a == "-no_child") {
    o.withChildModels = false;
  } else if (a == "-no_wsets") {
    o.withWeightSets = false;
  } else if (a == "-none") {
    o.withLods = o.withAnims = o.withSockets = o.withChildModels = o.withWeightSets = false;
  } else if (a == "-debug") {
    o.debug = true;
  } else if (a == "-auto") {
    o.autoLayout = true;
  } else {
    return false;
  }
  return true;
}

// The number after -jobs: a whole decimal number from 1 to 1024.
bool parseJobs(const std::string& s, unsigned& jobs) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 1024) return false;
  jobs = v;
  return true;
}

}  // namespace

void parseOptions(const std::vector<std::string>& args, Options& options, Console& console) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-jobs" && i + 1 < args.size() && parseJobs(args[i + 1], options.jobs)) {
      ++i;
      continue;
    }
    if (!applyOption(a, options)) {
      console.text("Unknown Argument: ");
      console.text(a);
      console.text(", Ignoring\n");
    }
  }
}

}  // namespace korvex
