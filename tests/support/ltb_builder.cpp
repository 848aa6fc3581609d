/*
 * Turns a TModel description into the bytes of an LTB file, little-endian on any host. buildLtb
 * passes one ByteWriter through the section writers in file order; bytes are appended, except for
 * three header fields that are patched in place. Counts come from the lists unless an optional
 * override is set. An override changes the number written but not the list items that follow, so a
 * test can describe a file whose counts disagree with its data. The profile matters in just two
 * places: the vertex layout of a LOD and the animation section.
 */
#include "support/ltb_builder.h"

#include <cstring>

namespace korvex::test {

void ByteWriter::u16(std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v));
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::f32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  u32(bits);
}

void ByteWriter::name(const std::string& s) {
  // The length field has 16 bits, so s may hold at most 65535 bytes for the length to match what
  // follows.
  u16(static_cast<std::uint16_t>(s.size()));
  raw(s);
}

// Overwrites bytes that are already there and never grows the buffer, so offset + 1 must lie
// inside it.
void ByteWriter::putU16At(std::size_t offset, std::uint16_t v) {
  bytes[offset] = static_cast<std::uint8_t>(v);
  bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void ByteWriter::putU32At(std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reduces the two type words to one effective type, then derives from it which vertex fields and
// which kind of bone data writeLod emits.
TLayout layoutOf(const TLod& lod, std::uint16_t profile) {
  bool carms = (profile & P_CARMS) != 0;
  TLayout l;
  // This test comes first because a typeF of 3 decides the layout under every profile, whatever
  // typeS holds.
  if (lod.typeF == 3) {
    l.type = 5;
  } else if (carms && lod.typeS == 1) {
    // With typeF 2 and typeS 1, Combat Arms gets type 2 here, while the other profiles fall
    // through to typeS and get type 1.
    l.type = lod.typeF;
  } else {
    l.type = lod.typeS;
  }
  switch (l.type) {
    case 1:
      // Rigid vertices keep the default layout; under Combat Arms they still carry weight blocks,
      // unless lodKind is 4.
      l.postData = carms && lod.lodKind != 4;
      break;
    case 2:
      l.weights = true;
      // UVs need typeF 4 here, so typeS 2 with typeF 1 gives vertices of 9 floats (position,
      // weights, normal) and typeF 4 gives 11.
      l.uvs = lod.typeF == 4;
      l.postData = true;
      break;
    case 3:
    case 4:
      l.weights = true;
      l.postData = true;
      break;
    case 5:
      l.weights = true;
      l.uvs = false;
      l.extraBytes = 4;
      l.postData = true;
      break;
    // Unlisted types keep the TLayout defaults: UVs, no weights, and two bone bytes in place of
    // the blocks.
    default:
      break;
  }
  return l;
}

// One slot per bone, and one more under Combat Arms or view: 20 bones give 20 or 21. The tracks of
// a TAnimation start at slot 1, so a complete list holds one fewer than this.
std::uint32_t trackSlots(std::uint16_t boneCount, std::uint16_t profile) {
  return boneCount + ((profile & (P_CARMS | P_VIEW)) != 0 ? 1u : 0u);
}

namespace {

void writeLod(ByteWriter& w, const TLod& lod, std::uint16_t profile) {
  w.u32(lod.textureCount);
  // All four texture words are written whatever textureCount says; the field has a fixed size.
  for (std::uint32_t t : lod.textures) w.u32(t);
  w.u32(lod.renderStyle);
  w.u8(lod.renderPriority);
  w.u32(lod.lodKind);
  w.u32(lod.dropped);
  w.u32(lod.vertexCount.value_or(static_cast<std::uint32_t>(lod.vertices.size())));
  w.u32(lod.triangleCount.value_or(static_cast<std::uint32_t>(lod.indices.size() / 3)));
  w.u32(lod.typeF);
  w.u32(lod.typeS);
  if (lod.lodKind == 4) w.zeros(20);
  if (lod.lodKind == 5) w.zeros(18);
  TLayout l = layoutOf(lod, profile);
  for (const TVertex& v : lod.vertices) {
    w.floats(v.position, 3);
    if (l.weights) w.floats(v.weights, 3);
    w.floats(v.normal, 3);
    // extraBytes counts bytes and extra holds floats, so 4 bytes mean one float per vertex.
    for (std::uint32_t e = 0; e < l.extraBytes / 4; ++e) w.f32(e < v.extra.size() ? v.extra[e] : 0.0f);
    if (l.uvs) w.floats(v.uv, 2);
  }
  for (std::uint16_t i : lod.indices) w.u16(i);
  if (l.postData) {
    w.u32(lod.blockCount.value_or(static_cast<std::uint32_t>(lod.blocks.size())));
    for (const TWeightBlock& b : lod.blocks) {
      w.i16(b.start);
      w.i16(b.count);
      for (std::uint8_t x : b.bones) w.u8(x);
      w.u32(b.indexValue);
    }
    // The trailer's length is a single byte, so it may hold at most 255 bytes.
    w.u8(static_cast<std::uint8_t>(lod.trailer.size()));
    w.raw(lod.trailer);
  } else {
    w.u8(lod.boneByte0);
    w.u8(lod.bone);
  }
}

void writeTrack(ByteWriter& w, const TTrack& t, std::uint32_t compression) {
  // Kind 0 has no counts in the file: one byte, then the bare keys. positionCount and
  // rotationCount therefore have no effect here.
  if (compression == 0) {
    w.u8(t.kind0Byte);
    for (const auto& p : t.positions) w.floats(p.data(), 3);
    for (const auto& r : t.rotations) w.floats(r.data(), 4);
    return;
  }
  if (compression == 2) {
    w.u32(t.positionCount.value_or(static_cast<std::uint32_t>(t.packedPositions.size())));
    for (const auto& p : t.packedPositions)
      for (std::uint16_t x : p) w.u16(x);
  } else {
    w.u32(t.positionCount.value_or(static_cast<std::uint32_t>(t.positions.size())));
    for (const auto& p : t.positions) w.floats(p.data(), 3);
  }
  // Kind 3 is mixed: its positions were written as floats above, but its rotations are packed. A
  // test must fill the lists that match the kind, since the others are ignored.
  if (compression == 2 || compression == 3) {
    w.u32(t.rotationCount.value_or(static_cast<std::uint32_t>(t.packedRotations.size())));
    for (const auto& r : t.packedRotations)
      for (std::uint16_t x : r) w.u16(x);
  } else {
    w.u32(t.rotationCount.value_or(static_cast<std::uint32_t>(t.rotations.size())));
    for (const auto& r : t.rotations) w.floats(r.data(), 4);
  }
}

}  // namespace

void writeHeader(ByteWriter& w, const TModel& m) {
  // The patches below use offsets from the start of the buffer, so w must be empty when this is
  // called.
  w.zeros(84);
  w.putU16At(20, m.version);
  w.putU16At(28, m.animationCount.value_or(static_cast<std::uint16_t>(m.animations.size())));
  w.putU16At(32, m.boneCount.value_or(static_cast<std::uint16_t>(m.bones.size())));
  w.name(m.commandString);
  w.f32(m.globalRadius);
  w.zeros(4);
  w.u32(m.meshCount.value_or(static_cast<std::uint32_t>(m.meshes.size())));
}

void writeMeshSection(ByteWriter& w, const TModel& m, std::uint16_t profile) {
  for (const TMesh& mesh : m.meshes) {
    w.name(mesh.name);
    std::uint16_t lodCount = mesh.lodCount.value_or(static_cast<std::uint16_t>(mesh.lods.size()));
    w.u16(lodCount);
    w.u16(mesh.skipped);
    // Distances follow lodCount, not the LOD list. With lodCount 3, one LOD and no distances, this
    // writes 10, 20 and 30, and then a single LOD.
    for (std::uint16_t k = 0; k < lodCount; ++k) {
      w.f32(k < mesh.distances.size() ? mesh.distances[k] : 10.0f * static_cast<float>(k + 1));
    }
    w.u32(mesh.dropped[0]);
    w.u32(mesh.dropped[1]);
    for (const TLod& lod : mesh.lods) writeLod(w, lod, profile);
  }
}

void writeBoneSection(ByteWriter& w, const TModel& m) {
  for (const TBone& b : m.bones) {
    w.name(b.name);
    w.u16(b.index);
    w.u8(b.pad);
    w.floats(b.matrix, 16);
    w.u32(b.childCount);
  }
}

void writeWeightSetSection(ByteWriter& w, const TModel& m) {
  w.u32(m.weightSetCount.value_or(static_cast<std::uint32_t>(m.weightSets.size())));
  for (const TWeightSet& s : m.weightSets) {
    w.name(s.name);
    w.u32(s.weightCount.value_or(static_cast<std::uint32_t>(s.weights.size())));
    w.floats(s.weights.data(), s.weights.size());
  }
}

void writeChildModelSection(ByteWriter& w, const TModel& m) {
  // The stored count is one more than the names that follow: two child models write 3 and then two
  // names.
  w.u32(m.childModelCount.value_or(static_cast<std::uint32_t>(m.childModels.size() + 1)));
  for (const std::string& c : m.childModels) w.name(c);
}

void writeAnimationSection(ByteWriter& w, const TModel& m, std::uint16_t profile) {
  bool skip22 = (profile & (P_CARMS | P_VIEW)) == 0;
  w.u32(m.animationLead);
  for (const TAnimation& a : m.animations) {
    w.floats(a.translation, 3);
    w.name(a.name);
    w.u32(a.compression);
    w.u32(a.interpTime);
    w.u32(a.keyframeCount.value_or(static_cast<std::uint32_t>(a.keyframes.size())));
    for (const TKeyframe& k : a.keyframes) {
      w.u32(k.time);
      w.name(k.value);
    }
    if (skip22) w.raw(a.skipped22);
    for (const TTrack& t : a.tracks) writeTrack(w, t, a.compression);
    // A default track is one zero byte for kind 0, and two zero counts (8 bytes) for the other
    // kinds.
    const TTrack keyless;
    for (std::uint32_t t = 0; t < a.keylessTracks; ++t) writeTrack(w, keyless, a.compression);
  }
}

void writeSocketSection(ByteWriter& w, const TModel& m) {
  w.u32(m.socketCount.value_or(static_cast<std::uint32_t>(m.sockets.size())));
  for (const TSocket& s : m.sockets) {
    w.u32(s.nodeIndex);
    w.name(s.name);
    w.floats(s.position, 3);
    w.floats(s.rotation, 4);
    w.floats(s.scale, 3);
  }
}

void writeBindingBlock(ByteWriter& w, const TModel& m) {
  w.u16(m.bindingCount.value_or(static_cast<std::uint16_t>(m.bindings.size())));
  w.zeros(2);
  for (const TBinding& b : m.bindings) {
    w.name(b.name);
    w.floats(b.dims, 3);
    w.floats(b.translation, 3);
  }
}

// endAfter cuts the file on a section boundary. The header is written in full before that, so its
// counts still describe sections that the cut leaves out.
std::vector<std::uint8_t> buildLtb(const TModel& m, std::uint16_t profile) {
  ByteWriter w;
  writeHeader(w, m);
  if (m.endAfter == EndAfter::Header) return w.bytes;
  writeMeshSection(w, m, profile);
  if (m.endAfter == EndAfter::Meshes) return w.bytes;
  writeBoneSection(w, m);
  if (m.endAfter == EndAfter::Bones) return w.bytes;
  writeWeightSetSection(w, m);
  if (m.endAfter == EndAfter::WeightSets) return w.bytes;
  writeChildModelSection(w, m);
  if (m.endAfter == EndAfter::ChildModels) return w.bytes;
  writeAnimationSection(w, m, profile);
  if (m.endAfter == EndAfter::Animations) return w.bytes;
  writeSocketSection(w, m);
  if (m.endAfter == EndAfter::Sockets) return w.bytes;
  writeBindingBlock(w, m);
  return w.bytes;
}

TBone bone(const std::string& name, std::uint32_t childCount) {
  TBone b;
  b.name = name;
  b.childCount = childCount;
  return b;
}

// Sets only typeS; typeF keeps its default of 1, so typeS 2 gives a LOD without UVs.
TLod simpleLod(std::uint32_t typeS, std::size_t vertexCount, std::size_t triangleCount) {
  TLod lod;
  lod.typeS = typeS;
  for (std::size_t i = 0; i < vertexCount; ++i) {
    TVertex v;
    float f = static_cast<float>(i);
    v.position[0] = f;
    v.position[1] = 2 * f;
    v.position[2] = 3 * f;
    v.uv[0] = f / 10.0f;
    v.uv[1] = 1.0f - f / 10.0f;
    lod.vertices.push_back(v);
  }
  for (std::size_t t = 0; t < triangleCount; ++t) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Triangle t uses vertices t, t + 1 and t + 2, wrapped to stay in range: with 4 vertices,
      // triangle 2 is 2, 3, 0. The zero case avoids a modulo by zero and leaves indices that point
      // at no vertex.
      lod.indices.push_back(static_cast<std::uint16_t>(vertexCount == 0 ? 0 : (t + c) % vertexCount));
    }
  }
  return lod;
}

}  // namespace korvex::test
