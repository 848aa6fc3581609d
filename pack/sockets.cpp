// Socket section: u32 socket count, then per socket
//   u32 node index (its parent's position in the bones), u16 name length +
//   name, 3 x f32 position, 4 x f32 rotation, 3 x f32 scale.
#include "pack/sockets.h"

#include "pack/pack_stop.h"

namespace korvex {

void packSocketSection(ByteSink& out, const Model& model, const Options& options) {
  const std::size_t count = options.withSockets ? model.sockets.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    checkNameLength(model.sockets[i].name, {PackSection::Socket, i, model.sockets[i].name}, "name");
  }
  checkCount(count, 0xFFFFFFFF, {}, "the socket count");
  out.u32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const Socket& s = model.sockets[i];
    out.u32(s.nodeIndex);
    out.name(s.name);
    out.f32s(s.position, 3);
    out.f32s(s.rotation, 4);
    out.f32s(s.scale, 3);
  }
}

}  // namespace korvex
