// The animation sets end the document: one "(animset" per animation with its
// keyframe times and strings and, per written bone, one posquat key per
// keyframe. The text streams straight into the sink; the output file only
// appears once the document is complete.
#include "lta/animation_sets.h"

#include "lta/console_counter.h"
#include "lta/document.h"
#include "platform/console.h"

namespace korvex {

namespace {

void writePlaceholderSet(TextSink& out, Console& console) {
  console.text("Saving...No Animation: ");
  out.append(
      "\t(animset \" baseAnim \" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t( 0 )\n\t\t\t\t)\n"
      "\t\t\t\t(values \n\t\t\t\t\t(  )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n");
  console.text("      ");
  ConsoleCounter counter(console);
  counter.mark();
  counter.showBone(1, 1);
  out.append(
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \" Scene Root \" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n"
      "\t\t\t\t\t\t\t(\n");
  out.append("\t\t\t\t\t\t\t\t(\t( 0 0 0)\n\t\t\t\t\t\t\t\t\t( 0 0 0 0 )\n\t\t\t\t\t\t\t\t)\n");
  out.append("\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n");
  console.text("\n");
  console.flush();
  out.append("\t\t\t)\n\t\t)\n\t)\n");
}

void writeKey(TextSink& out, const NodeKey& key) {
  out.append("\t\t\t\t\t\t\t\t(\t(");
  appendFloats(out, key.position, 3);
  out.append(" )\n\t\t\t\t\t\t\t\t\t(");
  appendFloats(out, key.rotation, 4);
  out.append(" )\n\t\t\t\t\t\t\t\t)\n");
}

void writeAnimationSet(TextSink& out, const Model& model, const Animation& a, std::size_t bones,
                       std::size_t firstBoneSlot, ConsoleCounter& counter, Console& console) {
  out.append("\t(animset \"");
  out.append(a.name);
  out.append("\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t(");
  for (const AnimKeyframe& f : a.keyframes) {
    out.u32(f.time);
    out.put(' ');
  }
  out.append(")\n\t\t\t\t)\n\t\t\t\t(values \n\t\t\t\t\t(");
  for (const AnimKeyframe& f : a.keyframes) {
    out.put('"');
    out.append(f.value);
    out.append("\" ");
  }
  out.append(")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n");

  console.text("      ");
  counter.mark();
  const std::size_t keys = a.keyframes.size();
  for (std::size_t j = 0; j < bones; ++j) {
    counter.showBone(static_cast<std::uint32_t>(j + 1), static_cast<std::uint32_t>(bones));
    out.append("\t\t\t\t(anim \n\t\t\t\t\t(parent \"");
    out.append(model.boneAt(j).name);
    out.append("\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n");
    // Without keyframes no track is touched: an animation section that was
    // never read leaves the tracks empty.
    if (keys > 0) {
      const NodeTrack& track = checkedAt(a.tracks, j + firstBoneSlot);
      for (std::size_t k = 0; k < keys; ++k) writeKey(out, track.key(k));
    }
    out.append("\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n");
  }
  console.text("\n");
  console.flush();
  out.append("\t\t\t)\n\t\t)\n\t)\n");
}

}  // namespace

void writeAnimationSets(TextSink& out, const Model& model, const Options& options, Console& console) {
  if (!options.withAnims) {
    writePlaceholderSet(out, console);
    out.append(")\n");
    return;
  }
  const std::size_t bones = writtenBoneCount(model, options);
  const std::size_t firstBoneSlot = slotOfBone0(options.profile);
  const std::uint32_t total = static_cast<std::uint32_t>(model.animations.size());
  ConsoleCounter counter(console);
  for (std::uint32_t i = 0; i < total; ++i) {
    console.text("Saving...Animation: ");
    console.u32(i + 1);
    console.text(" of ");
    console.u32(total);
    writeAnimationSet(out, model, model.animations[i], bones, firstBoneSlot, counter, console);
  }
  out.append(")\n");
}

}  // namespace korvex
