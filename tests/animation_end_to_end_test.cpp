// A model without meshes but with bones, weight sets, child models, two
// animations (one packed), sockets and bindings, converted by the program
// under every game option with and without -view. The binding, socket and
// animation-set blocks are compared whole.
#include <gtest/gtest.h>

#include <string>

#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

// Builds one small model in memory, writes it in the file layout of each profile, runs the
// converter on it and checks the console text and the resulting m.lta against strings spelled out
// by hand. The model and the expected strings are coupled: a value changed in modelFor must also
// change in BINDINGS, SOCKETS or animationSets. Only the animation tracks depend on the profile,
// so modelFor and animationSets test the same two flags, while the bindings and sockets are
// expected to be identical in every run.
TModel modelFor(std::uint16_t profile) {
  TModel m;
  m.bones = {bone("root", 1), bone("arm", 0)};
  m.weightSets = {{"upper", {1.0f, 0.5f}, std::nullopt}};
  m.childModels = {"Models\\hand.ltb"};

  TTrack a;  // key 1 is all zero and carries key 0
  a.positions = {{1, 2, 3}, {0, 0, 0}};
  a.rotations = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}};
  TTrack b;  // one key each: key 1 repeats it
  b.positions = {{-4, 0.25f, 8}};
  b.rotations = {{1, 0, 0, 0}};
  TAnimation idle;
  idle.translation[0] = 9;  // replaced by the binding
  idle.name = "idle";
  idle.keyframes = {{0, ""}, {100, "fx"}};
  // Filler for the bytes that follow the keyframes only in profiles without P_CARMS and P_VIEW. It
  // is nonzero so that reading it as key counts would throw the rest of the file out of step.
  idle.skipped22 = std::string(22, '\x55');
  // With either flag, slot 0 holds a constant pose that belongs to no bone, so the file carries a
  // track for both bones. Otherwise slot 0 is root itself, which gets that pose, and the file's
  // single track belongs to arm.
  bool slotZeroIsNoBone = (profile & (P_CARMS | P_VIEW)) != 0;
  idle.tracks = slotZeroIsNoBone ? std::vector<TTrack>{a, b} : std::vector<TTrack>{a};

  TTrack p;
  // Positions are in sixteenths, a negative one stored as inverted bits: 0x0018 is 24 / 16 = 1.5,
  // 0xFFE7 inverts to 24 and gives -1.5, and 0xFFFF inverts to 0 and gives -0.
  p.packedPositions = {{0x0018, 0xFFFF, 0xFFE7}};
  // Rotations are plain signed values over 32768: 0x4000 is 0.5, 0x8000 is -1 and 0x7FFF is 32767
  // / 32768, printed as 0.999969.
  p.packedRotations = {{0x4000, 0x8000, 0, 0x7FFF}};
  TAnimation walk;
  walk.name = "walk";
  walk.compression = 2;
  walk.interpTime = 50;
  walk.keyframes = {{7, "step"}};
  walk.tracks = slotZeroIsNoBone ? std::vector<TTrack>{p, p} : std::vector<TTrack>{p};
  m.animations = {idle, walk};

  TSocket muzzle;
  // Counts bones from 0 in every profile, so 1 is arm even where the track slots are shifted by
  // one.
  muzzle.nodeIndex = 1;
  muzzle.name = "muzzle";
  muzzle.position[2] = 0.5f;
  TSocket eye;  // the view bone, or no bone at all
  eye.nodeIndex = 2;
  eye.name = "eye";
  m.sockets = {muzzle, eye};

  TBinding idleBinding;  // no name: keeps "idle"
  idleBinding.dims[0] = 10;
  idleBinding.dims[1] = 20;
  idleBinding.dims[2] = 30;
  TBinding walkBinding;
  walkBinding.name = "Walk_Fast";
  walkBinding.translation[2] = 2.5f;
  // Bindings pair with animations by position, so a third one has no partner among two animations
  // and must not appear in the output.
  TBinding surplus;
  surplus.name = "dropped";
  m.bindings = {idleBinding, walkBinding, surplus};
  return m;
}

// The interp-time values come from the animations, as no binding sets one: 50 is walk's.
const std::string BINDINGS =
    "\t\t\t(anim-bindings \n\t\t\t\t(\n"
    "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \"idle\" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t(10.000000 20.000000 "
    "30.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 "
    ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time 200 )\n\t\t\t\t\t)\n"
    "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \"Walk_Fast\" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t(0.000000 "
    "0.000000 0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t(0.000000 0.000000 2.500000 "
    ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time 50 )\n\t\t\t\t\t)\n"
    "\t\t\t\t)\n\t\t\t)\n";

const std::string SOCKETS =
    "    \t(add-sockets \n\t\t\t\t(\n"
    "\t\t\t\t\t(socket \"muzzle\" \n\t\t\t\t\t\t(parent \"arm\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(0.000000 "
    "0.000000 0.500000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 "
    ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(1.000000 1.000000 1.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n"
    "\t\t\t\t\t(socket \"eye\" \n\t\t\t\t\t\t(parent \"\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(0.000000 0.000000 "
    "0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 "
    ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(1.000000 1.000000 1.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n"
    "\t\t\t\t)\n\t\t\t)\n";

std::string keyLine(const char* position, const char* rotation) {
  return std::string("\t\t\t\t\t\t\t\t(\t(") + position + " )\n\t\t\t\t\t\t\t\t\t(" + rotation +
         " )\n\t\t\t\t\t\t\t\t)\n";
}

std::string boneBlock(const char* name, const std::string& keys) {
  return std::string("\t\t\t\t(anim \n\t\t\t\t\t(parent \"") + name +
         "\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n" + keys +
         "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n";
}

// Each bone needs one key line per keyframe, two for idle and one for walk, which is why the pose
// and b are doubled in idle.
std::string animationSets(bool slotZeroIsNoBone) {
  const std::string pose = keyLine("0.000000 0.000000 0.000000", "0.000000 1.000000 0.000000 0.000000");
  const std::string a = keyLine("1.000000 2.000000 3.000000", "0.000000 0.000000 0.000000 1.000000") +
                        keyLine("1.000000 2.000000 3.000000", "0.500000 0.500000 0.500000 0.500000");
  const std::string b = keyLine("-4.000000 0.250000 8.000000", "1.000000 0.000000 0.000000 0.000000");
  // The middle position keeps its minus sign because the key is only partly zero, so it is not
  // replaced by an earlier key.
  const std::string p = keyLine("1.500000 -0.000000 -1.500000", "0.500000 -1.000000 0.000000 0.999969");
  const std::string end = "\t\t\t)\n\t\t)\n\t)\n";
  std::string idle =
      "\t(animset \"idle\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t(0 100 )\n\t\t\t\t)\n"
      "\t\t\t\t(values \n\t\t\t\t\t(\"\" \"fx\" )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n";
  idle += slotZeroIsNoBone ? boneBlock("root", a) + boneBlock("arm", b + b)
                           : boneBlock("root", pose + pose) + boneBlock("arm", a);
  std::string walk =
      "\t(animset \"Walk_Fast\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t(7 )\n\t\t\t\t)\n"
      "\t\t\t\t(values \n\t\t\t\t\t(\"step\" )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n";
  walk += slotZeroIsNoBone ? boneBlock("root", p) + boneBlock("arm", p) : boneBlock("root", pose) + boneBlock("arm", p);
  // The last parenthesis closes the outermost list, so this text has to reach the very end of the
  // file.
  return idle + end + walk + end + ")\n";
}

// Returns the text from the first from up to, but without, the next to. A missing marker comes
// back as a message, so the comparison fails and names it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  std::size_t a = text.find(from);
  if (a == std::string::npos) return "(missing " + from + ")";
  std::size_t b = text.find(to, a);
  if (b == std::string::npos) return "(missing " + to + ")";
  return text.substr(a, b - a);
}

TEST(AnimationEndToEnd, EveryGameOptionWithAndWithoutView) {
  struct Row {
    const char* option;
    std::uint16_t profile;
  };
  // -satk shares the profile of -tron, so both must read the same file layout and write the same
  // output.
  const Row rows[] = {{"-roe", P_ROE}, {"-tron", P_TRON}, {"-satk", P_TRON}, {"-carms", P_CARMS}};
  for (const Row& row : rows) {
    for (bool view : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.option << (view ? " -view" : ""));
      std::uint16_t profile = static_cast<std::uint16_t>(row.profile | (view ? P_VIEW : 0));
      TempDir dir;
      writeFile(dir.file("m.ltb"), buildLtb(modelFor(profile), profile));
      std::vector<std::string> args = {dir.file("m.ltb"), row.option};
      if (view) args.push_back("-view");
      RunResult r = runBinary(args);
      // A failure here ends the whole test, so the remaining options are not run.
      ASSERT_EQ(r.status, 0) << r.out;
      // The names are printed as stored in the animation section, hence walk and not Walk_Fast,
      // which the binding brings in for the output.
      EXPECT_NE(r.out.find("Reading in Animations: ...\nidle\nwalk\n=============================\nReading in Sockets"),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("Animations:     2\nSockets:        2\n"), std::string::npos) << r.out;
      // The count stays at two bones even where there are three track slots, since the constant
      // pose of slot 0 is not saved as a bone.
      EXPECT_NE(r.out.find("Saving...Animation: 1 of 2      Bone 1 of 2Bone 2 of 2\n"
                           "Saving...Animation: 2 of 2      Bone 1 of 2Bone 2 of 2\n"),
                std::string::npos)
          << r.out;

      std::string lta = readTextFile(dir.file("m.lta"));
      EXPECT_EQ(between(lta, "\t\t\t(anim-bindings", "\t\t\t(set-node-flags"), BINDINGS);
      EXPECT_EQ(between(lta, "    \t(add-sockets", "(add-childmodels"), SOCKETS);
      // Ends the block just before the animation sets. It matches on walk's compression of 2 as
      // the last entry, so changing that value or adding an animation after walk means changing
      // this marker.
      const std::string toolsEnd = "(compression-type 2 )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t)\n";
      std::size_t sets = lta.find(toolsEnd);
      ASSERT_NE(sets, std::string::npos);
      EXPECT_EQ(lta.substr(sets + toolsEnd.size()), animationSets((profile & (P_CARMS | P_VIEW)) != 0));
    }
  }
}

}  // namespace
}  // namespace korvex::test
