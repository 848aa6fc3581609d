#include "gltf/skeleton.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gltf/transforms.h"
#include "model/facts.h"

namespace korvex {

namespace {

bool representable(const Matrix4& m) {
  for (double v : m.m) {
    if (!std::isfinite(static_cast<float>(v))) return false;
  }
  return true;
}

// Each bone's matrix as a bind pose in model space, mirrored into glTF's
// frame (S M S), so that its fit, its inverse and the nodes under it follow.
struct BindPoses {
  std::vector<Trs> bind;
  std::vector<Matrix4> world;  // bind composed back
  std::vector<bool> fitted;    // the matrix was no exact translation, rotation and scale (counted)
  std::shared_ptr<std::vector<Matrix4>> inverse;  // the inverse bind matrices, shared with their blob
};

BindPoses bindPoses(const Model& model, std::size_t joints, bool mirror, GlbMends& mends) {
  BindPoses poses{std::vector<Trs>(joints), std::vector<Matrix4>(joints), std::vector<bool>(joints, false),
                  std::make_shared<std::vector<Matrix4>>(joints)};
  for (std::size_t i = 0; i < joints; ++i) {
    Matrix4 m;
    for (int e = 0; e < 16; ++e) m.m[e] = finite(model.bones[i].matrix[e], mends);
    m = mirrored(m, mirror);
    Trs& bind = poses.bind[i];
    Matrix4& inverse = (*poses.inverse)[i];
    TrsFit fit = fitTrs(m, bind);
    if (fit == TrsFit::singular || !invertTrs(bind, inverse) || !representable(inverse)) {
      fit = TrsFit::singular;
      bind = Trs{};
      inverse = Matrix4{};
    }
    if (fit == TrsFit::nearest) ++mends[Mend::matricesFitted];
    if (fit == TrsFit::singular) ++mends[Mend::singularMatrices];
    poses.fitted[i] = fit != TrsFit::exact;
    poses.world[i] = composeTrs(bind);
  }
  return poses;
}

struct BoneTree {
  std::vector<std::size_t> parent;  // SIZE_MAX for the root
  std::vector<std::vector<std::size_t>> children;
};

// Parents from the depths of the pre-order listing.
BoneTree boneTree(const std::vector<std::size_t>& depths) {
  const std::size_t n = depths.size();
  BoneTree tree{std::vector<std::size_t>(n, SIZE_MAX), std::vector<std::vector<std::size_t>>(n)};
  std::vector<std::size_t> lastAtDepth;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t d = depths[i];
    lastAtDepth.resize(d + 1);
    lastAtDepth[d] = i;
    if (d > 0) {
      tree.parent[i] = lastAtDepth[d - 1];
      tree.children[tree.parent[i]].push_back(i);
    }
  }
  return tree;
}

// Whether any of v is past f32's range; each such value becomes to, of its
// sign (0 - to: a 0 stays +0).
bool outOfRange(double (&v)[3], double to) {
  bool past = false;
  for (double& x : v) {
    if (std::isfinite(static_cast<float>(x))) continue;
    x = x < 0.0 ? 0.0 - to : to;
    past = true;
  }
  return past;
}

// Bone i's transform under its parent. Below a parent stretched unevenly, a
// turned bone's own transform is no translation, rotation and scale: its
// nearest one is written, and counted as such unless its matrix was counted
// already. Its world is then not its matrix; its inverse bind matrix becomes
// the inverse of the world written, so that the mesh stays as stored in the
// bind pose; so too for a translation written as 0 and a scale written as 1.
// The parent's inverse is that of its world as written: the bones come in
// pre-order.
Trs localTransform(BindPoses& poses, std::size_t i, std::size_t parent, GlbMends& mends) {
  Trs local = poses.bind[i];
  const Matrix4 parentInverse = parent == SIZE_MAX ? Matrix4{} : (*poses.inverse)[parent];
  TrsFit fit = TrsFit::exact;
  if (parent != SIZE_MAX) {
    fit = fitTrs(multiply(parentInverse, poses.world[i]), local);
    if (fit == TrsFit::nearest && !poses.fitted[i]) ++mends[Mend::matricesFitted];
    if (fit == TrsFit::singular && !poses.fitted[i]) ++mends[Mend::singularMatrices];
  }
  // Past f32's range under a parent scaled very small: a translation is
  // written as 0, a scale as 1 (-1 where it is negative; a root's too, whose
  // columns are longer than f32 holds), and the inverse bind matrix follows
  // the world written.
  const bool translationPast = outOfRange(local.translation, 0.0);
  const bool scalePast = outOfRange(local.scale, 1.0);
  if (translationPast) ++mends[Mend::translationsOutOfRange];
  if (scalePast) ++mends[Mend::scalesOutOfRange];
  if (fit != TrsFit::exact || translationPast || scalePast) {
    Matrix4 localInverse;  // a singular fit is the identity, which inverts
    if (!invertTrs(local, localInverse)) {
      local = Trs{};
      localInverse = Matrix4{};
    }
    const Matrix4 written = multiply(localInverse, parentInverse);
    if (representable(written)) (*poses.inverse)[i] = written;
  }
  return local;
}

// The inverse bind matrices, column after column, the last row exact, and
// the skin of every joint.
void addSkin(GlbPlan& plan, std::shared_ptr<std::vector<Matrix4>> inverse) {
  const int view = plan.addView(plan.joints * 64, NO_TARGET, [inverse](BinarySink& out, GlbMends&) {
    for (const Matrix4& m : *inverse) {
      for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out.put(r == 3 ? (c == 3 ? 1.0f : 0.0f) : static_cast<float>(m.m[4 * r + c]));
      }
    }
  });
  const int ibm = plan.addAccessor(view, 0, FLOAT, plan.joints, "MAT4");
  Tree joints = array();
  for (std::size_t i = 0; i < plan.joints; ++i) joints.push_back(i);
  plan.skins.push_back(object({{"inverseBindMatrices", ibm}, {"joints", std::move(joints)}, {"skeleton", 0}}));
}

}  // namespace

void planSkeleton(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  if (!options.withBones) return;
  const std::vector<std::size_t> depths = nodeDepths(model);
  plan.joints = depths.size();
  if (plan.joints == 0) return;

  BindPoses poses = bindPoses(model, plan.joints, plan.mirrorX, mends);
  const BoneTree tree = boneTree(depths);
  const std::size_t flagged = writtenBoneCount(model, options);  // the bones of the LTA's node flags
  for (std::size_t i = 0; i < plan.joints; ++i) {
    const Trs local = localTransform(poses, i, tree.parent[i], mends);
    Tree node = object({{"translation", numbers(local.translation, 3)},
                        {"rotation", numbers(local.rotation, 4)},
                        {"scale", numbers(local.scale, 3)}});
    if (!tree.children[i].empty()) node.set("children", tree.children[i]);
    if (i < flagged) node.set("extras", object({{"nodeFlags", 0}}));
    plan.nodes.push_back({std::move(node), model.bones[i].name, 0, NameKind::bone, i});
  }
  plan.sceneNodes.push_back(0);
  addSkin(plan, std::move(poses.inverse));
}

void planSockets(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  if (!options.withSockets || !options.withBones) return;
  for (std::size_t place = 0; place < model.sockets.size(); ++place) {
    const Socket& s = model.sockets[place];
    double position[3], rotationXyzw[4], scale[3];
    for (int i = 0; i < 3; ++i) position[i] = finite(s.position[i], mends);
    for (int i = 0; i < 3; ++i) scale[i] = finite(s.scale[i], mends);
    rotation(s.rotation, rotationXyzw, mends);
    mirrorVector(position, plan.mirrorX);  // under a bone mirrored as its node is
    mirrorQuaternion(rotationXyzw, plan.mirrorX);
    const std::size_t index = plan.nodes.size();
    plan.nodes.push_back({object({{"translation", numbers(position, 3)},
                                  {"rotation", numbers(rotationXyzw, 4)},
                                  {"scale", numbers(scale, 3)}}),
                          s.name, 0, NameKind::socket, place});
    if (s.nodeIndex < plan.joints) {
      plan.nodes[s.nodeIndex].body["children"].push_back(index);
    } else {
      plan.sceneNodes.push_back(index);
    }
  }
}

}  // namespace korvex
