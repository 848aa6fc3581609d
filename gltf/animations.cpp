#include "gltf/animations.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "model/facts.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

float seconds(std::uint32_t milliseconds) { return static_cast<float>(static_cast<double>(milliseconds) / 1000.0); }

// The keyframes whose times increase; the others are dropped with their keys.
std::vector<std::uint32_t> keptKeyframes(const Animation& a, GlbMends& mends) {
  std::vector<std::uint32_t> kept;
  float last = 0.0f;
  for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
    const float t = seconds(a.keyframes.times[k]);
    if (k == 0 || t > last) {
      kept.push_back(static_cast<std::uint32_t>(k));
      last = t;
    } else {
      ++mends[Mend::keyframesDropped];
    }
  }
  return kept;
}

// A sampler's output: the keys of a bone's translation or rotation, or the
// root's bind translation at every time.
struct Output {
  std::size_t node;
  bool rotation;
  std::size_t byteOffset;  // in the animation's view
  bool bindPose = false;
};

// What an animation's view holds: the times, then each output's keys.
struct AnimationKeys {
  std::vector<std::uint32_t> kept;  // the keyframes written
  std::vector<float> times;         // theirs in seconds; 0 alone without keyframes
  std::vector<Output> outputs;
  std::array<float, 3> bindTranslation{};  // the root's, for the output of the bind pose
  std::size_t size = 0;                    // of the view
};

// The outputs of a's tracks after the times, keys of them each. Bone 0 of a
// layout whose first slot is the reader's constant pose has no track: it keeps
// its bind pose, as does a bone whose track holds no key. Without any, the
// root's bind translation.
void addOutputs(AnimationKeys& keys, const Animation& a, std::size_t bones, std::size_t firstBoneSlot) {
  const std::size_t n = keys.times.size();
  keys.size = n * 4;
  for (std::size_t j = firstBoneSlot == 0 ? 1 : 0; j < bones && !keys.kept.empty(); ++j) {
    const std::size_t slot = j + firstBoneSlot;
    if (slot >= a.tracks.size()) break;
    const TrackKeys track = a.track(slot);
    if (!track.positions.empty()) {
      keys.outputs.push_back({j, false, keys.size});
      keys.size += n * 12;
    }
    if (!track.rotations.empty()) {
      keys.outputs.push_back({j, true, keys.size});
      keys.size += n * 16;
    }
  }
  if (keys.outputs.empty()) {
    keys.outputs.push_back({0, false, keys.size, true});
    keys.size += n * 12;
  }
}

// The view of keys, formatted when its blob is written; each key mirrored
// into glTF's frame as its node is (the root's bind translation already is).
int addKeysView(GlbPlan& plan, const Animation& a, std::shared_ptr<const AnimationKeys> keys,
                std::size_t firstBoneSlot) {
  const bool mirror = plan.mirrorX;
  return plan.addView(keys->size, NO_TARGET, [&a, keys, firstBoneSlot, mirror](BinarySink& out, GlbMends& m) {
    for (float t : keys->times) out.put(t);
    for (const Output& o : keys->outputs) {
      if (o.bindPose) {
        for (std::size_t k = 0; k < keys->times.size(); ++k) out.floats(keys->bindTranslation.data(), 3);
        continue;
      }
      const TrackKeys track = a.track(o.node + firstBoneSlot);
      for (std::uint32_t k : keys->kept) {
        const NodeKey key = track.key(k);
        float v[4];
        if (o.rotation) {
          unitRotation(key.rotation, v, m);
          mirrorQuaternion(v, mirror);
          out.floats(v, 4);
        } else {
          for (int c = 0; c < 3; ++c) v[c] = finite(key.position[c], m);
          mirrorVector(v, mirror);
          out.floats(v, 3);
        }
      }
    }
  });
}

// The keyframes' strings, with their times.
Tree keyframeStrings(const Animation& a) {
  Tree strings = array();
  for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
    if (a.keyframes.values[k].empty()) continue;
    strings.push_back(object(
        {{"time", static_cast<double>(seconds(a.keyframes.times[k]))}, {"value", text(a.keyframes.values[k])}}));
  }
  return strings;
}

// The animation's binding and keyframe strings; its stored name where the
// name written is not it.
Tree animationExtras(const Animation& a, GlbMends& mends) {
  Tree extras = object({{"dimensions", numbers(a.dims, 3, mends)},
                        {"translation", numbers(a.translation, 3, mends)},
                        {"interpolationTime", a.interpTime}});
  Tree strings = keyframeStrings(a);
  if (!strings.empty()) extras.set("keyframeStrings", std::move(strings));
  if (a.name.empty() || !unchangedForLine(a.name)) extras["storedName"] = text(a.name);
  return extras;
}

// The root's translation as its node holds it (already f32).
std::array<float, 3> rootTranslation(const GlbPlan& plan) {
  std::array<float, 3> t{};
  const Json& stored = plan.nodes.at(0).body.at("translation");
  for (std::size_t c = 0; c < 3; ++c) t[c] = static_cast<float>(stored.at(c).get<double>());
  return t;
}

// An animation whose bones hold no key keeps a channel of the root's bind
// translation, so that its name, times and keyframe strings are written.
void planAnimation(GlbPlan& plan, const Animation& a, std::size_t place, std::size_t bones, std::size_t firstBoneSlot,
                   GlbMends& mends) {
  auto keys = std::make_shared<AnimationKeys>();
  keys->kept = keptKeyframes(a, mends);
  for (std::uint32_t k : keys->kept) keys->times.push_back(seconds(a.keyframes.times[k]));
  if (keys->times.empty()) keys->times.push_back(0.0f);
  keys->bindTranslation = rootTranslation(plan);
  addOutputs(*keys, a, bones, firstBoneSlot);

  const int view = addKeysView(plan, a, keys, firstBoneSlot);
  const std::size_t n = keys->times.size();
  const int input =
      plan.addAccessor(view, 0, FLOAT, n, "SCALAR", Json::array({static_cast<double>(keys->times.front())}),
                       Json::array({static_cast<double>(keys->times.back())}));
  Tree samplers = array(), channels = array();
  for (const Output& o : keys->outputs) {
    const int output = plan.addAccessor(view, o.byteOffset, FLOAT, n, o.rotation ? "VEC4" : "VEC3");
    channels.push_back(object({{"sampler", samplers.size()},
                               {"target", object({{"node", o.node}, {"path", o.rotation ? "rotation" : "translation"}})}}));
    samplers.push_back(object({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}}));
  }
  const Tree animation = object({{"name", writtenName(a.name, NameKind::animation, place)},
                                 {"samplers", std::move(samplers)},
                                 {"channels", std::move(channels)},
                                 {"extras", animationExtras(a, mends)}});
  plan.animations.push_back(*animation);
}

}  // namespace

void planAnimations(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  if (!options.withAnims || plan.joints == 0) return;
  const std::size_t bones = std::min(writtenBoneCount(model, options), plan.joints);
  const std::size_t firstBoneSlot = slotOfBone0(options.profile);
  for (std::size_t place = 0; place < model.animations.size(); ++place) {
    planAnimation(plan, model.animations[place], place, bones, firstBoneSlot, mends);
  }
}

}  // namespace korvex
