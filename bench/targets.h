// Every target that `make bench` prints, in one table, and whether a miss
// fails the run. A checked target is met on these machines with room to
// spare, so a miss is a regression of korvex: the bench target fails. A
// reported target is printed as a figure and never fails the run, for the
// reason in its row: it is known to miss, or it moves with the machine (other
// work on a shared VM, Wine) more than with korvex, so that a miss says
// little about korvex. docs/performance.md lists them and why.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>

namespace korvex::bench {

enum class TargetId {
  CopyRatio,       // korvex (default jobs) / copy, worst row
  CpuRatio,        // CPU of the default jobs / CPU of -jobs 1, worst row
  PeakGrowth,      // peak MB of the default jobs - peak MB of -jobs 1, worst row
  CopyAgainstDd,   // copy against dd, summed over a model's rows, in per cent off
  GlbRunWall,      // a -glb run's wall time / the LTA run's, worst model
  GlbRunPeak,      // a -glb run's peak MB - (3 x LTB + 20 MB), worst model
  WindowsUser,     // korvex.exe's user time / the Linux build's, large model summed
  HostileMemory,   // a hostile file's peak MB / (64 MB + 4 x LTB), LTA and .glb runs
  HostileTime,     // a hostile file's wall time / its case's limit, LTA and .glb runs
  PreviewLarge,    // wall time with -preview / without, the large model
  PreviewSmallFolder,  // wall time with -preview / without, the folder of small models
  PreviewFolder,   // wall time with -preview / without, the folder of mid-size models
  GlbWriter,       // the .glb writer's time / the LTA writer's, in one process
  ParseTime,       // the LTA parser's time / the LTA writer's (default jobs), in one process
  ParsePeak,       // the LTA parser's peak / (64 MB + the document's size), in a process of its own
  FolderCopy,      // a folder conversion's wall time / a parallel copy of its outputs
};

enum class OnMiss { Fail, Report };

struct Target {
  TargetId id;
  const char* what;  // as the bench's output names it
  double limit;      // the figure is met when at most this
  const char* unit;  // printed after the figures
  OnMiss onMiss;
  const char* why;   // for a reported target: why a miss does not fail the run
};

inline constexpr Target TARGETS[] = {
    {TargetId::CopyRatio, "korvex/copy, default jobs, worst row", 2.5, " x", OnMiss::Report,
     "wall time of short runs on a shared VM"},
    {TargetId::CpuRatio, "CPU default jobs / -jobs 1, worst row", 1.3, " x", OnMiss::Report,
     "a thread beside another takes more CPU on this VM; one row moves by a third"},
    {TargetId::PeakGrowth, "peak MB default jobs - -jobs 1, worst row", 64, " MB", OnMiss::Fail, ""},
    {TargetId::CopyAgainstDd, "copy against dd, summed rows, worst model", 10, " %", OnMiss::Report,
     "a check of the machine, not of korvex"},
    {TargetId::GlbRunWall, ".glb / LTA wall, worst model", 1.0, " x", OnMiss::Report,
     "whole runs of the huge model move by 2 x from one run to the next"},
    {TargetId::GlbRunPeak, ".glb peak - (3 x LTB + 20 MB), worst model", 0, " MB", OnMiss::Fail, ""},
    {TargetId::WindowsUser, "Windows user / Linux user, large, summed", 1.3, " x", OnMiss::Report,
     "Wine's thread synchronisation; user time told from system time at timer ticks"},
    {TargetId::HostileMemory, "hostile file peak / (64 MB + 4 x LTB)", 1.0, " x", OnMiss::Fail, ""},
    {TargetId::HostileTime, "hostile file time / its limit", 1.0, " x", OnMiss::Fail, ""},
    {TargetId::PreviewLarge, "-preview / without, the large model", 1.1, " x", OnMiss::Report,
     "wall time of short runs on a shared VM: medians of 7 to 9 pairs gave 0.91 to 1.15 x"},
    {TargetId::PreviewSmallFolder, "-preview / without, the folder of small models", 1.2, " x", OnMiss::Report,
     "known to miss: writing each picture file takes about 1.5 x by itself, the drawing adds to it"},
    {TargetId::PreviewFolder, "-preview / without, the folder of mid-size models", 1.2, " x", OnMiss::Report,
     "known to miss: the drawing of each picture"},
    {TargetId::GlbWriter, ".glb writer / LTA writer, in one process", 1.0, " x", OnMiss::Fail, ""},
    {TargetId::ParseTime, "LTA parser / LTA writer, in one process", 2.0, " x", OnMiss::Fail, ""},
    {TargetId::ParsePeak, "LTA parser peak / (64 MB + document)", 1.0, " x", OnMiss::Fail, ""},
    {TargetId::FolderCopy, "folder conversion / parallel copy of its outputs", 1.1, " x", OnMiss::Report,
     "wall time of a whole folder's writes on a shared VM"},
};

constexpr bool tableInOrder() {
  for (std::size_t i = 0; i < std::size(TARGETS); ++i) {
    if (static_cast<std::size_t>(TARGETS[i].id) != i) return false;
  }
  return true;
}
static_assert(tableInOrder(), "TARGETS lists every TargetId once, in order");

constexpr const Target& target(TargetId id) { return TARGETS[static_cast<std::size_t>(id)]; }

constexpr bool met(TargetId id, double figure) { return figure <= target(id).limit; }

// False when the figure misses a checked target: the run fails.
constexpr bool passes(TargetId id, double figure) { return met(id, figure) || target(id).onMiss == OnMiss::Report; }

// The verdict column: "met", "MISSED" (fails the run) or "missed, reported only".
constexpr const char* verdict(TargetId id, double figure) {
  if (met(id, figure)) return "met";
  return target(id).onMiss == OnMiss::Fail ? "MISSED" : "missed, reported only";
}

// One line of a reported target that missed, for the end of a bench:
// "  -preview / without, the folder ...: target 1.2 x: missed (1.74 x), reported only (known to miss: ...)".
inline void printReportedMiss(TargetId id, double figure) {
  const Target& t = target(id);
  if (met(id, figure) || t.onMiss != OnMiss::Report) return;
  std::printf("  %s: target %g%s: missed (%.2f%s), reported only (%s)\n", t.what, t.limit, t.unit, figure, t.unit,
              t.why);
}

}  // namespace korvex::bench
