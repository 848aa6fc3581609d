// -preview: the picture's pixels (views, scale, fill rule, depth, shading),
// its goldens, where it is written, and hostile geometry.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>

#include "preview/png.h"
#include "preview/preview.h"
#include "model/stop.h"
#include "support/example_model.h"
#include "support/golden.h"
#include "support/ltb_builder.h"
#include "support/png_decode.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

std::uint32_t packed(Rgb c) { return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b; }

std::vector<std::uint8_t> fileWithMeshes(const std::vector<TLod>& lods) {
  return buildLtb(exampleWithMeshes(lods), P_ROE);
}

// What the writer promises: 8-bit palette indices (RGB past 256 colours)
// without interlace, nothing that libpng warns about.
void expectWriterFormat(const DecodedPng& png, int colourType = PNG_COLOR_TYPE_PALETTE) {
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, colourType);
  EXPECT_FALSE(png.interlaced);
  EXPECT_TRUE(png.warnings.empty()) << ::testing::PrintToString(png.warnings);
}

// Runs korvex with args on bytes written as m.ltb and returns the picture.
DecodedPng pictureOf(const std::vector<std::uint8_t>& bytes, std::vector<std::string> extra = {"-preview"},
                     int status = EXIT_OK) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), bytes);
  std::vector<std::string> args{dir.file("m.ltb")};
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult r = runBinary(args);
  EXPECT_EQ(r.status, status) << r.out;
  DecodedPng png = decodePng(readFile(dir.file("m.png")));
  expectWriterFormat(png);
  return png;
}

// The picture the test expects, pixel by pixel: background, the frame of
// each view, and triangles given in the pixel coordinates of a view.
class ExpectedPicture {
 public:
  ExpectedPicture() : pixels_(static_cast<std::size_t>(PREVIEW_WIDTH) * PREVIEW_HEIGHT, packed(PREVIEW_BACKGROUND)) {
    for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
      for (int x = 0; x < PREVIEW_WIDTH; ++x) {
        int inView = x % PREVIEW_VIEW;
        if (inView == 0 || inView == PREVIEW_VIEW - 1 || y == 0 || y == PREVIEW_HEIGHT - 1) {
          pixels_[static_cast<std::size_t>(y * PREVIEW_WIDTH + x)] = packed(PREVIEW_FRAME);
        }
      }
    }
  }

  // Every pixel of the view whose centre lies inside the triangle (no
  // centre lies on an edge of the triangles the tests use).
  void triangle(int view, std::array<std::array<double, 2>, 3> c, Rgb colour) {
    for (int y = 0; y < PREVIEW_VIEW; ++y) {
      for (int x = 0; x < PREVIEW_VIEW; ++x) {
        double px = x + 0.5, py = y + 0.5;
        int positive = 0, negative = 0;
        for (int e = 0; e < 3; ++e) {
          const auto& a = c[e];
          const auto& b = c[(e + 1) % 3];
          double side = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
          (side > 0 ? positive : negative) += 1;
        }
        if (positive == 3 || negative == 3) {
          pixels_[static_cast<std::size_t>(y * PREVIEW_WIDTH + view * PREVIEW_VIEW + x)] = packed(colour);
        }
      }
    }
  }

  // Compares and names the first few pixels that differ.
  void expectEqual(const DecodedPng& got) const {
    ASSERT_EQ(got.width, PREVIEW_WIDTH);
    ASSERT_EQ(got.height, PREVIEW_HEIGHT);
    int wrong = 0;
    for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
      for (int x = 0; x < PREVIEW_WIDTH; ++x) {
        std::uint32_t want = pixels_[static_cast<std::size_t>(y * PREVIEW_WIDTH + x)];
        if (got.pixel(x, y) == want) continue;
        if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got.pixel(x, y)
                                        << " instead of " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
  }

 private:
  std::vector<std::uint32_t> pixels_;
};

// Three right triangles (stored normals NaN), each in a plane that one view
// sees face-on and the other two edge-on, together spanning the box
// [0, 240]^3: one model unit is one pixel, and model (x, y, z) is pixel
// (248 - x, 248 - y) in front, (248 - z, 248 - y) at the side and (248 - x,
// 8 + z) on top. Each hypotenuse rises one in two, so no pixel centre lies on
// an edge.
TEST(Preview, OneTriangleInEachViewAtItsPlaceInItsMeshColour) {
  std::vector<TLod> lods = {
      lodOf({{0, 0, 240}, {120, 0, 240}, {0, 240, 240}}, {0, 1, 2}),    // z = 240: front
      lodOf({{0, 240, 240}, {0, 240, 0}, {0, 120, 240}}, {0, 1, 2}),    // x = 0: side
      lodOf({{0, 240, 240}, {240, 240, 240}, {0, 240, 120}}, {0, 1, 2}),  // y = 240: top
  };
  ExpectedPicture expected;
  expected.triangle(0, {{{248, 248}, {128, 248}, {248, 8}}}, PREVIEW_PALETTE[0]);
  expected.triangle(1, {{{8, 8}, {248, 8}, {8, 128}}}, PREVIEW_PALETTE[1]);
  expected.triangle(2, {{{248, 248}, {8, 248}, {248, 128}}}, PREVIEW_PALETTE[2]);
  expected.expectEqual(pictureOf(fileWithMeshes(lods)));
}

// The views keep the file's left-handed axes (X right, Y up, Z forward, as
// the game's camera sees them), so a part on one side of the model shows on
// that side, not mirrored: a body at the origin and one part along one axis,
// each a small tetrahedron, and where each view shows the part beside the body.
TEST(Preview, APartShowsOnTheSideTheGameShowsItOn) {
  // The part against the body in one view; along the direction of view the
  // two cover the same pixels and the nearer hides the other.
  enum Place { LEFT, ABOVE, BELOW, HIDES_THE_BODY, HIDDEN };
  auto tetrahedron = [](float x, float y, float z) {
    return lodOf({{x, y, z}, {x + 10, y, z}, {x, y + 10, z}, {x, y, z + 10}}, {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3});
  };
  struct Row {
    const char* part;
    Position at;
    Place front, side, top;  // front along -Z (X left), side along +X (Z left), top along -Y (-Z up)
  } rows[] = {
      {"+X", {100, 0, 0}, LEFT, HIDDEN, LEFT},
      {"+Y", {0, 100, 0}, ABOVE, ABOVE, HIDES_THE_BODY},
      {"+Z", {0, 0, 100}, HIDES_THE_BODY, LEFT, BELOW},
  };
  // Every shade of a mesh's colour, for telling its pixels from the other's.
  auto shadesOf = [](Rgb colour) {
    std::vector<std::uint32_t> shades;
    for (std::uint32_t shade = 64; shade <= 256; ++shade) {
      shades.push_back(packed({static_cast<std::uint8_t>(colour.r * shade >> 8),
                               static_cast<std::uint8_t>(colour.g * shade >> 8),
                               static_cast<std::uint8_t>(colour.b * shade >> 8)}));
    }
    return shades;
  };
  struct Box {
    int x0 = PREVIEW_VIEW, x1 = -1, y0 = PREVIEW_VIEW, y1 = -1;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.part);
    DecodedPng png = pictureOf(fileWithMeshes({tetrahedron(0, 0, 0), tetrahedron(row.at[0], row.at[1], row.at[2])}));
    const Place places[PREVIEW_VIEWS] = {row.front, row.side, row.top};
    for (int view = 0; view < PREVIEW_VIEWS; ++view) {
      SCOPED_TRACE(view);
      Box boxes[2];  // of the body's and the part's pixels
      for (int mesh = 0; mesh < 2; ++mesh) {
        const std::vector<std::uint32_t> shades = shadesOf(PREVIEW_PALETTE[static_cast<std::size_t>(mesh)]);
        Box& box = boxes[mesh];
        for (int y = 0; y < PREVIEW_VIEW; ++y) {
          for (int x = 0; x < PREVIEW_VIEW; ++x) {
            if (std::find(shades.begin(), shades.end(), png.pixel(view * PREVIEW_VIEW + x, y)) == shades.end()) continue;
            box = {std::min(box.x0, x), std::max(box.x1, x), std::min(box.y0, y), std::max(box.y1, y)};
          }
        }
      }
      const Box &body = boxes[0], &part = boxes[1];
      const bool bodyShows = body.x0 <= body.x1, partShows = part.x0 <= part.x1;
      switch (places[view]) {
        case LEFT: EXPECT_LT(part.x1, body.x0); break;
        case ABOVE: EXPECT_LT(part.y1, body.y0); break;
        case BELOW: EXPECT_GT(part.y0, body.y1); break;
        case HIDES_THE_BODY: EXPECT_TRUE(partShows && !bodyShows); break;
        case HIDDEN: EXPECT_TRUE(bodyShows && !partShows); break;
      }
      if (places[view] < HIDES_THE_BODY) {
        EXPECT_TRUE(bodyShows && partShows);
      }
    }
  }
}

// The same scene in-process, for what the rasterizer decides: the nearer
// face wins whatever the order, faces sharing an edge leave no gap, and a
// face turned away from the viewer is darker.
Model modelOf(const std::vector<std::vector<Position>>& meshes) {
  Model model;
  for (const std::vector<Position>& positions : meshes) {
    MeshLod lod;
    for (const Position& p : positions) {
      Vertex v;
      std::copy(p.begin(), p.end(), v.position);
      lod.vertices.push_back(v);
      lod.indices.push_back(static_cast<std::uint16_t>(lod.indices.size()));
    }
    Mesh mesh;
    mesh.lods.push_back(lod);
    model.meshes.push_back(mesh);
  }
  return model;
}

TEST(Preview, NearerFaceWinsInEitherOrder) {
  // Two overlapping squares' halves in front, 10 units apart in z; the box
  // spans 240 units so that a unit is a pixel.
  std::vector<Position> near = {{0, 0, 10}, {240, 0, 10}, {0, 240, 10}};
  std::vector<Position> far = {{0, 0, 0}, {240, 0, 0}, {0, 240, 0}};
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "near mesh first" : "far mesh first");
    Picture p = renderPreview(modelOf(nearFirst ? std::vector{near, far} : std::vector{far, near}));
    EXPECT_EQ(p.at(215, 200), PREVIEW_PALETTE[nearFirst ? 0 : 1]);  // model (32.5, 47.5)
  }
}

TEST(Preview, TrianglesSharingAnEdgeCoverEveryPixelOfTheirSquare) {
  // A 240 x 240 square in front, split along the diagonal through pixel centres.
  Picture p = renderPreview(modelOf({{{0, 0, 0}, {240, 0, 0}, {240, 240, 0}, {0, 0, 0}, {240, 240, 0}, {0, 240, 0}}}));
  int covered = 0;
  for (int y = 0; y < PREVIEW_VIEW; ++y) {
    for (int x = 0; x < PREVIEW_VIEW; ++x) covered += p.at(x, y) == PREVIEW_PALETTE[0] ? 1 : 0;
  }
  EXPECT_EQ(covered, 240 * 240);
}

TEST(Preview, FacesTurnedFromTheViewerAreDarker) {
  auto brightness = [](Rgb c) { return c.r + c.g + c.b; };
  int last = 1000;
  for (float depth : {0.0f, 60.0f, 120.0f, 240.0f}) {  // the box stays 240 on a side
    SCOPED_TRACE(depth);
    // A face rising by depth in z from left to right, seen from the front.
    Picture p = renderPreview(modelOf({{{0, 0, 0}, {240, 0, depth}, {0, 240, 0}}}));
    Rgb seen = p.at(188, 188);  // model (59.5, 59.5)
    EXPECT_NE(seen, PREVIEW_BACKGROUND);
    EXPECT_LT(brightness(seen), last);
    last = brightness(seen);
  }
}

TEST(Preview, PicturesMatchTheReviewedGoldens) {
  struct Case {
    const char* golden;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"preview-example.png", buildLtb(exampleModel(), EXAMPLE_PROFILE)},  // its vertices lie on one line
      {"preview-house.png", buildLtb(houseModel(), P_ROE)},
      {"preview-figure.png", buildLtb(figureModel(), P_ROE)},  // closed meshes of small and thin faces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    TempDir dir;
    writeFile(dir.file("m.ltb"), c.file);
    RunResult r = runBinary({dir.file("m.ltb"), "-preview"});
    ASSERT_EQ(r.status, EXIT_OK) << r.out;
    EXPECT_TRUE(matchesGolden(readFile(dir.file("m.png")), c.golden));
  }
}

// The PNG writer's own deflate stream, read back by libpng (zlib's inflate,
// which checks the Adler-32): runs of every length around deflate's longest
// copy (258) and its shortest (3), rows repeated, pixels that never repeat,
// palette entries that no pixel shows, and more than 256 colours shown,
// which are written as RGB.
TEST(Preview, EncodedPicturesDecodeToTheirPixels) {
  struct Row {
    const char* what;
    int width, height;
    std::size_t colours;
    std::function<std::uint16_t(int x, int y)> pixel;
    int colourType;
  } rows[] = {
      {"one colour", 768, 256, 2, [](int, int) { return std::uint16_t{0}; }, PNG_COLOR_TYPE_PALETTE},
      {"runs of 1 to 4 and 257 to 261 pixels, and of two or three copies", 2400, 11, 40,
       [](int x, int y) {
         static const int RUNS[] = {1, 2, 3, 4, 257, 258, 259, 260, 261, 516, 517};
         int at = 0, n = 0;  // each row begins at another run
         while (at + RUNS[(n + y) % 11] <= x) at += RUNS[(n++ + y) % 11];
         return static_cast<std::uint16_t>(n % 40);
       },
       PNG_COLOR_TYPE_PALETTE},
      {"rows repeated, then changed", 700, 40, 3,
       [](int x, int y) { return static_cast<std::uint16_t>((y / 7 + (x > 300 ? 1 : 0)) % 3); }, PNG_COLOR_TYPE_PALETTE},
      {"no two pixels alike", 256, 3, 256, [](int x, int) { return static_cast<std::uint16_t>(x); },
       PNG_COLOR_TYPE_PALETTE},
      {"a palette of 400 colours of which 100 show", 500, 20, 400,
       [](int x, int y) { return static_cast<std::uint16_t>(300 + (x / 3 + y) % 100); }, PNG_COLOR_TYPE_PALETTE},
      {"300 colours in runs and single pixels", 900, 30, 300,
       [](int x, int y) { return static_cast<std::uint16_t>((x < 450 ? x / 5 : x) * (y + 1) % 300); }, PNG_COLOR_TYPE_RGB},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Picture picture;
    picture.width = row.width;
    picture.height = row.height;
    for (std::size_t c = 0; c < row.colours; ++c) {
      picture.palette.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 7), static_cast<std::uint8_t>(255 - c)});
    }
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) picture.pixels.push_back(row.pixel(x, y));
    }
    DecodedPng png = decodePng(encodePng(picture));
    expectWriterFormat(png, row.colourType);
    ASSERT_EQ(png.width, row.width);
    ASSERT_EQ(png.height, row.height);
    int wrong = 0;
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) wrong += png.pixel(x, y) == packed(picture.at(x, y)) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The decode the picture tests rest on fails on a damaged frame: a writer
// that gets a length, a checksum or the end wrong cannot pass them.
TEST(Preview, DamagedFramingFailsTheDecode) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), buildLtb(houseModel(), P_ROE));
  ASSERT_EQ(runBinary({dir.file("m.ltb"), "-preview"}).status, EXIT_OK);
  const std::string good = readFile(dir.file("m.png"));
  expectWriterFormat(decodePng(good));
  const std::size_t iend = good.size() - 12;
  // The last byte of the pixels' zlib stream (its Adler-32 ends the last
  // IDAT) changed, and that chunk's CRC made to match again: only the
  // stream's own checksum tells.
  auto withAdlerChanged = [&] {
    std::string bytes = good;
    auto bigEndian = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
      return v;
    };
    std::size_t idat = 0;  // the last IDAT, found by walking the chunks
    for (std::size_t at = 8; at + 12 <= bytes.size(); at += 12 + bigEndian(at)) {
      if (bytes.compare(at + 4, 4, "IDAT") == 0) idat = at;
    }
    if (idat == 0) {
      ADD_FAILURE() << "no IDAT";
      return bytes;
    }
    const std::size_t end = idat + 8 + bigEndian(idat);  // where its CRC starts
    bytes[end - 1] = static_cast<char>(bytes[end - 1] ^ 1);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data() + idat + 4), static_cast<uInt>(end - idat - 4));
    for (std::size_t k = 0; k < 4; ++k) bytes[end + k] = static_cast<char>(crc >> (24 - 8 * k));
    return bytes;
  };
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"a CRC byte of IHDR", std::string(good).replace(29, 1, 1, static_cast<char>(good[29] ^ 1))},
      {"a CRC byte of IEND", std::string(good).replace(good.size() - 1, 1, 1, static_cast<char>(good.back() ^ 1))},
      {"the Adler-32 of the pixels", withAdlerChanged()},
      {"no IEND", good.substr(0, iend)},
      {"a byte after IEND", good + '\0'},
  };
  for (const Row& row : rows) EXPECT_THROW(decodePng(row.bytes), std::runtime_error) << row.what;
}

// Folder mode draws each worker's pictures one after another in the same
// buffers: on one worker, each picture is still the one its model gets on
// its own (nothing left of the one before: a large model, then a small one
// elsewhere, then none, then the large one again).
TEST(Preview, PicturesDrawnInARowOnOneThreadAreTheirOwn) {
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> models = {
      {"a_house.ltb", buildLtb(houseModel(), P_ROE)},
      {"b_corner.ltb", fileWithMeshes({lodOf({{0, 0, 0}, {30, 0, 0}, {0, 30, 240}}, {0, 1, 2})})},
      {"c_empty.ltb", fileWithMeshes({})},
      {"d_house.ltb", buildLtb(houseModel(), P_ROE)},
  };
  TempDir dir;
  std::filesystem::create_directory(dir.file("in"));
  for (const auto& [name, bytes] : models) writeFile(dir.file("in/" + name), bytes);
  RunResult r = runBinary({dir.file("in"), "-roe", "-preview", "-jobs", "1", "-out", dir.file("out")});
  ASSERT_EQ(r.status, EXIT_OK) << r.out;
  for (const auto& [name, bytes] : models) {
    SCOPED_TRACE(name);
    writeFile(dir.file("alone.ltb"), bytes);
    RunResult alone = runBinary({dir.file("alone.ltb"), "-roe", "-preview"});
    ASSERT_EQ(alone.status, EXIT_OK) << alone.out;
    std::string png = name.substr(0, name.size() - 3) + "png";
    EXPECT_TRUE(readFile(dir.file("out/" + png)) == readFile(dir.file("alone.png")));
  }
}

// Hostile geometry ends like any conversion, with the picture of what can be drawn.
TEST(Preview, HostileGeometryGivesThePictureOfWhatCanBeDrawn) {
  const std::vector<Position> triangle = {{0, 0, 0}, {240, 0, 0}, {0, 240, 0}};
  const std::vector<Position> tetrahedron = {{0, 0, 0}, {240, 0, 0}, {0, 240, 0}, {0, 0, 240}};
  const std::vector<std::uint16_t> faces = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
  std::vector<std::uint16_t> manyFaces;
  for (std::size_t i = 0; i < 4'000'000 / 4; ++i) manyFaces.insert(manyFaces.end(), faces.begin(), faces.end());
  struct Row {
    const char* what;
    std::vector<TLod> hostile;
    std::vector<TLod> same;  // a model with the same picture
    std::vector<std::string> options;
  } rows[] = {
      {"NaN and infinite positions",
       {lodOf({{0, 0, 0}, {240, 0, 0}, {0, 240, 0}, {NaN, 5, 5}, {INF, 0, 0}, {0, -INF, NaN}}, {0, 1, 2, 0, 1, 3, 4, 5, 2})},
       {lodOf(triangle, {0, 1, 2})},
       {"-preview"}},
      {"vertex numbers past the list",
       {lodOf(triangle, {0, 1, 2, 0, 1, 3, 65535, 1, 2})},
       {lodOf(triangle, {0, 1, 2})},
       {"-preview"}},
      {"a box of size zero", {lodOf({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {0, 1, 2, 2, 1, 0})}, {}, {"-preview"}},
      {"four million triangles over one tetrahedron",
       {lodOf(tetrahedron, manyFaces)},
       {lodOf(tetrahedron, faces)},
       {"-preview", "-info"}},  // no LTA file of hundreds of MB
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DecodedPng hostile = pictureOf(fileWithMeshes(row.hostile), row.options);
    DecodedPng same = pictureOf(fileWithMeshes(row.same));
    EXPECT_TRUE(hostile.rgb == same.rgb);
  }
  // A model without geometry: the background and the frames.
  ExpectedPicture frames;
  frames.expectEqual(pictureOf(fileWithMeshes({})));
}

// Where the picture goes: the LTA file's rules with "png" for "lta".
TEST(Preview, PictureIsWrittenWhereTheLtaFileGoes) {
  struct Row {
    std::vector<std::string> args;  // after the input m.ltb
    std::vector<std::string> files;   // what the run writes
    std::vector<std::string> absent;  // what it does not
  } rows[] = {
      {{"-preview"}, {"m.lta", "m.png"}, {}},
      {{"-preview", "-o", "out/model.lta"}, {"out/model.lta", "out/model.png"}, {"m.png", "out/m.png"}},
      {{"-preview", "-out", "dir"}, {"dir/m.lta", "dir/m.png"}, {"m.png", "m.lta"}},
      {{"-preview", "-info"}, {"m.png"}, {"m.lta"}},
      {{}, {"m.lta"}, {"m.png"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "no -preview" : row.args.back());
    TempDir dir;
    writeFile(dir.file("m.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
    std::vector<std::string> args{"m.ltb"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, EXIT_OK) << r.out;
    for (const std::string& f : row.files) EXPECT_TRUE(fileExists(dir.file(f))) << f;
    for (const std::string& f : row.absent) EXPECT_FALSE(fileExists(dir.file(f))) << f;
  }
}

TEST(Preview, PicturesThatCannotBeWrittenStop) {
  TempDir dir;
  std::vector<std::uint8_t> example = buildLtb(exampleModel(), EXAMPLE_PROFILE);
  writeFile(dir.file("m.ltb"), example);
  writeFile(dir.file("m.png"), example);  // korvex reads any file name
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string message;
  } rows[] = {
      {{"m.png", "-preview"}, EXIT_WRITE_FAILED, "Output would overwrite the input file: m.png\n"},
      {{"m.ltb", "-preview", "-o", "x.png"}, EXIT_USAGE,
       "-o x.png is also the path of the picture; give the LTA file another name\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
  }
  EXPECT_EQ(readFile(dir.file("m.png")), std::string(example.begin(), example.end()));
  EXPECT_FALSE(fileExists(dir.file("x.png")));
  EXPECT_FALSE(fileExists(dir.file("m.lta")));  // refused before the LTA file was written

  // A folder where the picture goes: the LTA file is written, the picture is not.
  TempDir blocked;
  writeFile(blocked.file("m.ltb"), example);
  std::filesystem::create_directory(blocked.file("m.png"));
  RunResult r = runBinary({"m.ltb", "-preview"}, "", blocked.path());
  EXPECT_EQ(r.status, EXIT_WRITE_FAILED);
  EXPECT_NE(r.out.find("Could not write the picture: m.png: "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvex::test
