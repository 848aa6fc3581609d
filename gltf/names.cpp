#include "gltf/names.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/content_hash.h"

namespace korvex {

namespace {

std::uint64_t hashOf(const std::string& name) {
  ContentHash hash;
  hash.add(name.data(), name.size());
  return hash.value();
}

}  // namespace

void nameNodes(GlbPlan& plan) {
  std::vector<std::uint64_t> hashes;
  hashes.reserve(plan.nodes.size());
  std::unordered_set<std::uint64_t> written;  // every node's name as written without a repeat
  for (NamedJson& node : plan.nodes) {
    node.repeat = 0;
    hashes.push_back(hashOf(writtenName(node)));
    written.insert(hashes.back());
  }
  std::unordered_set<std::uint64_t> taken;             // the names given so far
  std::unordered_map<std::uint64_t, std::uint32_t> next;  // the repeat to try next, by name
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    if (taken.insert(hashes[i]).second) continue;
    NamedJson& node = plan.nodes[i];
    std::uint32_t& repeat = next.try_emplace(hashes[i], 1).first->second;
    const std::string base = writtenName(node) + ".";
    for (;; ++repeat) {
      const std::uint64_t h = hashOf(base + decimal(repeat));
      if (written.count(h) == 0 && taken.insert(h).second) break;
    }
    node.repeat = repeat++;
  }
  // A mesh is named as the one node that holds it.
  for (const NamedJson& node : plan.nodes) {
    const auto mesh = node.body->find("mesh");
    if (mesh != node.body->end()) plan.meshes.at(mesh->get<std::size_t>()).repeat = node.repeat;
  }
}

}  // namespace korvex
