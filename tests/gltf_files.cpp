#include "gltf_files.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "ltb/header.h"
#include "ltb/input.h"
#include "platform/console.h"

namespace korvex::test {

bool readModel(const std::vector<std::uint8_t>& bytes, Options& options, Model& model) {
  Console silent(Console::Mode::Silent);
  ByteReader in(bytes.data(), bytes.size());
  try {
    readLtbBytes(in, model, options, silent);
  } catch (const Stop&) {
    return false;
  }
  return true;
}

std::vector<std::uint8_t> glbOf(const TModel& m, std::uint16_t profile, GlbMends& mends, Options options) {
  TModel laid = m;
  laid.version = versionFor(profile);
  options.profile = profile;
  Model model;
  model.inputPath = "models/test.ltb";
  if (!readModel(buildLtb(laid, profile), options, model)) return {};
  return writeGlb(model, options, mends);
}

bool loadGlb(const std::vector<std::uint8_t>& glb, tinygltf::Model& out, std::string& err, std::string& warn) {
  tinygltf::TinyGLTF loader;
  return loader.LoadBinaryFromMemory(&out, &err, &warn, glb.data(), static_cast<unsigned>(glb.size()));
}

}  // namespace korvex::test
