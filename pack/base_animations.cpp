// The animation section and the binding block over the base's: the binding
// record of an animation, where there is one, gives the model the name
// (when it has bytes) and the translation over the animation section's, so
// an edited name or translation is written there, and in the animation
// section too where that held the same. Node keys keep their animation's
// compression: plain floats, or 16-bit values (positions and rotations of
// compression 2, rotations of 3) written at the nearest value they hold.
#include "pack/base_animations.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "model/facts.h"
#include "model/ltb_format.h"
#include "model/packed_values.h"

namespace korvex {

namespace {

// One part of the node tracks (positions or rotations, N components) in an
// animation's compression.
template <std::size_t N>
class KeyPart {
 public:
  KeyPart(BasePatches& patches, std::uint32_t compression) : patches_(patches) {
    packed_ = N == 3 ? compression == 2 : (compression == 2 || compression == 3);
  }
  std::size_t keyBytes() const { return packed_ ? 2 * N : 4 * N; }

  std::array<float, N> stored(std::size_t at) const {
    std::array<float, N> v;
    for (std::size_t i = 0; i < N; ++i) {
      v[i] = packed_ ? decode(patches_.u16At(at + 2 * i)) : patches_.f32At(at + 4 * i);
    }
    return v;
  }

  // Writes key at at; returns what the reader reads there.
  std::array<float, N> write(std::size_t at, std::array<float, N> key) {
    if (!packed_) {
      for (std::size_t i = 0; i < N; ++i) patches_.f32(at + 4 * i, key[i]);
      return key;
    }
    for (std::size_t i = 0; i < N; ++i) {
      const std::uint16_t v = N == 3 ? encodePackedPosition(key[i]) : encodePackedRotation(key[i]);
      patches_.u16(at + 2 * i, v);
      key[i] = decode(v);
    }
    return key;
  }

  // The smallest step of the first component, of key[0]'s sign.
  float smallest(float sign) const {
    const float step = !packed_ ? std::numeric_limits<float>::denorm_min() : N == 3 ? 1.0f / 16.0f : 1.0f / 32768.0f;
    return std::copysign(step, sign);
  }

 private:
  static float decode(std::uint16_t v) { return N == 3 ? decodePackedPosition(v) : decodePackedRotation(v); }

  BasePatches& patches_;
  bool packed_ = false;
};

std::string keyText(const float* v, std::size_t n) {
  std::string out = "(";
  for (std::size_t i = 0; i < n; ++i) {
    out += ' ';
    out += printedFloat(v[i]);
  }
  out += " )";
  return out;
}

struct KeyWhere {
  const PackRecord& record;  // the animation, its item the keyframe
  std::string_view bone;
  const char* part;  // "position", "rotation"
};

// The keys of one part of one track: K edited keys over the base's, whose
// file holds count keys from at on (the model keeps the first K; past its
// kept keys a part repeats its last).
template <std::size_t N>
void patchPart(KeyPart<N> part, std::size_t at, std::size_t kept, const std::vector<std::array<float, N>>& edited,
               const KeyWhere& where, std::vector<std::string>& warnings) {
  std::array<float, N> previous{};  // what the reader reads for the key before
  for (std::size_t k = 0; k < edited.size(); ++k) {
    const std::array<float, N>& e = edited[k];
    PackRecord record = where.record;
    record.item = k;
    record.itemKind = "keyframe";
    if (k >= kept) {
      // A repeat of the last stored key, as read or as the LTA gives it.
      const std::array<float, N> repeated = kept == 0 ? std::array<float, N>{} : previous;
      if (!samePrint(e.data(), repeated.data(), N) && (kept == 0 || !samePrint(e.data(), edited[kept - 1].data(), N))) {
        stopOnBase(record, std::string("bone \"") + std::string(where.bone) + "\" " + where.part + " " +
                               keyText(e.data(), N) + ": the base stores " + std::to_string(kept) +
                               " keys of it and repeats the last");
      }
      continue;
    }
    const std::size_t keyAt = at + k * part.keyBytes();
    std::array<float, N> read = part.stored(keyAt);
    if (k >= 1 && allZero(read.data(), N)) read = previous;
    if (samePrint(e.data(), read.data(), N)) {
      previous = read;
      continue;
    }
    std::array<float, N> key = e;
    std::array<float, N> got = part.write(keyAt, key);
    if (k >= 1 && allZero(got.data(), N) && !samePrint(got.data(), previous.data(), N)) {
      // The reader gives an all-zero key the key before it.
      key[0] = part.smallest(key[0]);
      got = part.write(keyAt, key);
    }
    if (!samePrint(got.data(), e.data(), N)) {
      std::string note = describeRecord(record) + " bone \"" + std::string(where.bone) + "\" " + where.part + " " +
                         keyText(e.data(), N) + " is stored as " + keyText(got.data(), N) + " (difference";
      for (std::size_t i = 0; i < N; ++i) {
        note += ' ';
        note += printedFloat(got[i] - e[i]);
      }
      warnings.push_back(note + "), the nearest value of the animation's packed keys");
    }
    previous = got;
  }
}

// The K keys of a part as the LTA writes them: past the kept keys the last
// repeats, and a part of none is zero.
template <std::size_t N>
std::vector<std::array<float, N>> writtenKeys(std::span<const std::array<float, N>> keys, std::size_t k) {
  std::vector<std::array<float, N>> out(k, std::array<float, N>{});
  for (std::size_t i = 0; i < k && !keys.empty(); ++i) out[i] = keys[std::min(i, keys.size() - 1)];
  return out;
}

void patchNames(BasePatches& patches, const Animation& b, const Animation& e, std::size_t at, std::size_t bindingAt,
                bool hasBinding, const PackRecord& record) {
  if (e.name == b.name) return;
  checkNameLength(e.name, record, "name");
  const bool bindingNamed = hasBinding && patches.u16At(bindingAt) > 0;
  if (bindingNamed) patches.name(bindingAt, e.name);
  const std::size_t nameAt = at + 12;
  if (!bindingNamed || patches.nameAt(nameAt) == b.name) patches.name(nameAt, e.name);
}

}  // namespace

void patchAnimations(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited,
                     const Options& options, std::vector<std::string>& warnings) {
  const std::size_t bones = writtenBoneCount(edited, options);
  const std::size_t firstSlot = slotOfBone0(options.profile);
  for (std::size_t i = 0; i < edited.animations.size(); ++i) {
    const Animation& e = edited.animations[i];
    const Animation& b = base.animations[i];
    const LtbPlaces::Animation& place = checkedAt(places.animations, i);
    const PackRecord record{PackSection::Animation, i, e.name};
    const bool hasBinding = i < places.bindings.size();
    const std::size_t bindingAt = hasBinding ? places.bindings[i] : 0;
    patchNames(patches, b, e, place.record, bindingAt, hasBinding, record);

    if (!samePrint(e.translation, b.translation, 3)) {
      float section[3];
      for (std::size_t c = 0; c < 3; ++c) section[c] = patches.f32At(place.record + 4 * c);
      if (hasBinding) patches.changedFloats(patches.afterName(bindingAt) + 12, e.translation, b.translation, 3);
      if (!hasBinding || samePrint(section, b.translation, 3)) {
        patches.changedFloats(place.record, e.translation, section, 3);
      }
    }
    if (!samePrint(e.dims, b.dims, 3)) {
      if (!hasBinding) stopOnBase(record, "its dims differ, and the base has no binding record that holds them");
      patches.changedFloats(patches.afterName(bindingAt), e.dims, b.dims, 3);
    }
    if (e.interpTime != b.interpTime) patches.u32(place.compression + 4, e.interpTime);
    for (std::size_t k = 0; k < e.keyframes.size(); ++k) {
      const std::size_t at = checkedAt(place.keyframes, k);
      if (e.keyframes.times[k] != b.keyframes.times[k]) patches.u32(at, e.keyframes.times[k]);
      if (e.keyframes.values[k] != b.keyframes.values[k]) {
        PackRecord r = record;
        r.item = k;
        r.itemKind = "keyframe";
        checkNameLength(e.keyframes.values[k], r, "string");
        patches.name(at + 4, e.keyframes.values[k]);
      }
    }
    if (e.keyframes.empty()) continue;
    for (std::size_t j = 0; j < bones; ++j) {
      const std::size_t slot = j + firstSlot;
      const TrackKeys et = e.track(slot);
      const KeyWhere position{record, edited.bones[j].name, "position"};
      const KeyWhere rotation{record, edited.bones[j].name, "rotation"};
      if (slot == 0) {
        // Bone 0's slot is the reader's constant pose, in no byte of the file.
        const TrackKeys bt = b.track(0);
        for (std::size_t k = 0; k < e.keyframes.size(); ++k) {
          const NodeKey ek = et.key(k);
          const NodeKey bk = bt.key(k);
          if (!samePrint(ek.position, bk.position, 3) || !samePrint(ek.rotation, bk.rotation, 4)) {
            PackRecord r = record;
            r.item = k;
            r.itemKind = "keyframe";
            stopOnBase(r, "bone 0's key differs from ( 0 0 0 ) ( 0 1 0 0 ), the constant pose this layout keeps for it");
          }
        }
        continue;
      }
      // A track of compression 0 is a byte, K positions and K rotations;
      // any other kind gives each part a count before its keys.
      const std::size_t keys = e.keyframes.size();
      const KeyPart<3> positions(patches, b.compression);
      const KeyPart<4> rotations(patches, b.compression);
      const std::size_t start = checkedAt(place.tracks, slot - 1);
      const std::size_t firstPosition = start + (b.compression == 0 ? 1 : 4);
      const std::size_t positionCount = b.compression == 0 ? keys : patches.u32At(start);
      const std::size_t firstRotation =
          firstPosition + positionCount * positions.keyBytes() + (b.compression == 0 ? 0 : 4);
      const TrackKeys bt = b.track(slot);
      patchPart(positions, firstPosition, bt.positions.size(), writtenKeys(et.positions, keys), position, warnings);
      patchPart(rotations, firstRotation, bt.rotations.size(), writtenKeys(et.rotations, keys), rotation, warnings);
    }
  }
}

}  // namespace korvex
