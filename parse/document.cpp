// The document frame and the on-load commands: animation bindings, node
// flags, command string, LOD groups, radius, sockets, child models, weight
// sets and the deformers; then the hierarchy, the shapes, the tools info and
// the animation sets, each in the place the writer gives it.
#include "parse/document.h"

#include <unordered_map>

#include "model/facts.h"
#include "parse/animation_sets.h"
#include "parse/deformer.h"
#include "parse/hierarchy.h"
#include "parse/shape.h"

namespace korvex {

namespace {

// n floats in parentheses.
void floatList(LtaTokens& in, float* v, std::size_t n) {
  in.open();
  for (std::size_t i = 0; i < n; ++i) v[i] = in.f32();
  in.close();
}

// (block (f f f)): a block of one list of n floats.
void floatBlock(LtaTokens& in, Block b, float* v, std::size_t n) {
  in.enter(b);
  floatList(in, v, n);
  in.close();
}

void nameBlock(LtaTokens& in, Block b, std::string& name) {
  in.enter(b);
  name = in.name();
  in.close();
}

void parseBindings(LtaTokens& in, Model& model) {
  in.enter(Block::AnimBindings);
  in.open();
  while (!in.atClose()) {
    Animation& a = model.animations.emplace_back();
    if (model.animations.size() > UINT16_MAX) in.fail("more than 65535 animations, more than the model holds");
    in.enter(Block::AnimBinding);
    nameBlock(in, Block::Name, a.name);
    floatBlock(in, Block::Dims, a.dims, 3);
    floatBlock(in, Block::Translation, a.translation, 3);
    in.enter(Block::InterpTime);
    a.interpTime = in.u32();
    in.close();
    in.close();
  }
  in.close();
  in.close();
}

void parseNodeFlags(LtaTokens& in, Model& model, const Options& options) {
  in.enter(Block::SetNodeFlags);
  in.open();
  while (!in.atClose()) {
    if (model.bones.size() == UINT16_MAX) in.fail("more than 65535 bones, more than the model holds");
    in.open();
    Bone& bone = model.bones.emplace_back();
    bone.name = in.name();
    bone.index = static_cast<std::uint16_t>(model.bones.size() - 1);
    (void)in.whole(INT32_MIN, INT32_MAX);  // the flags, which the model does not hold
    in.close();
  }
  in.close();
  in.close();
  model.boneCount = static_cast<std::uint16_t>(model.bones.size());
  // A view model holds one more record after the written bones.
  if ((options.profile & VIEW_MODEL) != 0) model.bones.emplace_back().index = model.boneCount;
}

void parseLodGroups(LtaTokens& in, Model& model) {
  in.enter(Block::LodGroups);
  in.open();
  while (!in.atClose()) {
    in.enter(Block::CreateLodGroup);
    Mesh& mesh = model.meshes.emplace_back();
    const std::string_view name = in.heldName();
    // Meshes of one name share its bytes, as the reader shares them.
    if (model.meshes.size() >= 2 && model.meshes[model.meshes.size() - 2].name == name) {
      mesh.name = model.meshes[model.meshes.size() - 2].name;
    } else {
      mesh.name = SharedName(std::string(name));
    }
    in.advance();
    in.enter(Block::LodDists);
    in.open();
    while (!in.atClose()) mesh.lodDistances.push_back(in.f32());
    in.close();
    in.close();
    if (mesh.lodDistances.size() > INT16_MAX) in.fail("more than 32767 LODs, more than the model holds");
    mesh.lods.resize(mesh.lodDistances.size());
    mesh.lodCount = static_cast<std::int16_t>(mesh.lods.size());
    in.enter(Block::Shapes);
    in.open();
    for (std::size_t k = 0; k < mesh.lods.size(); ++k) in.nameOf(shapeName(mesh, k), "the shape");
    in.close();
    in.close();
    in.close();
  }
  in.close();
  in.close();
  model.meshCount = static_cast<std::uint32_t>(model.meshes.size());
}

// A socket's parent, looked up once the bones are known.
struct SocketParent {
  std::string name;
  Place place;
};

void parseSockets(LtaTokens& in, Model& model, std::vector<SocketParent>& parents) {
  in.open();
  while (!in.atClose()) {
    in.enter(Block::Socket);
    Socket& s = model.sockets.emplace_back();
    s.name = in.name();
    in.enter(Block::Parent);
    parents.push_back({std::string(in.heldName()), in.place()});
    in.advance();
    in.close();
    floatBlock(in, Block::Pos, s.position, 3);
    floatBlock(in, Block::Quat, s.rotation, 4);
    floatBlock(in, Block::Scale, s.scale, 3);
    in.close();
  }
  in.close();
  in.close();
  model.socketCount = static_cast<std::uint32_t>(model.sockets.size());
}

// Each socket's node: the first bone of its parent's name; an empty parent
// that no bone has is a node outside the bones.
void placeSockets(const LtaTokens& in, Model& model, const std::vector<SocketParent>& parents) {
  std::unordered_map<std::string_view, std::uint32_t> bones;
  for (std::size_t i = model.bones.size(); i-- > 0;) bones[model.bones[i].name] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < parents.size(); ++i) {
    const auto found = bones.find(parents[i].name);
    if (found != bones.end()) {
      model.sockets[i].nodeIndex = found->second;
    } else if (parents[i].name.empty()) {
      model.sockets[i].nodeIndex = UINT32_MAX;
    } else {
      in.failAt(parents[i].place, "the socket's parent names no bone");
    }
  }
}

void parseChildModels(LtaTokens& in, Model& model) {
  in.open();
  while (!in.atClose()) {
    in.enter(Block::ChildModel);
    in.enter(Block::Filename);
    // The writer ends a name with "a" for its last byte ("arm.ltb" is written
    // "arm.lta"); the model holds the binary model's name.
    std::string name = in.name();
    if (!name.empty() && name.back() == 'a') name.back() = 'b';
    in.close();
    in.enter(Block::SaveIndex);
    const std::uint32_t saved = static_cast<std::uint32_t>(model.childModels.size() + 1);
    const Place at = in.place();
    if (in.u32() != saved) in.failAt(at, "save-index " + std::to_string(saved) + " expected: child models are saved in order");
    in.close();
    in.close();
    model.childModels.push_back(name);
  }
  in.close();
  in.close();
  model.childModelCount = static_cast<std::uint32_t>(model.childModels.size() + 1);
}

void parseWeightSets(LtaTokens& in, Model& model) {
  in.open();
  while (!in.atClose()) {
    in.enter(Block::AnimWeightSet);
    in.enter(Block::Name);
    std::string name = in.name();
    in.close();
    in.enter(Block::Weights);
    in.open();
    while (!in.atClose()) {
      model.weightSets.reserveWeights(1);
      model.weightSets.addWeight(in.f32());
    }
    in.close();
    in.close();
    in.close();
    model.weightSets.add(name);
  }
  in.close();
  in.close();
}

// The next block of a list, entered ("(" and its name taken), or none at the
// list's ")".
struct NextBlock {
  bool any = false;
  Block block = Block::Model;
  Place where;
};

NextBlock nextBlock(LtaTokens& in) {
  NextBlock n;
  if (in.atClose()) return n;
  n.any = true;
  n.block = in.enterAny(n.where);
  return n;
}

void require(const LtaTokens& in, const NextBlock& next, Block want) {
  if (!next.any) in.fail("missing block (" + std::string(blockWord(want)) + ")");
  if (next.block != want) {
    in.failAt(next.where, "block (" + std::string(blockWord(next.block)) + ") in the wrong place: (" +
                              std::string(blockWord(want)) + ") must stand here");
  }
}

void parseToolsInfo(LtaTokens& in) {
  in.enter(Block::ToolsInfo);
  in.open();
  in.enter(Block::CompileOptions);
  in.open();
  in.enter(Block::CompressionType);
  (void)in.whole(INT32_MIN, INT32_MAX);  // always 2: the model holds no such setting
  in.close();
  in.close();
  in.close();
  in.close();
  in.close();
}

Model parseTokens(LtaTokens& in, const std::string& path, const Options& options) {
  Model model;
  model.inputPath = path;
  in.enter(Block::Model);
  in.enter(Block::OnLoadCmds);
  in.open();
  parseBindings(in, model);
  parseNodeFlags(in, model, options);
  in.enter(Block::SetCommandString);
  model.commandString = in.name();
  in.close();
  parseLodGroups(in, model);
  in.enter(Block::SetGlobalRadius);
  model.globalRadius = in.f32();
  in.close();
  in.enter(Block::AddNodeObbList);
  in.open();
  in.close();
  in.close();

  // The optional blocks, in order; the deformers follow them.
  std::vector<SocketParent> parents;
  NextBlock next = nextBlock(in);
  if (options.withSockets && next.any && next.block == Block::AddSockets) {
    parseSockets(in, model, parents);
    next = nextBlock(in);
  }
  if (options.withChildModels) {
    require(in, next, Block::AddChildModels);
    parseChildModels(in, model);
    next = nextBlock(in);
  }
  if (options.withWeightSets) {
    require(in, next, Block::AnimWeightSets);
    parseWeightSets(in, model);
    next = nextBlock(in);
  }
  for (Mesh& mesh : model.meshes) {
    for (std::size_t k = 0; k < writtenLodCount(mesh, options); ++k) {
      if (!next.any) in.fail("missing block (add-deformer) of the shape \"" + shapeName(mesh, k).substr(0, 40) + "\"");
      require(in, next, Block::AddDeformer);
      parseDeformer(in, model, mesh, k, options);
      next = nextBlock(in);
    }
  }
  if (next.any) {
    in.failAt(next.where, "block (" + std::string(blockWord(next.block)) + ") in the wrong place: ) must stand here");
  }
  in.close();
  in.close();

  parseHierarchy(in, model, options);
  placeSockets(in, model, parents);
  for (Mesh& mesh : model.meshes) {
    for (std::size_t k = 0; k < writtenLodCount(mesh, options); ++k) parseShape(in, mesh, k, options);
  }
  parseToolsInfo(in);
  parseAnimationSets(in, model, options);
  in.close();
  if (in.token() != Token::End) in.fail("text after the end of the document: " + in.shown());
  return model;
}

}  // namespace

Model parseLtaDocument(std::string_view bytes, const std::string& path, const Options& options) {
  LtaTokens in(bytes, path);
  return parseTokens(in, path, options);
}

Model parseLtaSource(LtaSource& source, const std::string& path, const Options& options, std::size_t windowBytes) {
  LtaTokens in(source, path, windowBytes);
  return parseTokens(in, path, options);
}

}  // namespace korvex
