/*
 * Reads the animation sets into the animations that the bindings have already named. A set's
 * keyframes come first, and their number is then what each bone's track must match. The keys of
 * all tracks of an animation go into two shared arrays, positions and rotations, in which each
 * track marks its own run. Without animations the same code reads the placeholder set into an
 * animation that is then dropped.
 */
#include "parse/animation_sets.h"

#include "model/facts.h"

namespace korvex {

namespace {

// The writer's set without animations; the node slot it names is no bone.
constexpr std::string_view PLACEHOLDER_NAME = " baseAnim ";
constexpr std::string_view PLACEHOLDER_PARENT = " Scene Root ";

void parseKeyframes(LtaTokens& in, Animation& a, bool placeholder) {
  in.enter(Block::Keyframe);
  in.enter(Block::Keyframe);
  in.enter(Block::Times);
  in.open();
  while (!in.atClose()) a.keyframes.times.push_back(in.u32());
  in.close();
  in.close();
  in.enter(Block::Values);
  in.open();
  while (!in.atClose()) {
    // Tested before the value is stored, so the stop comes at the first surplus value; this holds
    // for the placeholder too.
    if (a.keyframes.values.size() == a.keyframes.times.size()) {
      in.fail("more keyframe values than the " + std::to_string(a.keyframes.times.size()) + " times");
    }
    a.keyframes.values.push_back(in.heldName());
    in.advance();
  }
  // The placeholder writes one time and no value.
  if (!placeholder && a.keyframes.values.size() != a.keyframes.times.size()) {
    in.fail(std::to_string(a.keyframes.values.size()) + " keyframe values where there are " +
            std::to_string(a.keyframes.times.size()) + " times");
  }
  // Closes the value list, its block and the two nested keyframe blocks.
  in.close();
  in.close();
  in.close();
  in.close();
}

// One posquat key: "((x y z) (r0 r1 r2 r3))".
void parseKey(LtaTokens& in, std::array<float, 3>& p, std::array<float, 4>& r) {
  in.open();
  in.open();
  p[0] = in.f32();
  p[1] = in.f32();
  p[2] = in.f32();
  in.close();
  in.open();
  r[0] = in.f32();
  r[1] = in.f32();
  r[2] = in.f32();
  r[3] = in.f32();
  in.close();
  in.close();
}

// The track of one bone (parent names it): as many keys as keyframes, all kept.
void parseTrack(LtaTokens& in, Animation& a, std::string_view parent) {
  in.enter(Block::Anim);
  in.enter(Block::Parent);
  in.nameOf(parent, "the bone");
  in.close();
  in.enter(Block::Frames);
  in.enter(Block::PosQuat);
  in.open();
  const std::size_t keys = a.keyframes.size();
  // Earlier tracks' keys lie in the same arrays, so this track's count is the growth since here:
  // with 3 keyframes the second bone starts at 3 and is full at size 6.
  const std::size_t firstPosition = a.positions.size();
  const std::size_t firstRotation = a.rotations.size();
  while (!in.atClose()) {
    if (a.positions.size() - firstPosition == keys) {
      in.fail("more keys than the " + std::to_string(keys) + " keyframes");
    }
    // Each key adds one position and one rotation, so counting positions alone is enough.
    parseKey(in, a.positions.emplace_back(), a.rotations.emplace_back());
  }
  if (a.positions.size() - firstPosition != keys) {
    in.fail(std::to_string(a.positions.size() - firstPosition) + " keys where there are " + std::to_string(keys) +
            " keyframes");
  }
  // Offsets stay right when a later track makes the arrays reallocate.
  a.tracks.push_back({static_cast<std::uint32_t>(firstPosition), static_cast<std::uint32_t>(keys),
                      static_cast<std::uint32_t>(firstRotation), static_cast<std::uint32_t>(keys)});
  in.close();
  in.close();
  in.close();
  in.close();
}

void parseSet(LtaTokens& in, const Model& model, Animation& a, std::size_t bones, std::size_t firstBoneSlot,
              bool placeholder) {
  in.nameOf(placeholder ? PLACEHOLDER_NAME : std::string_view(a.name), "the animation");
  parseKeyframes(in, a, placeholder);
  in.enter(Block::Anims);
  in.open();
  a.tracks.resize(firstBoneSlot);  // the constant pose's slot is no bone: not in the text
  if (placeholder) {
    parseTrack(in, a, PLACEHOLDER_PARENT);
  } else {
    // parseTrack appends, so bone j's track lands in slot firstBoneSlot + j, and the tracks must
    // come in the order of the bones.
    for (std::size_t j = 0; j < bones; ++j) parseTrack(in, a, model.bones[j].name);
  }
  a.positions.shrink_to_fit();
  a.rotations.shrink_to_fit();
  // The last of these closes the set's own block, which the caller entered.
  in.close();
  in.close();
  in.close();
}

}  // namespace

void parseAnimationSets(LtaTokens& in, Model& model, const Options& options) {
  if (!options.withAnims) {
    // The bindings were read before this, so the placeholder's stands in the list as an ordinary
    // animation; it is removed below, which leaves the model with none.
    if (model.animations.size() != 1 || model.animations[0].name != PLACEHOLDER_NAME) {
      in.fail("the animation bindings are not the placeholder the writer gives a model without animations");
    }
    model.animations.clear();
    Animation placeholder;
    in.enter(Block::AnimSet);
    parseSet(in, model, placeholder, 0, 0, true);
    model.animationCount = 0;
    return;
  }
  // The size of model.bones would not do: for a view model it counts one record past the written
  // bones.
  const std::size_t bones = writtenBoneCount(model, options);
  const std::size_t firstBoneSlot = slotOfBone0(options.profile);
  for (Animation& a : model.animations) {
    in.enter(Block::AnimSet);
    parseSet(in, model, a, bones, firstBoneSlot, false);
  }
  if (!in.atClose()) in.fail("an animation set without its binding: " + in.shown());
  // The cast loses nothing: the bindings stop past 65,535 animations.
  model.animationCount = static_cast<std::uint16_t>(model.animations.size());
}

}  // namespace korvex
