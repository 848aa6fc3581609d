// The animation sets end the document: one "(animset" per animation with its
// keyframe times and strings and, per written bone, one posquat key per
// keyframe. A set is cut into pieces by bones and, for long tracks, by keys.
#include "lta/animation_sets.h"

#include "lta/fragments.h"

namespace korvex {

namespace {

// Estimated bytes of one posquat key.
constexpr std::size_t KEY_BYTES = 40 + 7 * (FLOAT_BYTES + 1);

// Stands in for the sets when animations are switched off: a single set with one keyframe at time
// 0 and one track holding one all-zero key. It depends on nothing in the model, so the whole text
// is one piece.
void addPlaceholderSet(PieceSink& pieces) {
  pieces.add(
      [](TextSink& out, Progress& progress) {
        progress.text("Saving...No Animation: ");
        out.append(
            "\t(animset \" baseAnim \" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t( 0 )\n\t\t\t\t)\n"
            "\t\t\t\t(values \n\t\t\t\t\t(  )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n");
        progress.text("      ");
        progress.mark();
        progress.showBone(1, 1);
        out.append(
            "\t\t\t\t(anim \n\t\t\t\t\t(parent \" Scene Root \" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n"
            "\t\t\t\t\t\t\t(\n");
        out.append("\t\t\t\t\t\t\t\t(\t( 0 0 0)\n\t\t\t\t\t\t\t\t\t( 0 0 0 0 )\n\t\t\t\t\t\t\t\t)\n");
        out.append("\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n");
        progress.text("\n");
        progress.flush();
        out.append("\t\t\t)\n\t\t)\n\t)\n");
      },
      600);
}

// Position and rotation go out as two separate groups, in the component order the key stores.
void writeKey(TextSink& out, const NodeKey& key) {
  out.append("\t\t\t\t\t\t\t\t(\t(");
  appendFloats(out, key.position, 3);
  out.append(" )\n\t\t\t\t\t\t\t\t\t(");
  appendFloats(out, key.rotation, 4);
  out.append(" )\n\t\t\t\t\t\t\t\t)\n");
}

// The keys [begin, end) of bone j's track. Without keyframes no track is
// touched: an animation section that was never read leaves the tracks empty.
void writeKeys(TextSink& out, const Animation& a, std::size_t j, std::size_t firstBoneSlot, std::size_t begin,
               std::size_t end) {
  if (begin >= end) return;
  // Bones count from 0, but tracks are stored from firstBoneSlot on: with a slot of 1, bone 0
  // reads track 1.
  const TrackKeys track = a.track(j + firstBoneSlot);
  for (std::size_t k = begin; k < end; ++k) writeKey(out, track.key(k));
}

// Leaves four parentheses open (anim, frames, posquat and the key list) for the keys to follow.
// CLOSE_TRACK must come after them, whichever way the track is cut.
void openTrack(TextSink& out, Progress& progress, const Model& model, std::size_t j, std::size_t bones) {
  progress.showBone(static_cast<std::uint32_t>(j + 1), static_cast<std::uint32_t>(bones));
  out.append("\t\t\t\t(anim \n\t\t\t\t\t(parent \"");
  out.append(model.boneAt(j).name);
  out.append("\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n");
}

constexpr std::string_view CLOSE_TRACK = "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n";

// Adds the head, the tracks and the tail of one set, in that order, since the text only balances
// when the pieces are joined as added. The piece writers refer to the model and copy the plain
// numbers, so the model must outlive them.
void addAnimationSet(PieceSink& pieces, const Model& model, std::uint32_t i, std::uint32_t total, std::size_t bones,
                     std::size_t firstBoneSlot) {
  const Animation& a = model.animations[i];
  std::size_t headBytes = 200 + a.name.size();
  // The 14 covers a time of up to ten digits with its space, then two quotes and a space around
  // the string.
  for (std::size_t k = 0; k < a.keyframes.size(); ++k) headBytes += 14 + a.keyframes.values[k].size();
  pieces.add(
      [&a, i, total](TextSink& out, Progress& progress) {
        progress.text("Saving...Animation: ");
        progress.u32(i + 1);
        progress.text(" of ");
        progress.u32(total);
        out.append("\t(animset \"");
        out.append(a.name);
        out.append("\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t(");
        for (std::uint32_t time : a.keyframes.times) {
          out.u32(time);
          out.put(' ');
        }
        out.append(")\n\t\t\t\t)\n\t\t\t\t(values \n\t\t\t\t\t(");
        for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
          out.put('"');
          out.append(a.keyframes.values[k]);
          out.append("\" ");
        }
        // Closes the keyframe block but leaves the set, its anims block and the track list open;
        // the last piece closes these three.
        out.append(")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n");
        progress.text("      ");
        progress.mark();
      },
      headBytes);

  const std::size_t keys = a.keyframes.size();
  // Every track of a set has one key per keyframe, so this estimate holds for all its bones and
  // only the name length varies.
  const std::size_t trackBytes = 150 + keys * KEY_BYTES;
  // A set without keyframes lands in this branch if the fixed 150 bytes fit a piece, and still
  // writes each bone's track, with an empty key list. The size function refers to the local
  // trackBytes, so it is valid only until this function returns.
  if (trackBytes <= PIECE_BYTES) {
    // Whole tracks, several to a piece.
    addRangesBySize(
        pieces, bones, [&](std::size_t j) { return trackBytes + model.bones[j].name.size(); },
        [&model, &a, bones, firstBoneSlot, keys](TextSink& out, Progress& progress, std::size_t begin,
                                                 std::size_t end) {
          for (std::size_t j = begin; j < end; ++j) {
            openTrack(out, progress, model, j, bones);
            writeKeys(out, a, j, firstBoneSlot, 0, keys);
            out.append(CLOSE_TRACK);
          }
        });
  } else {
    // Long tracks: each bone's keys cut into pieces.
    for (std::size_t j = 0; j < bones; ++j) {
      // Progress is shown in the opening piece alone, so a bone counts once however many key
      // pieces follow.
      pieces.add([&model, j, bones](TextSink& out, Progress& progress) { openTrack(out, progress, model, j, bones); },
                 150 + model.bones[j].name.size());
      addRanges(pieces, keys, KEY_BYTES, [&a, j, firstBoneSlot](TextSink& out, std::size_t begin, std::size_t end) {
        writeKeys(out, a, j, firstBoneSlot, begin, end);
      });
      pieces.add([](TextSink& out, Progress&) { out.append(CLOSE_TRACK); }, CLOSE_TRACK.size());
    }
  }
  pieces.add(
      [](TextSink& out, Progress& progress) {
        progress.text("\n");
        progress.flush();
        out.append("\t\t\t)\n\t\t)\n\t)\n");
      },
      16);
}

}  // namespace

// Both ways of writing the sets go through here. With animations on but none in the model, neither
// a set nor the placeholder is added.
void addAnimationSets(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withAnims) {
    addPlaceholderSet(pieces);
  } else {
    // The bone count and the first slot depend on the model and options alone, so one value serves
    // all sets.
    const std::size_t bones = writtenBoneCount(model, options);
    const std::size_t firstBoneSlot = slotOfBone0(options.profile);
    const std::uint32_t total = static_cast<std::uint32_t>(model.animations.size());
    for (std::uint32_t i = 0; i < total; ++i) addAnimationSet(pieces, model, i, total, bones, firstBoneSlot);
  }
  // Matches no parenthesis opened in this section: it closes the one around the document, so it is
  // added in every case and must stay last.
  pieces.add([](TextSink& out, Progress&) { out.append(")\n"); }, 2);
}

// Adds no text of its own; it only connects the pieces to out and the console. progress is built
// first because pieces is constructed with it.
void writeAnimationSets(TextSink& out, const Model& model, const Options& options, Console& console) {
  ConsoleProgress progress(console);
  InlinePieces pieces(out, progress);
  addAnimationSets(pieces, model, options);
}

}  // namespace korvex
