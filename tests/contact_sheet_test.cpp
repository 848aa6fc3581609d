// The contact sheet of -preview in folder mode: index.html at the output
// root with one card per input, checked as text and in headless Chromium.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/contact_sheet.h"
#include "preview/preview.h"
#include "model/stop.h"
#include "support/chromium.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/png_decode.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

// Hits don't overlap, since the search resumes what.size() characters past each one: "aa" is found
// twice in "aaaaa". The searched word must not be empty, or the search would never move on.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The values of every href and src attribute.
std::vector<std::string> linkTargets(const std::string& html) {
  // The href values come first and the src values after them, because the text is searched once
  // per attribute, so the result is not in document order. The leading space keeps a longer
  // attribute name that ends in src from matching.
  std::vector<std::string> targets;
  for (const std::string attribute : {" href=\"", " src=\""}) {
    for (std::size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
      std::size_t start = at + attribute.size();
      targets.push_back(html.substr(start, html.find('"', start) - start));
    }
  }
  return targets;
}

// Turns a link back into a file name: "%27" is read as hexadecimal 27 and becomes an apostrophe. A
// '%' without two characters after it is copied as it stands; if those two hold no hex number,
// std::stoi throws and the test fails.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The example with one large triangle facing the front view as its first
// mesh, so that its picture has a wide patch of the first palette colour.
std::vector<std::uint8_t> modelWithAFace() {
  TModel m = exampleModel();
  TLod& lod = m.meshes[0].lods[0];
  // The corners span x from -100 to 100 and the third rises to y = 150; the coordinates not set
  // here stay those of the example.
  lod.vertices[0].position[0] = -100;
  lod.vertices[1].position[0] = 100;
  lod.vertices[2].position[1] = 150;
  // Twelve indices name the same triangle four times, so this level of the mesh uses no vertex but
  // 0, 1 and 2.
  lod.indices = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  return buildLtb(m, EXAMPLE_PROFILE);
}

// A folder of two models (one with characters that HTML must escape), a
// file cut short and a model in a subfolder, converted with -out.
class ContactSheet : public testing::Test {
 protected:
  // Runs before each test of the fixture, so each has a fresh folder and a conversion of its own.
  // The binary starts in the temporary folder, which lets the test pass "models" and "out" as
  // relative paths.
  void SetUp() override {
    std::vector<std::uint8_t> example = buildLtb(exampleModel(), EXAMPLE_PROFILE);
    std::filesystem::create_directories(dir.file("models/sub"));
    writeFile(dir.file("models/b.ltb"), modelWithAFace());
    writeFile(dir.file("models/broken.ltb"), std::vector<std::uint8_t>(example.begin(), example.begin() + 500));
    writeFile(dir.file("models/sub/tom & 'jerry'.ltb"), example);
    writeFile(dir.file("models/sub/\xC3\xBC.ltb"), example);
    run = runBinary({"models", "-preview", "-out", "out"}, "", dir.path());
    html = readFile(dir.file("out/index.html"));
  }

  TempDir dir;
  RunResult run;
  std::string html;
};

TEST_F(ContactSheet, HoldsOneCardPerInputInOrderWithWorkingLinks) {
  // One broken input is enough for the batch status, although the other three convert.
  EXPECT_EQ(run.status, EXIT_BATCH_FAILED) << run.out;
  EXPECT_NE(run.out.find(shownPath("Contact sheet: out/index.html\n")), std::string::npos) << run.out;
  // The quote right after "card" keeps the failed card out of this count: 3 converted and 1 failed
  // make up the 4 inputs.
  EXPECT_EQ(count(html, "<div class=\"card\">"), 3u) << html;
  EXPECT_EQ(count(html, "<div class=\"card failed\">"), 1u) << html;
  // Byte order of the names, the escaped one as HTML writes it.
  std::size_t at = 0;
  for (const char* name : {">b.ltb<", ">broken.ltb<", ">sub/tom &amp; &#39;jerry&#39;.ltb<", ">sub/\xC3\xBC.ltb<"}) {
    // Each search starts at the previous hit, so a name that stands too early is not found and the
    // order is checked along with the presence.
    std::size_t next = html.find(shownPath(name), at);
    ASSERT_NE(next, std::string::npos) << name << " after " << at << " in\n" << html;
    at = next;
  }
  EXPECT_EQ(html.find("tom & '"), std::string::npos);
  std::size_t failed = html.find("<div class=\"card failed\">");
  // The slice ends at the first closing div, which keeps the text and pictures of later cards out
  // of the two checks below.
  std::string failedCard = html.substr(failed, html.find("</div>", failed) - failed);
  EXPECT_NE(failedCard.find("Program has reached the end of file unexpectantly!"), std::string::npos) << failedCard;
  EXPECT_EQ(failedCard.find("<img"), std::string::npos);
  EXPECT_NE(html.find("Meshes 2, triangles 7, bones 4, animations 2"), std::string::npos);

  // Every link and picture is relative and names a file the run wrote.
  std::set<std::string> targets;
  for (const std::string& target : linkTargets(html)) {
    // A colon would mean a scheme such as file: or a drive letter, and the sheet could not be
    // moved together with its folder.
    EXPECT_EQ(target.find(':'), std::string::npos) << target;
    EXPECT_TRUE(fileExists(dir.file("out/" + percentDecoded(target)))) << target;
    targets.insert(target);
  }
  // Three converted inputs with a document and a picture each make six targets. The set folds
  // repeated links, and broken.ltb has no entry.
  EXPECT_EQ(targets, (std::set<std::string>{"b.lta", "b.png", "sub/tom%20%26%20%27jerry%27.lta",
                                            "sub/tom%20%26%20%27jerry%27.png", "sub/%C3%BC.lta", "sub/%C3%BC.png"}));
  // Self-contained: nothing to run, nothing fetched.
  for (const char* outside : {"<script", "http:", "https:", "@import", "url(", "<link"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST_F(ContactSheet, OpensInHeadlessChromiumWithItsCards) {
  if (chromium().empty()) GTEST_SKIP() << "needs Debian's chromium (CI installs it)";
  std::string page = "file://" + std::filesystem::absolute(dir.file("out/index.html")).string();
  std::filesystem::create_directory(dir.file("profile-dom"));
  const ChromiumRun domRun = runChromium(dir.file("profile-dom"), "--dump-dom '" + page + "'", dir.file("dom.html"));
  ASSERT_EQ(domRun.status, 0) << domRun;
  std::string dom = readFile(dir.file("dom.html"));
  // Chromium writes the dumped page from its parsed tree, so the check looks for the class
  // attribute and not for the exact tag.
  EXPECT_EQ(count(dom, "class=\"card\""), 3u) << dom;
  EXPECT_EQ(count(dom, "class=\"card failed\""), 1u) << dom;

  std::filesystem::create_directory(dir.file("profile-shot"));
  const ChromiumRun shotRun = runChromium(
      dir.file("profile-shot"), "--window-size=1280,800 --screenshot='" + dir.file("shot.png") + "' '" + page + "'",
      dir.file("shot.txt"));
  ASSERT_EQ(shotRun.status, 0) << shotRun;
  DecodedPng shot = decodePng(readFile(dir.file("shot.png")));
  std::set<std::uint32_t> colours;
  bool faceShown = false;  // the picture of b.ltb was loaded and drawn
  const Rgb face = PREVIEW_PALETTE[0];
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      std::uint32_t p = shot.pixel(x, y);
      colours.insert(p);
      // A pixel is taken as 0xRRGGBB: 0x102030 gives r = 16, g = 32 and b = 48.
      int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
      // Each channel may be off by 3, which leaves room for rounding when the browser scales and
      // draws the picture. One matching pixel is enough.
      faceShown = faceShown || (std::abs(r - face.r) <= 3 && std::abs(g - face.g) <= 3 && std::abs(b - face.b) <= 3);
    }
  }
  EXPECT_GT(colours.size(), 16u) << "the screenshot is blank";
  EXPECT_TRUE(faceShown);
}

TEST(ContactSheetFolder, SeveralInputsPutItInTheCurrentFolder) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
  std::filesystem::create_directory(dir.file("more"));
  writeFile(dir.file("more/c.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
  // Without -out the links start from the working folder, so c.ltb keeps its "more/" prefix.
  RunResult r = runBinary({"a.ltb", "more", "-preview"}, "", dir.path());
  EXPECT_EQ(r.status, EXIT_OK) << r.out;
  std::string html = readFile(dir.file("index.html"));
  for (const char* link : {"href=\"a.lta\"", "src=\"a.png\"", "href=\"more/c.lta\"", "src=\"more/c.png\""}) {
    EXPECT_NE(html.find(link), std::string::npos) << link << " in\n" << html;
  }
}

TEST(ContactSheetText, LinksAreRelativeAndEncoded) {
  // The slash stays a separator, while '#' and '?' must be encoded: a browser would take them as
  // the start of a fragment or a query and cut the file name short.
  EXPECT_EQ(relativeLink("out/sub/a b#?.lta", "out"), "sub/a%20b%23%3F.lta");
  // A target outside the sheet's folder is reached by climbing out of it first.
  EXPECT_EQ(relativeLink("models/x.lta", "out"), "../models/x.lta");
}

}  // namespace
}  // namespace korvex::test
