#include "preview/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "preview/scratch.h"

namespace korvex {

namespace {

// Positions are placed in sub-pixel steps, so that an edge can pass between
// pixel centres; all later arithmetic is on integers.
constexpr std::int64_t SUB = 16;
constexpr std::int64_t VIEW_CENTRE = PREVIEW_VIEW * SUB / 2;
constexpr std::int32_t NOT_FINITE = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t DEPTH_STEPS = 256;
constexpr std::int32_t NOTHING_DRAWN = std::numeric_limits<std::int32_t>::min();
// The first two palette entries of every picture.
constexpr std::uint16_t BACKGROUND_ENTRY = 0;
constexpr std::uint16_t FRAME_ENTRY = 1;
constexpr std::uint16_t NO_ENTRY = std::numeric_limits<std::uint16_t>::max();
// A triangle whose box has at most this many pixels is tested pixel by pixel.
constexpr std::uint64_t SMALL_BOX = 48;
// A face's shade: 64 (edge-on) to 256 (face-on) 256ths of its mesh's colour.
constexpr int SHADES = 256 - 64 + 1;

// A vertex in sub-pixel steps from the centre of the box; x is NOT_FINITE
// for a vertex that is drawn nowhere.
struct Point {
  std::int32_t x = NOT_FINITE;
  std::int32_t y = 0;
  std::int32_t z = 0;
};

// A vertex in one view: sub-pixels from the view's top left corner, and a
// depth that grows towards the viewer.
struct ScreenPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t depth = 0;
};

// The box around the drawn vertices: its centre and the sub-pixel steps per
// model unit, the same on all axes (0 when there is nothing to fit).
struct Fit {
  double centre[3] = {0.0, 0.0, 0.0};
  double scale = 0.0;
};

bool isFinite(const Vertex& v) {
  return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]);
}

Fit fitBox(const Model& model) {
  double low[3], high[3];
  std::fill(low, low + 3, std::numeric_limits<double>::infinity());
  std::fill(high, high + 3, -std::numeric_limits<double>::infinity());
  bool any = false;
  for (const Mesh& mesh : model.meshes) {
    if (mesh.lods.empty()) continue;
    for (const Vertex& v : mesh.lods.front().vertices) {
      if (!isFinite(v)) continue;
      any = true;
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], static_cast<double>(v.position[a]));
        high[a] = std::max(high[a], static_cast<double>(v.position[a]));
      }
    }
  }
  Fit fit;
  if (!any) return fit;
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) {
    fit.centre[a] = (low[a] + high[a]) / 2.0;  // doubles of floats: no overflow
    extent = std::max(extent, high[a] - low[a]);
  }
  if (extent > 0.0) fit.scale = static_cast<double>(SUB * (PREVIEW_VIEW - 2 * PREVIEW_MARGIN)) / extent;
  return fit;
}

// Every step is one correctly rounded IEEE operation, so every build places
// a vertex on the same sub-pixel; within the box the result is at most half
// the fitted span from 0.
Point place(const Vertex& v, const Fit& fit) {
  Point p;
  if (!isFinite(v)) return p;
  std::int32_t q[3];
  for (int a = 0; a < 3; ++a) {
    double steps = (static_cast<double>(v.position[a]) - fit.centre[a]) * fit.scale;
    q[a] = static_cast<std::int32_t>(std::floor(steps + 0.5));
  }
  p.x = q[0];
  p.y = q[1];
  p.z = q[2];
  return p;
}

// The file's axes are left-handed, as the game's camera sees them: X right,
// Y up, Z forward. Each view keeps that handedness, so that it shows the model
// as the game does, not mirrored: front looks along -Z (X left, Y up), side
// along +X (Z left, Y up), top along -Y (X left, -Z up). Screen y grows
// downwards.
ScreenPoint project(const Point& p, int view) {
  switch (view) {
    case 0:
      return {VIEW_CENTRE - p.x, VIEW_CENTRE - p.y, p.z};
    case 1:
      return {VIEW_CENTRE - p.z, VIEW_CENTRE - p.y, -static_cast<std::int64_t>(p.x)};
    default:
      return {VIEW_CENTRE - p.x, VIEW_CENTRE + p.z, p.y};
  }
}

// The whole square root of n (n below 2^53, so exact as a double): the IEEE
// root, which every build rounds alike, corrected to the integer answer.
std::uint64_t squareRoot(std::uint64_t n) {
  std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

// Twice the signed area of (a, b, p): positive when p lies on the inner side
// of the edge a-b of a triangle wound as the rasterizer wants it.
std::int64_t edge(const ScreenPoint& a, const ScreenPoint& b, std::int64_t px, std::int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A pixel centre on an edge belongs to the triangle only for a top or a
// left edge, so that triangles sharing an edge cover each pixel once.
bool isTopLeft(const ScreenPoint& a, const ScreenPoint& b) {
  return (b.y == a.y && b.x > a.x) || b.y < a.y;
}

// First pixel whose centre is at or after the sub-pixel position v, and the
// last one at or before it.
std::int64_t firstPixelFrom(std::int64_t v) {
  std::int64_t t = v - SUB / 2;
  return t >= 0 ? (t + SUB - 1) / SUB : -((-t) / SUB);
}
std::int64_t lastPixelUpTo(std::int64_t v) {
  std::int64_t t = v - SUB / 2;
  return t >= 0 ? t / SUB : -((-t + SUB - 1) / SUB);
}

// The quotient of a by b > 0, rounded down.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(numerator / divisor) for a numerator that changes by change a row,
// kept as a quotient and a remainder and stepped without dividing.
struct Bound {
  Bound() = default;
  Bound(std::int64_t numerator, std::int64_t by, std::int64_t change)
      : quotient(floorDivide(numerator, by)),
        remainder(numerator - quotient * by),
        divisor(by),
        quotientStep(floorDivide(change, by)),
        remainderStep(change - quotientStep * by) {}
  void step() {
    quotient += quotientStep;
    remainder += remainderStep;
    const std::int64_t carry = remainder >= divisor ? 1 : 0;
    quotient += carry;
    remainder -= carry * divisor;
  }
  std::int64_t quotient = 0, remainder = 0, divisor = 1, quotientStep = 0, remainderStep = 0;
};

// The run of pixels of each row of a triangle's box that is inside its three
// edges. An edge's value at a row's first pixel is value, and grows by stepX
// a pixel and stepY a row; a pixel is inside where it is at least 0. Where
// stepX > 0 the pixels from ceil(-value / stepX) on pass (a lower bound),
// where stepX < 0 those up to floor(value / -stepX) (an upper bound), where
// stepX = 0 all or none: such an edge passes a range of rows, worked out once.
// A triangle with area has an edge going up and one going down, so one or two
// lower bounds and one or two upper bounds, each exactly the first (or last)
// pixel that its edge's test admits.
struct EdgeBounds {
  // top[e]: the sub-pixel y where edge e begins, the smaller of its ends'.
  EdgeBounds(const std::int64_t value[3], const std::int64_t stepX[3], const std::int64_t stepY[3],
             const std::int64_t top[3], std::int64_t rows) {
    lastRow = rows - 1;
    for (int e = 0; e < 3; ++e) {
      if (stepX[e] > 0) {
        // ceil(-v / d) is floor((d - 1 - v) / d).
        lower[lowers] = {stepX[e] - 1 - value[e], stepX[e], -stepY[e], top[e]};
        ++lowers;
      } else if (stepX[e] < 0) {
        upper[uppers] = {value[e], -stepX[e], stepY[e], top[e]};
        ++uppers;
      } else if (stepY[e] > 0) {  // value + r * stepY >= 0 from row ceil(-value / stepY)
        firstRow = std::max(firstRow, floorDivide(stepY[e] - 1 - value[e], stepY[e]));
      } else if (stepY[e] < 0) {
        lastRow = std::min(lastRow, floorDivide(value[e], -stepY[e]));
      } else if (value[e] < 0) {
        lastRow = -1;
      }
    }
  }

  // floor(numerator / divisor) on the box's first row, the numerator
  // changing by change a row.
  struct Edge {
    std::int64_t numerator = 0, divisor = 1, change = 0, top = 0;
    Bound at(std::int64_t r) const { return Bound(numerator + r * change, divisor, change); }
  };
  Edge lower[2], upper[2];
  int lowers = 0, uppers = 0;
  std::int64_t firstRow = 0, lastRow = 0;  // the rows that the edges along x pass, from the box's first
};

// A picture and its depth buffers, kept from one picture to the next: a
// folder of models draws many pictures, and allocating, faulting in and
// clearing their 1.2 MB for each costs more than drawing a small model. Each picture
// puts back the background only where the one before drew.
class Rasterizer {
 public:
  Rasterizer() {
    picture_.width = PREVIEW_WIDTH;
    picture_.height = PREVIEW_HEIGHT;
    picture_.pixels.assign(static_cast<std::size_t>(PREVIEW_WIDTH) * PREVIEW_HEIGHT, BACKGROUND_ENTRY);
    for (View& view : views_) view.depth.assign(static_cast<std::size_t>(PREVIEW_VIEW) * PREVIEW_VIEW, NOTHING_DRAWN);
  }

  // Back to the background and an empty depth buffer where the last picture
  // drew, a palette of the background and the frame, and a full budget.
  void start() {
    picture_.palette.assign({PREVIEW_BACKGROUND, PREVIEW_FRAME});
    for (auto& entries : shadeEntries_) entries.fill(NO_ENTRY);
    for (int k = 0; k < PREVIEW_VIEWS; ++k) {
      View& view = views_[k];
      view.budget = PREVIEW_PIXEL_BUDGET;
      if (view.x0 > view.x1) continue;
      const std::size_t width = static_cast<std::size_t>(view.x1 - view.x0 + 1);
      for (int y = view.y0; y <= view.y1; ++y) {
        std::int32_t* depth = &view.depth[static_cast<std::size_t>(y) * PREVIEW_VIEW + static_cast<std::size_t>(view.x0)];
        std::fill(depth, depth + width, NOTHING_DRAWN);
        std::uint16_t* pixels = pixel(k, view.x0, y);
        std::fill(pixels, pixels + width, BACKGROUND_ENTRY);
      }
      view.x0 = view.y0 = PREVIEW_VIEW;
      view.x1 = view.y1 = -1;
    }
  }

  // Draws the triangle in every view, shaded by how squarely it faces each.
  void triangle(const Point& a, const Point& b, const Point& c, std::size_t colour) {
    std::int64_t u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    std::int64_t v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    std::int64_t normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    std::uint64_t squared = 0;
    for (std::int64_t n : normal) squared += static_cast<std::uint64_t>(n * n);
    std::uint64_t length = squareRoot(squared);
    if (length == 0) return;  // all three on one line: no view shows it
    const int facing[PREVIEW_VIEWS] = {2, 0, 1};  // the normal's part along each view's axis
    for (int k = 0; k < PREVIEW_VIEWS; ++k) {
      std::uint64_t along = static_cast<std::uint64_t>(normal[facing[k]] < 0 ? -normal[facing[k]] : normal[facing[k]]);
      if (along == 0) continue;  // seen edge-on
      // A quarter of the colour edge-on, all of it face-on.
      std::uint64_t shade = 64 + std::min<std::uint64_t>(192, 192 * along / length);
      fill(k, project(a, k), project(b, k), project(c, k), entry(colour, static_cast<int>(shade)));
    }
  }

  // The frames drawn over the views, and the rows as stretches: the frames
  // and the background as they are, the box each view drew in to be looked at.
  const Picture& finish() {
    for (int k = 0; k < PREVIEW_VIEWS; ++k) {
      for (int i = 0; i < PREVIEW_VIEW; ++i) {
        *pixel(k, i, 0) = FRAME_ENTRY;
        *pixel(k, i, PREVIEW_VIEW - 1) = FRAME_ENTRY;
        *pixel(k, 0, i) = FRAME_ENTRY;
        *pixel(k, PREVIEW_VIEW - 1, i) = FRAME_ENTRY;
      }
    }
    std::vector<Stretch>& stretches = picture_.stretches;
    stretches.clear();
    constexpr int inside = PREVIEW_VIEW - 2;  // the pixels between a view's frame lines
    const auto add = [&stretches](std::uint16_t entry, int count) {
      if (count > 0) stretches.push_back({entry, static_cast<std::uint16_t>(count)});
    };
    for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
      if (y == 0 || y == PREVIEW_HEIGHT - 1) {
        add(FRAME_ENTRY, PREVIEW_WIDTH);
        continue;
      }
      for (const View& view : views_) {
        add(FRAME_ENTRY, 1);
        const int from = std::max(view.x0, 1), to = std::min(view.x1, inside);
        if (y < view.y0 || y > view.y1 || from > to) {
          add(BACKGROUND_ENTRY, inside);
        } else {
          add(BACKGROUND_ENTRY, from - 1);
          add(ANY_ENTRY, to - from + 1);
          add(BACKGROUND_ENTRY, inside - to);
        }
        add(FRAME_ENTRY, 1);
      }
    }
    return picture_;
  }

 private:
  struct View {
    std::vector<std::int32_t> depth;  // per pixel, NOTHING_DRAWN where the background shows
    std::uint64_t budget = PREVIEW_PIXEL_BUDGET;
    // The pixels triangles may have drawn on since start(), inclusive (none
    // while x0 > x1).
    int x0 = PREVIEW_VIEW, x1 = -1, y0 = PREVIEW_VIEW, y1 = -1;
  };

  std::uint16_t* pixel(int view, int x, int y) {
    return &picture_.pixels[static_cast<std::size_t>(y) * PREVIEW_WIDTH + static_cast<std::size_t>(view * PREVIEW_VIEW + x)];
  }

  // The palette entry of a shade of PREVIEW_PALETTE[colour], added when the
  // picture has none of that colour yet.
  std::uint16_t entry(std::size_t colour, int shade) {
    std::array<std::uint16_t, SHADES>& entries = shadeEntries_[colour];
    std::uint16_t& known = entries[static_cast<std::size_t>(shade - 64)];
    if (known != NO_ENTRY) return known;
    const Rgb base = PREVIEW_PALETTE[colour];
    const auto shaded = [&base](int s) {
      const auto part = [s](std::uint8_t c) { return static_cast<std::uint8_t>(c * s >> 8); };
      return Rgb{part(base.r), part(base.g), part(base.b)};
    };
    const Rgb wanted = shaded(shade);
    // A shade's colour grows with the shade, so the shades that give one
    // colour stand side by side: any of them drawn already holds its entry.
    for (int step : {-1, 1}) {
      for (int other = shade + step; other >= 64 && other <= 256 && shaded(other) == wanted; other += step) {
        const std::uint16_t found = entries[static_cast<std::size_t>(other - 64)];
        if (found != NO_ENTRY) return known = found;
      }
    }
    known = static_cast<std::uint16_t>(picture_.palette.size());
    picture_.palette.push_back(wanted);
    return known;
  }

  // The pixels of one view whose centres the triangle covers, where it is
  // nearer than what is there: on each row of its box, the run of pixels
  // inside its three edges.
  void fill(int k, ScreenPoint a, ScreenPoint b, ScreenPoint c, std::uint16_t colour) {
    std::int64_t area = edge(a, b, c.x, c.y);
    if (area == 0) return;
    if (area < 0) {  // faces show from both sides: either winding is drawn
      std::swap(b, c);
      area = -area;
    }
    constexpr std::int64_t last = PREVIEW_VIEW - 1;
    std::int64_t x0 = std::max<std::int64_t>(0, firstPixelFrom(std::min({a.x, b.x, c.x})));
    std::int64_t x1 = std::min<std::int64_t>(last, lastPixelUpTo(std::max({a.x, b.x, c.x})));
    std::int64_t y0 = std::max<std::int64_t>(0, firstPixelFrom(std::min({a.y, b.y, c.y})));
    std::int64_t y1 = std::min<std::int64_t>(last, lastPixelUpTo(std::max({a.y, b.y, c.y})));
    if (x0 > x1 || y0 > y1) return;
    View& view = views_[k];
    std::uint64_t tests = static_cast<std::uint64_t>(x1 - x0 + 1) * static_cast<std::uint64_t>(y1 - y0 + 1);
    if (tests > view.budget) return;
    view.budget -= tests;
    view.x0 = std::min(view.x0, static_cast<int>(x0));
    view.x1 = std::max(view.x1, static_cast<int>(x1));
    view.y0 = std::min(view.y0, static_cast<int>(y0));
    view.y1 = std::max(view.y1, static_cast<int>(y1));

    // Edge values at the first pixel centre, less one where the edge does
    // not own the centres on it; each edge's value weights the opposite
    // vertex's depth. The depth is stepped too, in 1/DEPTH_STEPS units.
    const ScreenPoint* corner[3] = {&a, &b, &c};
    std::int64_t row[3], stepX[3], stepY[3];
    std::int64_t depthAt = 0, depthX = 0, depthY = 0;
    const std::int64_t cx = x0 * SUB + SUB / 2, cy = y0 * SUB + SUB / 2;
    for (int e = 0; e < 3; ++e) {
      const ScreenPoint& from = *corner[(e + 1) % 3];
      const ScreenPoint& to = *corner[(e + 2) % 3];
      std::int64_t w = edge(from, to, cx, cy);
      row[e] = w - (isTopLeft(from, to) ? 0 : 1);
      stepX[e] = -(to.y - from.y) * SUB;
      stepY[e] = (to.x - from.x) * SUB;
      depthAt += w * corner[e]->depth;
      depthX += stepX[e] * corner[e]->depth;
      depthY += stepY[e] * corner[e]->depth;
    }
    depthAt = depthAt * DEPTH_STEPS / area;
    depthX = depthX * DEPTH_STEPS / area;
    depthY = depthY * DEPTH_STEPS / area;
    Span span{&view.depth[static_cast<std::size_t>(y0 * PREVIEW_VIEW + x0)], pixel(k, static_cast<int>(x0), static_cast<int>(y0)),
              y1 - y0, x1 - x0, depthAt, depthX, depthY, colour};
    if (tests <= SMALL_BOX) {
      // A box of a few pixels (a thin or a small triangle) is tested pixel
      // by pixel: cheaper than the bounds' divisions.
      for (std::int64_t y = y0; y <= y1; ++y, span.next()) {
        std::int64_t z = span.depthAt;
        for (std::int64_t i = 0; i <= span.widest; ++i, z += depthX) {
          if ((row[0] | row[1] | row[2]) >= 0 && z > span.depth[i]) {
            span.depth[i] = static_cast<std::int32_t>(z);
            span.pixels[i] = colour;
          }
          for (int e = 0; e < 3; ++e) row[e] += stepX[e];
        }
        for (int e = 0; e < 3; ++e) row[e] += stepY[e] - (span.widest + 1) * stepX[e];
      }
      return;
    }
    std::int64_t top[3];
    for (int e = 0; e < 3; ++e) top[e] = std::min(corner[(e + 1) % 3]->y, corner[(e + 2) % 3]->y);
    const EdgeBounds edges(row, stepX, stepY, top, y1 - y0 + 1);
    if (edges.lowers == 1 && edges.uppers == 1) {
      // One edge along x: every row inside it has the same two bounds.
      Bound lower = edges.lower[0].at(0), upper = edges.upper[0].at(0);
      const std::int64_t skipped = std::min(edges.firstRow, y1 - y0 + 1);
      for (std::int64_t r = 0; r < skipped; ++r) {
        lower.step();
        upper.step();
        span.next();
      }
      span.rows(lower, upper, edges.lastRow + 1 - skipped);
      return;
    }
    // Two edges on one side meet at the middle vertex. Above the row of its
    // height a pixel inside the long edge and the upper short one is inside
    // the lower short one too, and below it the other way round (the
    // triangle's section of such a row lies off the third edge's line), so
    // each row but that one is bounded by two edges.
    const bool twoLower = edges.lowers == 2;
    const EdgeBounds::Edge* pair = twoLower ? edges.lower : edges.upper;
    const EdgeBounds::Edge& upperShort = pair[0].top < pair[1].top ? pair[0] : pair[1];
    const EdgeBounds::Edge& lowerShort = pair[0].top < pair[1].top ? pair[1] : pair[0];
    const EdgeBounds::Edge& longEdge = twoLower ? edges.upper[0] : edges.lower[0];
    const std::int64_t rows = y1 - y0 + 1;
    const std::int64_t middle = std::clamp<std::int64_t>(firstPixelFrom(lowerShort.top) - y0, 0, rows);
    Bound along = longEdge.at(0), first = upperShort.at(0);
    if (twoLower) span.rows(first, along, middle);
    else span.rows(along, first, middle);
    if (middle == rows) return;
    // The middle vertex's row, bounded by all three; then the rows below.
    Bound second = lowerShort.at(middle);
    const bool firstBinds = twoLower ? first.quotient > second.quotient : first.quotient < second.quotient;
    Bound& nearer = firstBinds ? first : second;
    if (twoLower) span.rows(nearer, along, 1);
    else span.rows(along, nearer, 1);
    if (firstBinds) second.step();
    if (twoLower) span.rows(second, along, rows - middle - 1);
    else span.rows(along, second, rows - middle - 1);
  }

  // The rows of a triangle's box from the one it is at, one after another:
  // where the row begins in the depth buffer and the picture, the rows of
  // the box below it, the box's width less one, the depth at the row's
  // first pixel and its steps, the entry.
  struct Span {
    std::int32_t* depth;
    std::uint16_t* pixels;
    std::int64_t below, widest, depthAt, depthX, depthY;
    std::uint16_t colour;

    // On to the next row; past the box's last row the pointers stay on it,
    // within the buffers.
    void next() {
      if (below > 0) {
        --below;
        depth += PREVIEW_VIEW;
        pixels += PREVIEW_WIDTH;
      }
      depthAt += depthY;
    }

    // count rows, each the pixels from lower's quotient to upper's that are
    // nearer than what is there; both bounds are stepped.
    void rows(Bound& lower, Bound& upper, std::int64_t count) {
      for (std::int64_t r = 0; r < count; ++r, next()) {
        const std::int64_t lo = lower.quotient > 0 ? lower.quotient : 0;
        const std::int64_t hi = upper.quotient < widest ? upper.quotient : widest;
        lower.step();
        upper.step();
        std::int64_t z = depthAt + lo * depthX;
        for (std::int64_t i = lo; i <= hi; ++i, z += depthX) {
          if (z > depth[i]) {
            depth[i] = static_cast<std::int32_t>(z);
            pixels[i] = colour;
          }
        }
      }
    }
  };

  Picture picture_;
  View views_[PREVIEW_VIEWS];
  // The palette entry of each shade of each colour, NO_ENTRY until drawn.
  std::array<std::array<std::uint16_t, SHADES>, PREVIEW_PALETTE.size()> shadeEntries_;
};

}  // namespace

void drawPreview(const Model& model, const std::function<void(const Picture&)>& use) {
  static ScratchPool<Rasterizer> pool;
  ScratchPool<Rasterizer>::Lease raster = pool.take();
  const Fit fit = fitBox(model);
  std::vector<Point> points;
  raster->start();
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    const Mesh& mesh = model.meshes[m];
    if (mesh.lods.empty()) continue;
    const MeshLod& lod = mesh.lods.front();
    points.clear();
    points.reserve(lod.vertices.size());
    for (const Vertex& v : lod.vertices) points.push_back(place(v, fit));
    const std::size_t colour = m % PREVIEW_PALETTE.size();
    for (std::size_t i = 0; i + 2 < lod.indices.size(); i += 3) {
      std::uint32_t n0 = lod.indices[i], n1 = lod.indices[i + 1], n2 = lod.indices[i + 2];
      if (n0 >= points.size() || n1 >= points.size() || n2 >= points.size()) continue;
      const Point &a = points[n0], &b = points[n1], &c = points[n2];
      if (a.x == NOT_FINITE || b.x == NOT_FINITE || c.x == NOT_FINITE) continue;
      raster->triangle(a, b, c, colour);
    }
  }
  use(raster->finish());
}

Picture renderPreview(const Model& model) {
  Picture picture;
  drawPreview(model, [&](const Picture& drawn) { picture = drawn; });
  return picture;
}

}  // namespace korvex
