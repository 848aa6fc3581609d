// The document formatted on threads must be the document written in one pass:
// the same text, the same console calls in the same order (the counters'
// marks and redraws included), and on a stop the same status, message and
// console text before it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/convert_model.h"
#include "app/guard.h"
#include "lta/document.h"
#include "lta/progress.h"
#include "lta/memory_sink.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/section_switches.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::P_CARMS;
using test::P_ROE;
using test::P_TRON;
using test::P_VIEW;

// Every call, written down.
class ProgressLog : public Progress {
 public:
  std::string log;
  void text(std::string_view s) override { log.append("T[").append(s).append("]"); }
  void flush() override { log += "F"; }
  void mark() override { log += "M"; }
  void show(std::uint32_t k, std::uint32_t n) override { log += "S" + std::to_string(k) + "/" + std::to_string(n); }
  void showBone(std::uint32_t m, std::uint32_t b) override {
    log += "B" + std::to_string(m) + "/" + std::to_string(b);
  }
};

struct Written {
  std::string text;
  std::string progress;
  int status = 0;
  std::string message;
  std::string where;  // where the stop was raised
};

// threads 1 is the one-pass writer; batchBytes 1 makes every piece a batch.
Written write(const Model& model, Options options, unsigned threads, std::size_t batchBytes) {
  RunContext run;
  run.writerThreads = threads;
  MemorySink sink;
  ProgressLog log;
  std::optional<Stop> stop = runGuarded([&] { writeLtaDocument(sink, model, options, run, log, batchBytes); });
  Written w;
  w.text = sink.text();
  w.progress = log.log;
  if (stop) {
    w.status = stop->status();
    w.message = stop->message();
    w.where = stop->where();
  }
  return w;
}

// Writes model with one thread, then on several with batches of one piece and
// of the usual size, and requires the same every time.
void expectSameOnThreads(const Model& model, const Options& options, const std::string& what) {
  const Written one = write(model, options, 1, PIECE_BYTES);
  for (unsigned threads : {2u, 8u}) {
    for (std::size_t batchBytes : {std::size_t{1}, BATCH_BYTES}) {
      const Written many = write(model, options, threads, batchBytes);
      const std::string where = what + ", " + std::to_string(threads) + " threads, batches of " +
                                std::to_string(batchBytes);
      EXPECT_EQ(many.status, one.status) << where << "; raised at " << many.where << " and " << one.where;
      EXPECT_EQ(many.message, one.message) << where << "; raised at " << many.where << " and " << one.where;
      EXPECT_TRUE(many.text == one.text) << where << ": the text differs (" << many.text.size() << " against "
                                         << one.text.size() << " bytes)";
      EXPECT_EQ(many.progress, one.progress) << where;
    }
  }
}

// The example model, grown so that the document takes many batches of the
// usual size: a mesh of 20,000 vertices with a second LOD, and 24 animations
// of 300 keyframes.
test::TModel largerModel() {
  test::TModel m = test::exampleModel();
  test::TMesh big;
  big.name = "Big";
  big.lods = {test::simpleLod(1, 20000, 30000), test::simpleLod(1, 2000, 3000)};
  m.meshes.push_back(big);
  const test::TAnimation walk = m.animations.back();
  for (int i = 0; i < 22; ++i) {
    test::TAnimation a = walk;
    a.name = "Run" + std::to_string(i);
    a.keyframes.clear();
    for (std::uint32_t k = 0; k < 300; ++k) a.keyframes.push_back({k * 10, k % 50 == 0 ? "step" : ""});
    m.animations.push_back(a);
    test::TBinding b;
    b.name = a.name;
    m.bindings.push_back(b);
  }
  return m;
}

std::vector<std::uint8_t> fileFor(test::TModel m, std::uint16_t profile) {
  m.version = test::versionFor(profile);
  std::uint32_t slots = test::trackSlots(static_cast<std::uint16_t>(m.bones.size()), profile);
  for (test::TAnimation& a : m.animations) a.tracks.resize(slots - 1, a.tracks.front());
  return test::buildLtb(m, profile);
}

// The larger model as -roe reads it.
Model largerModelRead() {
  const std::vector<std::uint8_t> bytes = fileFor(largerModel(), P_ROE);
  Options options;
  options.profile = P_ROE;
  Model model;
  Console silent(Console::Mode::Silent);
  ByteReader in(bytes.data(), bytes.size());
  readLtbBytes(in, model, options, RunContext(), silent);
  return model;
}

using test::LAYOUTS;
using test::SWITCHES;
using test::Switches;

TEST(ThreadedWriter, SameDocumentAndConsoleAsOnePassUnderEveryLayoutAndSwitch) {
  const test::TModel models[] = {test::exampleModel(), largerModel()};
  for (const test::TModel& source : models) {
    for (std::uint16_t profile : LAYOUTS) {
      const std::vector<std::uint8_t> bytes = fileFor(source, profile);
      for (const Switches& s : SWITCHES) {
        Options options;
        options.profile = profile;
        s.apply(options);
        Model model;
        Console silent(Console::Mode::Silent);
        ByteReader in(bytes.data(), bytes.size());
        ASSERT_FALSE(runGuarded([&] { readLtbBytes(in, model, options, RunContext(), silent); }));
        expectSameOnThreads(model, options,
                            std::to_string(source.meshes.size()) + " meshes, profile " + std::to_string(profile) +
                                ", " + s.name);
      }
    }
  }
}

// Stops raised while writing: the text and the console calls before the stop
// are those of the one-pass writer, and the stop is the same.
TEST(ThreadedWriter, AStopInTheMiddleEndsAsInOnePass) {
  Options options;
  options.profile = P_ROE;
  const Model base = largerModelRead();

  struct Row {
    const char* what;
    void (*spoil)(Model&);
  };
  const Row rows[] = {
      // The checked access of a LOD distance, early in the on-load commands.
      {"missing LOD distance", [](Model& m) { m.meshes.back().lodDistances.clear(); }},
      // A bone's track missing in the last animation: after all other text.
      {"missing track", [](Model& m) { m.animations.back().tracks.resize(2); }},
      // The same in the first of many animations.
      {"missing track, first set", [](Model& m) { m.animations.front().tracks.resize(1); }},
      // The hierarchy's walk runs past the bones.
      {"child count past the bones", [](Model& m) { m.bones.back().childCount = 5; }},
  };
  for (const Row& row : rows) {
    Model model = base;
    row.spoil(model);
    ASSERT_EQ(write(model, options, 1, PIECE_BYTES).status, EXIT_INVALID_NUMBER) << row.what;
    expectSameOnThreads(model, options, row.what);
  }
}

// Through the conversion entry with a capturing console: status, console text
// and document as with one thread.
TEST(ThreadedWriter, ConvertingInMemoryOnThreadsGivesTheSameRun) {
  for (std::uint16_t profile : LAYOUTS) {
    const std::vector<std::uint8_t> bytes = fileFor(largerModel(), profile);
    std::string first;
    std::string firstConsole;
    int firstStatus = -1;
    for (unsigned threads : {1u, 4u, 15u}) {
      Options options;
      options.profile = profile;
      RunContext run;
      run.writerThreads = threads;
      MemorySink sink;
      Console console(Console::Mode::Capture);
      int status = convertBytes(bytes.data(), bytes.size(), options, run, sink, console);
      if (threads == 1) {
        first = sink.text();
        firstConsole = console.captured();
        firstStatus = status;
        EXPECT_EQ(status, EXIT_OK);
        EXPECT_GT(first.size(), 6 * BATCH_BYTES);  // many batches
        continue;
      }
      EXPECT_EQ(status, firstStatus) << threads;
      EXPECT_TRUE(sink.text() == first) << profile << ", " << threads << " threads";
      EXPECT_EQ(console.captured(), firstConsole) << profile << ", " << threads << " threads";
    }
  }
}

// A sink that stops taking text (the memory sink's limit) in the turn of a
// batch formatted on another thread: the run stops there as in one pass.
TEST(ThreadedWriter, ASinkThatStopsInTheMiddleStopsTheRunThere) {
  const std::vector<std::uint8_t> bytes = fileFor(largerModel(), P_ROE);
  std::string first;
  for (unsigned threads : {1u, 2u, 8u}) {
    Options options;
    options.profile = P_ROE;
    RunContext run;
    run.writerThreads = threads;
    constexpr std::size_t LIMIT = 3 * BATCH_BYTES + 12345;
    MemorySink sink(LIMIT);
    Console console(Console::Mode::Capture);
    EXPECT_EQ(convertBytes(bytes.data(), bytes.size(), options, run, sink, console), EXIT_OK) << threads;
    EXPECT_NE(console.captured().find(TEXT_LIMIT_MESSAGE), std::string::npos) << threads;
    if (threads == 1) {
      first = sink.text();
      EXPECT_EQ(first.size(), LIMIT);
      continue;
    }
    EXPECT_TRUE(sink.text() == first) << threads << " threads";
  }
}

// What reaches standard output on a terminal, where the counters move the
// cursor: the same bytes on threads as in one pass.
std::string terminalOutput(const Model& model, unsigned threads) {
  test::TempDir dir;
  const std::string path = dir.file("stdout");
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  {
    Console console(Console::Mode::Stdout);
    console.setTerminal(true);
    // A clock that stands still: which values a throttled counter draws then
    // depends on the calls alone, not on how fast this machine runs them.
    const auto start = std::chrono::steady_clock::now();
    console.setClock([start] { return start; });
    Options options;
    options.profile = P_ROE;
    RunContext run;
    run.writerThreads = threads;
    MemorySink sink;
    writeLtaDocument(sink, model, options, run, console);
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return test::readFile(path);
}

TEST(ThreadedWriter, TerminalBytesAreTheSameOnThreads) {
  const Model model = largerModelRead();
  const std::string one = terminalOutput(model, 1);
  EXPECT_NE(one.find("\x1b["), std::string::npos);  // the counters moved the cursor
  EXPECT_EQ(terminalOutput(model, 6), one);
}

// A file sink that stores "\r\n" (the Windows build's): batches formatted
// ahead of their turn come with their line ends expanded by their own thread,
// and the file must be the one-pass file, byte for byte.
TEST(ThreadedWriter, LineEndsExpandedOnThreadsGiveTheOnePassFile) {
  const Model model = largerModelRead();
  Options options;
  options.profile = P_ROE;
  auto fileOn = [&](unsigned threads, std::size_t batchBytes) {
    test::TempDir dir;
    const std::string path = dir.file("model.lta");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    {
      FileSink sink(file, true);
      RunContext run;
      run.writerThreads = threads;
      ProgressLog log;
      writeLtaDocument(sink, model, options, run, log, batchBytes);
      EXPECT_TRUE(sink.ok());
    }
    std::fclose(file);
    return test::readFile(path);
  };
  std::string lf = write(model, options, 1, PIECE_BYTES).text;
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(fileOn(1, BATCH_BYTES) == crlf);
  for (unsigned threads : {2u, 8u}) {
    for (std::size_t batchBytes : {std::size_t{1}, BATCH_BYTES}) {
      EXPECT_TRUE(fileOn(threads, batchBytes) == crlf) << threads << " threads, batches of " << batchBytes;
    }
  }
}

// Vertices that differ from one to the next, with runs of zero weights (which
// repeat the weights before) and weight blocks that overlap.
test::TLod lodOf(std::uint32_t typeF, std::uint32_t typeS, std::size_t vertices, std::uint32_t seed) {
  test::TLod lod = test::simpleLod(typeS, vertices, vertices / 2 + 7);
  lod.typeF = typeF;
  for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
    test::TVertex& v = lod.vertices[i];
    const float f = static_cast<float>(i * 7 + seed);
    v.normal[0] = f / 3.0f;
    v.normal[2] = -f;
    if (i % 5 != 3) {
      v.weights[0] = 0.5f;
      v.weights[1] = f / 1000.0f;
    }
    v.extra = {f + 0.25f};
  }
  for (std::int16_t b = 0; b < 12; ++b) {
    test::TWeightBlock block;
    block.start = static_cast<std::int16_t>(b * 150 - 40);
    block.count = 400;
    block.bones[0] = static_cast<std::uint8_t>(b);
    block.bones[1] = static_cast<std::uint8_t>(b + seed);
    lod.blocks.push_back(block);
  }
  lod.trailer = "tail";
  lod.bone = static_cast<std::uint8_t>(seed);
  return lod;
}

std::array<float, 3> position(std::uint32_t k, std::uint32_t t) {
  return {static_cast<float>(k) * 0.5f, static_cast<float>(t), k % 9 == 4 ? 0.0f : 1.0f};
}

std::array<float, 4> rotation(std::uint32_t k, std::uint32_t t) {
  // Some keys all zero: they take the key before.
  if (k % 11 == 5) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {0.1f * static_cast<float>(t), 0.0f, static_cast<float>(k) / 400.0f, 0.9f};
}

// An animation of one node-track kind; some tracks give fewer keys than the
// keyframes, some more.
test::TAnimation animationOf(std::uint32_t compression, std::uint32_t keys, std::size_t tracks) {
  test::TAnimation a;
  a.name = "Kind" + std::to_string(compression);
  a.compression = compression;
  for (std::uint32_t k = 0; k < keys; ++k) a.keyframes.push_back({k * 33, k % 40 == 0 || k + 1 == keys ? "cue" : ""});
  for (std::uint32_t t = 0; t < tracks; ++t) {
    test::TTrack track;
    const std::uint32_t given = compression == 0 ? keys : t == 1 ? keys / 3 : t == 2 ? keys + 17 : keys;
    for (std::uint32_t k = 0; k < given; ++k) {
      std::array<float, 3> p = position(k, t);
      std::array<float, 4> r = rotation(k, t);
      auto pack = [](float v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 1000.0f)); };
      if (compression == 2) {
        track.packedPositions.push_back({pack(p[0]), pack(p[1]), pack(p[2])});
      } else {
        track.positions.push_back(p);
      }
      if (compression == 2 || compression == 3) {
        track.packedRotations.push_back({pack(r[0]), pack(r[1]), pack(r[2]), pack(r[3])});
      } else {
        track.rotations.push_back(r);
      }
    }
    a.tracks.push_back(track);
  }
  return a;
}

// Every vertex layout and every track kind, in large LODs and animations with
// small ones between them.
test::TModel modelOfEveryKind(std::uint16_t profile) {
  test::TModel m;
  m.version = test::versionFor(profile);
  const std::uint32_t types[][2] = {{1, 1}, {4, 2}, {1, 2}, {1, 3}, {1, 4}, {3, 1}};
  std::uint32_t seed = 1;
  for (const auto& type : types) {
    test::TMesh mesh;
    mesh.name = "Mesh" + std::to_string(seed);
    mesh.lods = {lodOf(type[0], type[1], 1800, seed), lodOf(type[0], type[1], 40, seed + 1)};
    m.meshes.push_back(mesh);
    ++seed;
  }
  const std::size_t bones = 9;
  m.bones.push_back(test::bone("root", bones - 1));
  for (std::size_t b = 1; b < bones; ++b) m.bones.push_back(test::bone("b" + std::to_string(b), 0));
  const std::uint32_t slots = test::trackSlots(static_cast<std::uint16_t>(bones), profile);
  for (std::uint32_t compression : {0u, 1u, 2u, 3u, 4u}) {
    m.animations.push_back(animationOf(compression, 420, slots - 1));
    m.animations.push_back(animationOf(compression, 3, slots - 1));
  }
  for (const test::TAnimation& a : m.animations) m.bindings.push_back({a.name, {1, 2, 3}, {4, 5, 6}});
  return m;
}

// The real program on a file larger than the file reader's window, whole and
// cut short (a stop in the reading): with one thread and with several it
// writes the same LTA file, or none, and the same console.
TEST(ThreadedWriter, TheProgramWritesTheSameOnOneThreadAndOnMany) {
  test::TempDir dir;
  test::TModel source = modelOfEveryKind(P_ROE);
  for (int copy = 0; copy < 4; ++copy) {
    for (std::size_t m = 0; m < 6; ++m) {
      test::TMesh mesh = source.meshes[m];
      mesh.name += "_" + std::to_string(copy);
      source.meshes.push_back(mesh);
    }
  }
  const std::vector<std::uint8_t> whole = test::buildLtb(source, P_ROE);
  ASSERT_GT(whole.size(), std::size_t{2} << 20);  // the window moves twice
  for (std::size_t end : {whole.size(), whole.size() * 2 / 5, whole.size() - 50}) {
    const std::string input = dir.file("model.ltb");
    test::writeFile(input, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)));
    const test::RunResult one = test::runBinary({input, "-roe", "-jobs", "1", "-o", dir.file("one.lta")});
    const test::RunResult many = test::runBinary({input, "-roe", "-jobs", "6", "-o", dir.file("many.lta")});
    const std::string where = std::to_string(end) + " of " + std::to_string(whole.size()) + " bytes";
    EXPECT_EQ(many.status, one.status) << where;
    std::string oneOut = one.out;
    std::string manyOut = many.out;
    const std::string::size_type at = oneOut.find("one.lta");
    if (at != std::string::npos) oneOut.replace(at, 3, "many");
    EXPECT_EQ(manyOut, oneOut) << where;
    EXPECT_EQ(test::fileExists(dir.file("many.lta")), test::fileExists(dir.file("one.lta"))) << where;
    if (test::fileExists(dir.file("one.lta"))) {
      EXPECT_TRUE(test::readFile(dir.file("many.lta")) == test::readFile(dir.file("one.lta"))) << where;
    }
    std::remove(dir.file("one.lta").c_str());
    std::remove(dir.file("many.lta").c_str());
  }
}

}  // namespace
}  // namespace korvex
