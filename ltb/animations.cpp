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
#include <array>
#include <cstring>
#include <string>

#include "ltb/dumps.h"
#include "model/ltb_format.h"
#include "model/ltb_places.h"
#include "model/packed_values.h"
#include "platform/console.h"

namespace korvex {

namespace {

// One value of a key as stored: a packed 16-bit value or a float.
template <bool Packed, bool Rotation>
float storedValue(const std::uint8_t* at) {
  if constexpr (Packed) {
    const auto v = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
    return Rotation ? decodePackedRotation(v) : decodePackedPosition(v);
  } else {
    float f;
    std::memcpy(&f, at, 4);  // the file's little-endian float, as f32x3 reads it
    return f;
  }
}

// Reads count keys of N values into the end of keys, of which the first
// keyCount are kept (the rest only keeps the input in step); returns how many
// were kept. An all-zero key (compared with 0.0) after the first of its
// track takes the key before it. Keys whose bytes are in memory at once are
// decoded from there; otherwise value by value, so that a read cut short
// stops or ends the file as any read does.
template <std::size_t N, bool Packed, bool Rotation>
std::uint32_t readKeys(ByteReader& in, std::uint32_t count, std::uint32_t keyCount,
                       std::vector<std::array<float, N>>& keys) {
  constexpr std::size_t VALUE = Packed ? 2 : 4;
  constexpr std::size_t KEY = N * VALUE;
  const std::uint32_t kept = std::min(count, keyCount);
  const std::size_t base = keys.size();
  if (const std::uint8_t* bytes = in.contiguous(std::size_t{count} * KEY)) {
    keys.resize(base + kept);
    std::array<float, N>* out = keys.data() + base;
    for (std::uint32_t k = 0; k < kept; ++k) {
      for (std::size_t i = 0; i < N; ++i) out[k][i] = storedValue<Packed, Rotation>(bytes + k * KEY + i * VALUE);
      if (k >= 1 && allZero(out[k].data(), N)) out[k] = out[k - 1];
    }
    return kept;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    // As the file's kinds were always read: three floats at once, any other
    // key a value at a time (a read cut short stops at the next value).
    std::uint8_t bytes[KEY];
    if (!Packed && !Rotation) {
      in.read(bytes, KEY);
    } else {
      for (std::size_t i = 0; i < N; ++i) in.read(bytes + i * VALUE, VALUE);
    }
    if (k >= keyCount) continue;
    std::array<float, N>& key = keys.emplace_back();
    for (std::size_t i = 0; i < N; ++i) key[i] = storedValue<Packed, Rotation>(bytes + i * VALUE);
    if (k >= 1 && allZero(key.data(), N)) key = keys[keys.size() - 2];
  }
  return kept;
}

// Reads one node track of an animation of keyCount keyframes into the key
// arrays of keys and a new entry of its tracks. Counts above K are read in
// full so that the input stays in step; only the keys below K are kept, and
// the repeat up to K is left to TrackKeys::key.
void readNodeTrack(ByteReader& in, std::uint32_t compression, std::uint32_t keyCount, Animation& keys) {
  NodeTrack track;
  track.firstPosition = static_cast<std::uint32_t>(keys.positions.size());
  track.firstRotation = static_cast<std::uint32_t>(keys.rotations.size());
  std::uint32_t positions = keyCount;
  if (compression == 0) {
    in.u8();
  } else {
    positions = in.u32();
  }
  track.positionCount = compression == 2 ? readKeys<3, true, false>(in, positions, keyCount, keys.positions)
                                         : readKeys<3, false, false>(in, positions, keyCount, keys.positions);
  const std::uint32_t rotations = compression == 0 ? keyCount : in.u32();
  track.rotationCount = compression == 2 || compression == 3
                            ? readKeys<4, true, true>(in, rotations, keyCount, keys.rotations)
                            : readKeys<4, false, true>(in, rotations, keyCount, keys.rotations);
  keys.tracks.push_back(track);
}

// The node tracks of slots 1 to slots-1 of an animation, all from in, into
// the tracks and key arrays of keys. Without keyframes no track is ever
// written, and none is kept: a track held per slot would weigh many times
// the byte it takes in the file.
void readTracks(ByteReader& in, std::uint32_t compression, std::uint32_t keyCount, std::uint32_t slots,
                Animation& keys, LtbPlaces::Animation* places) {
  if (keyCount == 0) {
    Animation none;
    for (std::uint32_t t = 1; t < slots; ++t) {
      if (places != nullptr) places->tracks.push_back(in.position());
      readNodeTrack(in, compression, keyCount, none);
      none.tracks.clear();
    }
    return;
  }
  keys.tracks.reserve(slots);
  if (compression == 0) {
    // Every track keeps K keys of each part: room for them all (and the
    // pose), no more than the rest of the file holds. Other kinds count their
    // keys per track, and their arrays grow as the keys are read: room taken
    // ahead for keys that never come would be memory with no bytes behind it.
    const std::uint64_t kept = std::uint64_t{slots - 1} * keyCount + 1;
    reserveFromFile(keys.positions, kept, in, 28);
    reserveFromFile(keys.rotations, kept, in, 28);
  }
  // The constant pose: one kept key, repeated to K by TrackKeys::key.
  const std::array<float, 3> origin = {0.0f, 0.0f, 0.0f};
  const std::array<float, 4> pose = {0.0f, 1.0f, 0.0f, 0.0f};
  keys.addTrack(std::span(&origin, 1), std::span(&pose, 1));
  for (std::uint32_t t = 1; t < slots; ++t) {
    if (places != nullptr) places->tracks.push_back(in.position());
    readNodeTrack(in, compression, keyCount, keys);
  }
}

// The file-offset lines of -debug.
void dumpPosition(DumpFile& dump, const ByteReader& in, bool leadingNewline) {
  if (!dump.isOpen()) return;
  if (leadingNewline) dump.newline();
  dump.text("POS: ").u64(in.position()).newline();
}

}  // namespace

void readAnimationSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  console.text("=============================\nReading in Animations: ...\n");
  console.flush();
  // Open for the whole section: a stop keeps the lines written before it.
  DumpFile dump;
  if (options.debug) dump.open(dumpPath(model.inputPath, "_Animations.txt"), run);
  const std::uint32_t slots = trackSlotCount(model.boneCount, options.profile);
  const bool skip22 = slotOfBone0(options.profile) == 0;
  std::uint64_t nodeKeys = 0;

  in.u32();
  for (Animation& a : model.animations) {
    LtbPlaces::Animation* places = nullptr;
    if (run.places != nullptr) {
      places = &run.places->animations.emplace_back();
      places->record = in.position();
    }
    in.f32x3(a.translation);
    in.bytes(a.name, in.u16());
    if (places != nullptr) places->compression = in.position();
    console.name(a.name);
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
    std::string value;
    for (std::uint32_t k = 0; k < keyCount; ++k) {
      if (places != nullptr) places->keyframes.push_back(in.position());
      const std::uint32_t time = in.u32();
      in.bytes(value, in.u16());
      a.keyframes.push_back(time, value);
    }
    dumpPosition(dump, in, true);
    if (skip22) in.seekFromCurrent(22);
    dumpPosition(dump, in, false);

    a.tracks.clear();
    a.positions.clear();
    a.rotations.clear();
    if (slots == 0) continue;
    readTracks(in, a.compression, keyCount, slots, a, places);
  }
}

}  // namespace korvex
