// Animation section: a u32 of 0, then per animation
//   3 x f32 translation, u16 name length + name, u32 compression (1: plain
//   floats with counts), u32 interpolation time, u32 keyframe count K,
//   K keyframes (u32 time, u16 length + value),
//   22 zero bytes unless the layout is Combat Arms or a view model,
//   node tracks for slots 1 to T-1: u32 P, P x 3 f32 positions, u32 R,
//   R x 4 f32 rotations, the keys the model keeps (at most K of each).
// Slot 0 is the reader's constant pose; where it is bone 0's (no Combat Arms,
// no view model), bone 0's keys must be that pose.
#include "pack/animations.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "model/facts.h"
#include "model/ltb_format.h"
#include "pack/pack_stop.h"

namespace korvex {

namespace {

constexpr std::uint32_t PLAIN_FLOATS = 1;

template <std::size_t N>
bool sameBits(const std::array<float, N>& a, const std::array<float, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  }
  return true;
}

// The keys of one part of a track, as the reader keeps them: a key of all
// zeros after the first takes the key before it. Such a key that differs from
// the one before is written with its first component the smallest float of
// its sign, which the LTA writes as it writes a zero.
template <std::size_t N>
void packKeys(ByteSink& out, std::span<const std::array<float, N>> keys) {
  out.u32(static_cast<std::uint32_t>(keys.size()));
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::array<float, N> key = keys[k];
    if (k >= 1 && allZero(key.data(), N) && !sameBits(key, keys[k - 1])) {
      key[0] = std::copysign(std::numeric_limits<float>::denorm_min(), key[0]);
    }
    out.f32s(key.data(), N);
  }
}

// The first k keys of a part: the LTA writes none past the keyframes, and
// the reader keeps none.
template <std::size_t N>
std::span<const std::array<float, N>> firstKeys(std::span<const std::array<float, N>> keys, std::size_t k) {
  return keys.first(std::min(keys.size(), k));
}

// Bone 0's keys where its slot is the reader's constant pose.
void checkBone0Pose(const Animation& a, const PackRecord& record) {
  const NodeKey pose{{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
  const TrackKeys track = a.track(0);
  for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
    const NodeKey key = track.key(k);
    for (int i = 0; i < 7; ++i) {
      const float got = i < 3 ? key.position[i] : key.rotation[i - 3];
      const float want = i < 3 ? pose.position[i] : pose.rotation[i - 3];
      if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) {
        PackRecord at = record;
        at.item = k;
        at.itemKind = "keyframe";
        stopPacking(at,
                    "bone 0's key is not ( 0 0 0 ) ( 0 1 0 0 ): this layout keeps no track for bone 0, whose keys "
                    "are that constant pose");
      }
    }
  }
}

void checkAnimations(const Model& model, const Options& options, std::uint32_t slots) {
  std::uint64_t nodeKeys = 0;
  for (std::size_t i = 0; i < packedAnimationCount(model, options); ++i) {
    const Animation& a = model.animations[i];
    const PackRecord record{PackSection::Animation, i, a.name};
    checkNameLength(a.name, record, "name");
    checkCount(a.keyframes.size(), 0xFFFFFFFF, record, "the keyframe count");
    for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
      PackRecord at = record;
      at.item = k;
      at.itemKind = "keyframe";
      checkNameLength(a.keyframes.values[k], at, "string");
    }
    nodeKeys += std::uint64_t{slots} * a.keyframes.size();
    if (nodeKeys > MAX_NODE_KEYS) {
      stopPacking(record, "the animations' node keys (bone slots x keyframes) reach " + groupedCount(nodeKeys) +
                              " here, past the " + groupedCount(MAX_NODE_KEYS) + " the reader takes");
    }
    if (slotOfBone0(options.profile) == 0 && slots > 0 && !a.keyframes.empty()) checkBone0Pose(a, record);
  }
}

}  // namespace

std::size_t packedAnimationCount(const Model& model, const Options& options) {
  return options.withAnims ? model.animations.size() : 0;
}

void packAnimationSection(ByteSink& out, const Model& model, const Options& options) {
  const std::uint32_t slots =
      trackSlotCount(static_cast<std::uint16_t>(writtenBoneCount(model, options)), options.profile);
  checkAnimations(model, options, slots);
  const bool skip22 = slotOfBone0(options.profile) == 0;

  out.u32(0);
  for (std::size_t i = 0; i < packedAnimationCount(model, options); ++i) {
    const Animation& a = model.animations[i];
    out.f32s(a.translation, 3);
    out.name(a.name);
    out.u32(PLAIN_FLOATS);
    out.u32(a.interpTime);
    const std::size_t keyCount = a.keyframes.size();
    out.u32(static_cast<std::uint32_t>(keyCount));
    for (std::size_t k = 0; k < keyCount; ++k) {
      out.u32(a.keyframes.times[k]);
      out.name(a.keyframes.values[k]);
    }
    if (skip22) out.zeros(22);
    for (std::uint32_t t = 1; t < slots; ++t) {
      if (keyCount == 0) {
        // Without keyframes the LTA writes no key, and the reader keeps none.
        out.u32(0);
        out.u32(0);
        continue;
      }
      const TrackKeys track = a.track(t);
      packKeys(out, firstKeys(track.positions, keyCount));
      packKeys(out, firstKeys(track.rotations, keyCount));
    }
  }
}

}  // namespace korvex
