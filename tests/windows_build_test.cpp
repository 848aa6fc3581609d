// korvex.exe under Wine against the Linux build, run by `make test-windows`:
// the same console text, statuses and files, with "\r\n" line ends in every
// text file the Windows build writes; and the DLLs it imports.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ltb/byte_reader.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/programs.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

std::string withCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Case {
  std::vector<std::string> args;
  std::string input;  // file name of the input, empty for none
  std::vector<std::uint8_t> bytes;
  int status;
  bool oldOutput = false;  // an older LTA file stands at the output path
  bool folderRun = false;  // the input is the folder "."
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Runs both builds in folders of their own with relative paths, so that the
// console texts can be compared as they are.
void expectSameRun(const Case& run) {
  TempDir onLinux, onWindows;
  if (!run.input.empty()) {
    writeFile(onLinux.file(run.input), run.bytes);
    writeFile(onWindows.file(run.input), run.bytes);
  }
  if (run.oldOutput) {
    std::string output = run.input.substr(0, run.input.size() - 3) + "lta";
    writeFile(onLinux.file(output), {'o', 'l', 'd'});
    writeFile(onWindows.file(output), {'o', 'l', 'd'});
  }
  RunResult l = runLinuxBinary(run.args, "", onLinux.path());
  RunResult w = runBinary(run.args, "", onWindows.path());  // console checked for "\r\n" there
  EXPECT_EQ(l.status, run.status) << l.out;
  EXPECT_EQ(w.status, run.status) << w.out;
  EXPECT_EQ(w.out, l.out);
  // The failure lines on standard error (standard output is no terminal here), as Linux writes them.
  EXPECT_EQ(replaceAll(w.err, "\r\n", "\n"), l.err);
  ASSERT_EQ(onWindows.list(), onLinux.list());
  for (const std::string& name : onLinux.list()) {
    if (name == run.input) continue;
    SCOPED_TRACE(name);
    // Pictures, .glb and packed LTB files are the same bytes on both; text files differ in their line ends.
    auto endsWith = [&name](const char* ending) {
      const std::size_t n = std::char_traits<char>::length(ending);
      return name.size() > n && name.compare(name.size() - n, n, ending) == 0;
    };
    bool binary = endsWith(".png") || endsWith(".glb") || endsWith(".ltb");
    std::string expected = binary ? readFile(onLinux.file(name)) : withCrlf(readFile(onLinux.file(name)));
    // A folder run joins the folder and its models' paths with "\".
    if (run.folderRun) expected = replaceAll(expected, " ./", " .\\");
    std::string got = readFile(onWindows.file(name));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);  // as a flag: a failing comparison of whole documents is unreadable
  }
}

class WindowsBuild : public testing::Test {
 protected:
  void SetUp() override {
    if (!underWine()) GTEST_SKIP() << "compares korvex.exe under Wine with the Linux build (make test-windows)";
  }
};

// The DLLs korvex.exe imports, as docs/testing.md names them: system DLLs
// alone, so that the statically linked exe runs on its own.
const std::set<std::string> DOCUMENTED_IMPORTS = {"KERNEL32.dll", "msvcrt.dll"};

TEST_F(WindowsBuild, ImportsTheDllsTheDocsName) {
  // mingw-w64's binutils come with its compiler (make windows); a multi-target objdump reads PE files too.
  std::string objdump = programOnPath("x86_64-w64-mingw32-objdump");
  if (objdump.empty()) objdump = programOnPath("objdump");
  ASSERT_FALSE(objdump.empty()) << "needs x86_64-w64-mingw32-objdump (Debian's binutils-mingw-w64-x86-64)";
  const ShellRun dump = runShell(shellQuoted(objdump) + " -p " + shellQuoted(programCommand().back()) + " 2>&1");
  ASSERT_EQ(dump.status, 0) << dump.output;
  std::set<std::string> imports;
  const std::string label = "DLL Name: ";
  for (const std::string& line : lines(dump.output)) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) imports.insert(line.substr(at + label.size()));
  }
  EXPECT_EQ(imports, DOCUMENTED_IMPORTS);
}

TEST_F(WindowsBuild, ExampleModelGivesTheLinuxFilesWithCrlfLineEnds) {
  std::vector<std::uint8_t> example = buildLtb(exampleModel(), EXAMPLE_PROFILE);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"example.ltb"}, std::vector<std::string>{"example.ltb", "-debug"},
        // Folder mode: the file's console text beside its dumps too.
        std::vector<std::string>{".", "-debug"}}) {
    SCOPED_TRACE(args.back());
    expectSameRun({args, "example.ltb", example, EXIT_OK, false, args.front() == "."});
  }
}

TEST_F(WindowsBuild, PicturesAreTheLinuxBytes) {
  expectSameRun({{"house.ltb", "-preview"}, "house.ltb", buildLtb(houseModel(), P_ROE), EXIT_OK});
  std::vector<std::uint8_t> example = buildLtb(exampleModel(), EXAMPLE_PROFILE);
  expectSameRun({{"example.ltb", "-preview", "-info"}, "example.ltb", example, EXIT_OK});
}

TEST_F(WindowsBuild, GlbFilesAreTheLinuxBytes) {
  std::vector<std::uint8_t> example = buildLtb(exampleModel(), EXAMPLE_PROFILE);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"example.ltb", "-glb"},
        std::vector<std::string>{"example.ltb", "-o", "x.glb", "-no_lods"},
        std::vector<std::string>{"example.ltb", "-stored_frame"},
        // Folder mode: each model's .glb where its LTA file would go.
        std::vector<std::string>{".", "-glb"}}) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    expectSameRun({args, "example.ltb", example, EXIT_OK, false, args.front() == "."});
  }
  // A mesh whose indices hold 10, a "\n" byte in the .glb: a file written in text mode would show.
  const TModel twelve = exampleWithMeshes({simpleLod(1, 12, 12)});
  expectSameRun({{"twelve.ltb", "-glb"}, "twelve.ltb", buildLtb(twelve, EXAMPLE_PROFILE), EXIT_OK});
}

TEST_F(WindowsBuild, PackedFilesAreTheLinuxBytes) {
  TempDir made;
  writeFile(made.file("example.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
  ASSERT_EQ(runLinuxBinary({"example.ltb"}, "", made.path()).status, EXIT_OK);
  const std::string text = readFile(made.file("example.lta"));
  const std::vector<std::uint8_t> lta(text.begin(), text.end());
  // With LF line ends as Linux writes them, and with the CRLF of Windows'.
  const std::string crlf = withCrlf(text);
  for (const std::vector<std::uint8_t>& bytes : {lta, std::vector<std::uint8_t>(crlf.begin(), crlf.end())}) {
    expectSameRun({{"m.lta", "-roe", "-o", "p.ltb"}, "m.lta", bytes, EXIT_OK});
  }
  // A document of another layout: the same stop, with its line and column, on both.
  expectSameRun({{"m.lta", "-carms", "-view", "-o", "p.ltb"}, "m.lta", lta, EXIT_INVALID_NUMBER});
}

TEST_F(WindowsBuild, FileNamesOutsideTheAnsiCodePageAndAnOutputToReplace) {
  Case run{{"модель ü.ltb", "-debug"}, "модель ü.ltb", buildLtb(exampleModel(), EXAMPLE_PROFILE), EXIT_OK};
  run.oldOutput = true;
  expectSameRun(run);
}

TEST_F(WindowsBuild, StopsEndWithTheLinuxStatuses) {
  TModel header;
  header.boneCount = 1;
  header.animationCount = 1;
  header.endAfter = EndAfter::Header;
  TModel noBones = header;
  noBones.boneCount = 0;  // the hierarchy has no root to write
  struct Row {
    const char* what;
    Case run;
  } rows[] = {
      {"usage", {{}, "", {}, EXIT_USAGE}},
      {"input that cannot be opened", {{"missing.ltb"}, "", {}, EXIT_USAGE}},
      {"end of file", {{"h.ltb"}, "h.ltb", buildLtb(header, P_ROE), EXIT_END_OF_FILE}},
      {"invalid number", {{"n.ltb", "-no_bones"}, "n.ltb", buildLtb(noBones, P_ROE), EXIT_INVALID_NUMBER}},
      {"output would replace the input", {{"m.lta", "-no_bones"}, "m.lta", buildLtb(header, P_ROE), EXIT_WRITE_FAILED}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectSameRun(row.run);
  }
}

}  // namespace
}  // namespace korvex::test
