// The text sink every output goes through: text that crosses the buffer,
// "\n" turned into "\r\n" at the edges of the chunks the buffer drains (to a
// file and to memory alike), and a write error that makes a file sink drop
// everything after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "app/convert_model.h"
#include "lta/memory_sink.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/run_korvex.h"
#include "support/stops.h"

namespace korvex::test {
namespace {

constexpr std::size_t CAPACITY = TextSink::CAPACITY;

std::string withCrlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(TextSink, WritesAcrossTheBufferWithLineEndsAndStopsAtTheFirstError) {
  struct Row {
    const char* what;
    bool crlf;
    std::function<void(TextSink&)> write;
    std::string text;   // what the writes hand to the sink
    bool deviceFull;    // the first chunk goes to a full device, the rest to the file
  };
  const std::string a(CAPACITY - 3, 'a');
  const std::string x(CAPACITY - 1, 'x');
  const std::string y(CAPACITY, 'y');
  const std::string longText = std::string(CAPACITY * 2 + CAPACITY / 2, 'l') + "\n";
  // Lines of every length from 0 to 47, so that line ends fall at every
  // place of the blocks the expansion looks at, alone and several together.
  std::string lines;
  for (std::size_t n = 0; n < 48; ++n) lines += std::string(n, static_cast<char>('a' + n % 26)) + "\n";
  const std::string allLineEnds(CAPACITY, '\n');
  const Row rows[] = {
      {"append across the buffer end", false,
       [&](TextSink& s) {
         s.append(a);
         s.append("bcdefg");
         s.put('\n');
       },
       a + "bcdefg\n", false},
      {"one append longer than the buffer", false, [&](TextSink& s) { s.append(longText); }, longText, false},
      {"numbers and tabs across the buffer end", false,
       [&](TextSink& s) {
         s.append(a);
         s.u32(4000000000u);
         s.tabs(5);
         s.f32(-1.5f);
       },
       a + "4000000000\t\t\t\t\t-1.500000", false},
      {"every number format at the buffer end", false,
       [&](TextSink& s) {
         for (int i = 0; i < 3; ++i) {
           s.append(a);
           s.u64(18446744073709551615ull);
           s.append(a);
           s.i32(-2147483647 - 1);
           s.append(a);
           s.showpoint6(1.0f);
           s.append(a);
           s.general6(1e-7f);
         }
       },
       [&] {
         std::string t;
         for (int i = 0; i < 3; ++i) t += a + "18446744073709551615" + a + "-2147483648" + a + "1.00000" + a + "1e-07";
         return t;
       }(),
       false},
      {"crlf: a long block handed on whole", true,
       [&](TextSink& s) {
         s.append("before\n");
         s.appendBlock(longText + lines);
         s.append("after\n");
       },
       "before\n" + longText + lines + "after\n", false},
      {"crlf: \\n as the last byte of a chunk", true,
       [&](TextSink& s) {
         s.append(x);
         s.put('\n');
         s.append("z\n");
       },
       x + "\nz\n", false},
      {"crlf: \\n as the first byte of a chunk", true,
       [&](TextSink& s) {
         s.append(y);
         s.put('\n');
         s.put('z');
       },
       y + "\nz", false},
      {"crlf: \\n on both sides of a chunk edge, in one long append", true,
       [&](TextSink& s) { s.append(x + "\n\n" + x + "\n"); }, x + "\n\n" + x + "\n", false},
      {"crlf: line ends at every place of a block", true, [&](TextSink& s) { s.append(lines + lines + "tail"); },
       lines + lines + "tail", false},
      {"crlf: a whole chunk of line ends", true, [&](TextSink& s) { s.append(allLineEnds + "x"); },
       allLineEnds + "x", false},
      {"write error: later text is dropped", false,
       [&](TextSink& s) {
         s.append(y);
         s.put('b');
       },
       "", true},
      {"write error with crlf: later text is dropped", true,
       [&](TextSink& s) {
         s.append(x + "\n");
         s.append("after\n");
       },
       "", true},
  };
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.deviceFull) {
      // The console's and the dumps' smaller buffer, crossed many times.
      StringSink memory(row.crlf, TextSink::LINE_CAPACITY);
      row.write(memory);
      EXPECT_TRUE(memory.text() == (row.crlf ? withCrlf(row.text) : row.text)) << "in memory: " << memory.text().size();
      EXPECT_EQ(memory.written(), row.text.size());  // counted before the expansion
    }
    TempDir dir;
    const std::string path = dir.file("out.txt");
    std::FILE* file = std::fopen(row.deviceFull ? "/dev/full" : path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    bool ok;
    int error;
    {
      FileSink sink(file, row.crlf);
      row.write(sink);
      if (row.deviceFull) {
        // The first chunk has failed; from here on the stream writes to a
        // working file, which must stay empty.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_GE(::dup2(fd, fileno(file)), 0);
        ::close(fd);
        sink.append("later\n");
      }
      sink.flush();
      ok = sink.ok();
      error = sink.error();
    }
    std::fclose(file);
    EXPECT_EQ(ok, !row.deviceFull);
    // The reason that the failed write gave, kept for the error message.
    EXPECT_EQ(error, row.deviceFull ? ENOSPC : 0);
    std::string got = readFile(path);
    if (row.deviceFull) {
      EXPECT_EQ(got, "");
    } else {
      EXPECT_TRUE(got == (row.crlf ? withCrlf(row.text) : row.text)) << "got " << got.size() << " bytes";
    }
  }
}

// A block expanded elsewhere (by the thread that formatted it) is stored as
// it comes and counted as its text before, between text the sink expands.
TEST(TextSink, AnExpandedBlockIsStoredAsItComes) {
  StringSink sink(true);
  sink.append("a\n");
  sink.appendExpandedBlock("b\r\nc\r\n", 4);
  sink.append("d\n");
  EXPECT_EQ(sink.text(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(sink.written(), 8u);
  EXPECT_TRUE(sink.expandsLineEnds());
  EXPECT_FALSE(StringSink().expandsLineEnds());
}

// A capturing console keeps its text in a sink of its own: what it holds at
// any moment is everything written so far, cursor moves and numbers in their
// places, also past the sink's buffer.
TEST(Console, CapturesEverythingInOrder) {
  Console console(Console::Mode::Capture);
  console.setTerminal(true);
  const std::string big(CAPACITY + 100, 'b');
  console.text("Bones:");
  console.padded(80, 5);
  console.text("\n");
  EXPECT_EQ(console.captured(), "Bones:   80\n");
  CursorPosition mark = console.cursor();
  console.text(big);
  console.u32(4000000000u);
  console.text("\nx");
  console.moveCursor(mark);
  console.i32(-5);
  console.padded(1234567, 5);
  EXPECT_EQ(console.captured(), "Bones:   80\n" + big + "4000000000\nx\x1b[1A\x1b[1G-51234567");
}

// The fuzz harness's memory sink: a document past its limit is cut off by a
// stop with status 0, which a conversion passes on as its own status.
TEST(MemorySink, ALimitCutsTheDocumentOffWithStatusZero) {
  MemorySink sink(10);
  sink.append("0123456789");
  EXPECT_EQ(sink.text(), "0123456789");
  sink.put('x');
  EXPECT_EQ(stopStatusOf([&] { sink.flush(); }), EXIT_OK);

  std::vector<std::uint8_t> bytes = exampleFileFor(EXAMPLE_PROFILE);
  MemorySink small(100);
  Console console(Console::Mode::Capture);
  EXPECT_EQ(convertBytes(bytes.data(), bytes.size(), Options{}, RunContext(), small, console), EXIT_OK);
  EXPECT_NE(console.captured().find(TEXT_LIMIT_MESSAGE), std::string::npos);
}

}  // namespace
}  // namespace korvex::test
