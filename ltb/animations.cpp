// Animation section: a u32 that is ignored, then one record per animation of
// the header's count:
//   3 x f32 translation, u16 name length + name, u32 compression,
//   u32 interpolation time, u32 keyframe count K,
//   K keyframes (u32 time, u16 length + value),
//   22 bytes skipped unless the profile is Combat Arms or a view model,
//   node tracks for slots 1 to T-1 (slot 0 is a constant pose made here).
// A node track of compression 0 is one ignored byte, K positions (3 x f32)
// and K rotations (4 x f32). Any other kind has u32 P, P positions, u32 R,
// R rotations; kind 2 packs both into u16 values, kind 3 only the rotations,
// and kinds 1 and 4 and above store plain floats.
#include "ltb/animations.h"

#include <algorithm>
#include <string>

#include "ltb/dumps.h"
#include "ltb/packed_values.h"
#include "platform/console.h"

namespace korvex {

namespace {

constexpr std::uint16_t SLOT_ZERO_IS_NOT_A_BONE = GAME_CARMS | VIEW_MODEL;

bool allZero(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!(v[i] == 0.0f)) return false;
  }
  return true;
}

void readPosition(ByteReader& in, std::uint32_t compression, float* dst) {
  if (compression == 2) {
    for (int i = 0; i < 3; ++i) dst[i] = decodePackedPosition(in.u16());
  } else {
    in.f32x3(dst);
  }
}

void readRotation(ByteReader& in, std::uint32_t compression, float* dst) {
  if (compression == 2 || compression == 3) {
    for (int i = 0; i < 4; ++i) dst[i] = decodePackedRotation(in.u16());
  } else {
    for (int i = 0; i < 4; ++i) dst[i] = in.f32();
  }
}

// Reads one node track of k keys. Counts above K are read in full so that the
// input stays in step; only the keys below K are kept.
NodeTrack readNodeTrack(ByteReader& in, std::uint32_t compression, std::uint32_t keyCount) {
  std::uint32_t positions = keyCount;
  if (compression == 0) {
    in.u8();
  } else {
    positions = in.u32();
  }
  NodeTrack track(keyCount);

  for (std::uint32_t k = 0; k < positions; ++k) {
    float p[3] = {0.0f, 0.0f, 0.0f};
    readPosition(in, compression, p);
    if (k >= keyCount) continue;
    std::copy(p, p + 3, track[k].position);
    fillZeroPosition(track, k);
  }
  std::uint32_t kept = std::min(positions, keyCount);
  for (std::uint32_t j = kept; kept >= 1 && j < keyCount; ++j) {
    std::copy(track[j - 1].position, track[j - 1].position + 3, track[j].position);
  }

  std::uint32_t rotations = compression == 0 ? keyCount : in.u32();
  for (std::uint32_t k = 0; k < rotations; ++k) {
    float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    readRotation(in, compression, r);
    if (k >= keyCount) continue;
    std::copy(r, r + 4, track[k].rotation);
    fillZeroRotation(track, k);
  }
  kept = std::min(rotations, keyCount);
  for (std::uint32_t j = kept; kept >= 1 && j < keyCount; ++j) {
    std::copy(track[j - 1].rotation, track[j - 1].rotation + 4, track[j].rotation);
  }
  return track;
}

// The file-offset lines of -debug; the file is opened for each write.
void dumpPosition(const Options& options, const Model& model, const ByteReader& in, bool leadingNewline) {
  if (!options.debug) return;
  DumpFile dump;
  dump.open(dumpPath(model.inputPath, "_Animations.txt"), true);
  if (leadingNewline) dump.newline();
  dump.text("POS: ").u64(in.position()).newline();
}

}  // namespace

std::uint32_t trackSlotCount(std::uint16_t boneCount, std::uint16_t profile) {
  return std::uint32_t{boneCount} + ((profile & SLOT_ZERO_IS_NOT_A_BONE) != 0 ? 1u : 0u);
}

void fillZeroPosition(NodeTrack& track, std::size_t k) {
  if (k >= 1 && allZero(track[k].position, 3)) {
    std::copy(track[k - 1].position, track[k - 1].position + 3, track[k].position);
  }
}

void fillZeroRotation(NodeTrack& track, std::size_t k) {
  if (k >= 1 && allZero(track[k].rotation, 4)) {
    std::copy(track[k - 1].rotation, track[k - 1].rotation + 4, track[k].rotation);
  }
}

void readAnimationSection(ByteReader& in, Model& model, const Options& options, Console& console) {
  console.text("=============================\nReading in Animations: ...\n");
  console.flush();
  if (options.debug) {
    DumpFile dump;
    dump.open(dumpPath(model.inputPath, "_Animations.txt"));
  }
  const std::uint32_t slots = trackSlotCount(model.boneCount, options.profile);
  const bool skip22 = (options.profile & SLOT_ZERO_IS_NOT_A_BONE) == 0;
  std::uint64_t nodeKeys = 0;

  in.u32();
  for (Animation& a : model.animations) {
    in.f32x3(a.translation);
    in.bytes(a.name, in.u16());
    console.text(a.name);
    console.text("\n");
    console.flush();
    a.compression = in.u32();
    a.interpTime = in.u32();
    const std::uint32_t keyCount = in.u32();

    nodeKeys += std::uint64_t{slots} * keyCount;
    if (nodeKeys > MAX_NODE_KEYS) stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER);

    // Keyframes and track slots grow as their bytes are read.
    a.keyframes.clear();
    reserveFromFile(a.keyframes, keyCount, in, 6);
    for (std::uint32_t k = 0; k < keyCount; ++k) {
      AnimKeyframe& f = a.keyframes.emplace_back();
      f.time = in.u32();
      in.bytes(f.value, in.u16());
    }
    dumpPosition(options, model, in, true);
    if (skip22) in.seekFromCurrent(22);
    dumpPosition(options, model, in, false);

    a.tracks.clear();
    if (slots == 0) continue;
    NodeKey pose;
    pose.rotation[1] = 1.0f;
    a.tracks.emplace_back(keyCount, pose);
    for (std::uint32_t t = 1; t < slots; ++t) a.tracks.push_back(readNodeTrack(in, a.compression, keyCount));
  }
}

}  // namespace korvex
