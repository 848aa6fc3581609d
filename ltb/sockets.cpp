// Socket section: u32 socket count, then per socket
//   u32 node index (position in the bones), u16 name length + name,
//   3 x f32 position, 4 x f32 rotation, 3 x f32 scale (46 bytes + the name).
#include "ltb/sockets.h"

#include "ltb/dumps.h"
#include "model/ltb_places.h"
#include "platform/console.h"

namespace korvex {

namespace {

void dumpFloats(DumpFile& dump, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) dump.text("\t");
    dump.showpoint(v[i]);
  }
  dump.newline();
}

// One block per socket, once the socket is read whole: a stop leaves the dump
// complete up to the last socket read.
void dumpSocket(DumpFile& dump, const Socket& s) {
  dump.text(upToZero(s.name)).newline();
  dump.text("Dim   \t");
  dumpFloats(dump, s.position, 3);
  dump.text("Trans \t");
  dumpFloats(dump, s.rotation, 4);
  dump.text("Scale?\t");
  dumpFloats(dump, s.scale, 3);
  dump.newline();
}

}  // namespace

void readSocketSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  console.text("=============================\nReading in Sockets: ...\n");
  console.flush();
  model.socketCount = in.u32();
  DumpFile dump;
  if (options.debug) dump.open(dumpPath(model.inputPath, "_Sockets.txt"), run);
  dump.text("Socket Count: ").u32(model.socketCount).text("\n\n");

  // The sockets grow as their bytes are read: the count is only a claim.
  model.sockets.clear();
  reserveFromFile(model.sockets, model.socketCount, in, 46);
  for (std::uint32_t i = 0; i < model.socketCount; ++i) {
    Socket& s = model.sockets.emplace_back();
    if (run.places != nullptr) run.places->sockets.push_back(in.position());
    s.nodeIndex = in.u32();
    std::uint16_t length = in.u16();
    if (length > 0) in.bytes(s.name, length);
    in.f32x3(s.position);
    for (float& r : s.rotation) r = in.f32();
    in.f32x3(s.scale);
    if (dump.isOpen()) dumpSocket(dump, s);
  }
}

}  // namespace korvex
