// The picture of -preview: three orthographic views of LOD 0 of every mesh,
// rasterized with integers only, so that every build gives the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/model.h"

namespace korvex {

constexpr int PREVIEW_VIEW = 256;    // width and height of one view, in pixels
constexpr int PREVIEW_MARGIN = 8;    // pixels between the fitted box and the edge of a view
constexpr int PREVIEW_VIEWS = 3;     // front (looking along -Z), side (+X), top (-Y), left to right
constexpr int PREVIEW_WIDTH = PREVIEW_VIEWS * PREVIEW_VIEW;
constexpr int PREVIEW_HEIGHT = PREVIEW_VIEW;

// A view gives up on the triangles past this many pixel tests (the pixels
// of their bounding boxes): only hostile files come near it, and it bounds
// the time of a picture whatever the file holds.
constexpr std::uint64_t PREVIEW_PIXEL_BUDGET = std::uint64_t{1} << 23;

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb PREVIEW_BACKGROUND{224, 224, 224};
constexpr Rgb PREVIEW_FRAME{150, 150, 150};
// Mesh i is drawn in PREVIEW_PALETTE[i % 8], at full strength where a face
// looks straight at the viewer and down to a quarter where it is seen edge-on.
constexpr std::array<Rgb, 8> PREVIEW_PALETTE{{
    {66, 112, 204},   // blue
    {214, 96, 56},    // orange
    {64, 160, 88},    // green
    {206, 164, 36},   // yellow
    {150, 88, 186},   // violet
    {48, 168, 176},   // teal
    {196, 72, 132},   // magenta
    {136, 104, 64},   // brown
}};

// A stretch of a row of a picture: count pixels that all show entry, or,
// with entry ANY_ENTRY, count pixels that must be looked at.
struct Stretch {
  std::uint16_t entry = 0;
  std::uint16_t count = 0;
};
constexpr std::uint16_t ANY_ENTRY = 0xFFFF;

// The pixels as entries of the picture's palette: the background, the frame,
// then each shade of a mesh's colour in the order it was first drawn.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // rows from the top, a palette entry a pixel
  std::vector<Rgb> palette;
  // What the rasterizer knows of its pixels, so that the PNG writer looks
  // only at those it may have drawn on: every row as stretches that cover
  // it, row after row. Empty: every pixel is looked at.
  std::vector<Stretch> stretches;

  Rgb at(int x, int y) const {
    return palette[pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]];
  }
};

// The three views side by side, each PREVIEW_VIEW pixels square with a frame
// one pixel wide. All views share one scale: the largest side of the box
// around the finite vertices of LOD 0 of every mesh spans PREVIEW_VIEW - 2 x
// PREVIEW_MARGIN pixels, and each view is centred on the box. Screen axes,
// as the game's left-handed axes show them: front X left and Y up, side Z
// left and Y up, top X left and -Z up.
// Triangles with a vertex that is not finite or past the vertex list are
// skipped; faces are shaded from the normal of their three positions.
// The picture is drawn in buffers kept for later pictures and passed to
// use, during which it stays valid.
void drawPreview(const Model& model, const std::function<void(const Picture&)>& use);

// The same picture as a copy of its own.
Picture renderPreview(const Model& model);

}  // namespace korvex
