// What the LTA text of a model carries: a model cut down to it, as the LTA
// parser makes one (every other field at its default), for the tests that
// hold the packer to models of parsed text.
#pragma once

#include "model/model.h"
#include "model/options.h"

namespace korvex::test {

// Sets every field of model that its LTA text under options does not carry
// to what a model parsed from that text holds, and keeps its LTA text as it
// is. Fields that the LTA does not carry:
//   - the counts of the header and of each list (meshCount, boneCount,
//     animationCount, socketCount, childModelCount), meshType, inputPath;
//   - per mesh: lodCount; the LODs past the first under -no_lods, and LOD
//     distances past the LODs;
//   - per LOD: vertexCount, indexCount, meshType, the textures past the
//     texture count; the texture coordinates of vertices no triangle corner
//     names (all of them under Combat Arms);
//   - per vertex: the fourth bone and the empty slots; the weights and bones
//     the weight line does not write (the line's entries are kept in slots
//     0, 1, 2, a line of no entry as a weight on no bone);
//   - per bone: its index; the matrix and child count of bones outside the
//     hierarchy's tree, a child count below 1 as 0;
//   - weight-set names from their first zero byte; each child-model name's
//     last byte, which the LTA writes as "a";
//   - per animation: the compression; keys past the keyframes and track slots
//     of no bone (slot 0 of Combat Arms and view models), each bone's track
//     as its keyframes' keys, none without keyframes;
//   - per socket: its node, beyond the name of its parent (the first bone of
//     that name; past the bones when none has it);
//   - the sections the options leave out: weight sets, child models,
//     animations (-no_anims writes a placeholder, which is no animation),
//     sockets.
void keepWhatTheLtaCarries(Model& model, const Options& options);

}  // namespace korvex::test
