#include "view/element_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "view/tests/element_raster_fixture.h"

namespace {

int path_hook_calls = 0;

struct BOX {
  int32_t x1, y1, x2, y2;
  bool operator==(const BOX&) const = default;
};

// The box of the set pixels; x1 > x2 when none is set.
BOX set_box() {
  BOX b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t y = 0; y < element_plane.height; ++y)
    for (uint32_t x = 0; x < element_plane.width; ++x)
      if (element_plane.pixel(x, y)) {
        b.x1 = std::min<int32_t>(b.x1, x), b.y1 = std::min<int32_t>(b.y1, y);
        b.x2 = std::max<int32_t>(b.x2, x), b.y2 = std::max<int32_t>(b.y2, y);
      }
  return b;
}

APERTURE_SHAPE shape_of(uint8_t type, int32_t first, int32_t second = 0) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

// Set pixels per row, as (first, last) of one run; fails the test when a row has a gap.
std::vector<std::pair<int32_t, int32_t>> single_runs() {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (uint32_t y = 0; y < element_plane.height; ++y) {
    int32_t first = -1, last = -1, pieces = 0;
    for (uint32_t x = 0; x < element_plane.width; ++x) {
      if (!element_plane.pixel(x, y)) continue;
      if (last != static_cast<int32_t>(x) - 1) ++pieces;
      if (first < 0) first = static_cast<int32_t>(x);
      last = static_cast<int32_t>(x);
    }
    EXPECT_LE(pieces, 1) << "row " << y;
    runs.push_back({first, last});
  }
  return runs;
}

using ElementRaster = ElementRasterTest;

// Flash pictures on a 33 x 33 raster with the flash at pixel (16, 16); the boxes and counts follow
// from the pixel sizes (a filled box spans w pixels, an ellipse 2 hw + 1).
TEST_F(ElementRaster, FlashesByShape) {
  struct CASE {
    const char* name;
    APERTURE_SHAPE shape;
    double scale;
    uint8_t render_flags;
    BOX box;
    int64_t count;
  };
  const CASE cases[] = {
      {"round of 0.2 pixel: one pixel", shape_of(SHAPE_ROUND, 2), 0.1, 0, {16, 16, 16, 16}, 1},
      // No pixel centre but its own lies within 0.6 of the flash: no larger than it is.
      {"round of 1.2 pixels: its pixel", shape_of(SHAPE_ROUND, 12), 0.1, 0, {16, 16, 16, 16}, 1},
      {"rectangle of 6 x 1.2 pixels: the pixels whose centres it holds",
       shape_of(SHAPE_RECT, 60, 12),
       0.1,
       0,
       {13, 16, 18, 16},
       6},
      {"square", shape_of(SHAPE_SQUARE, 5), 1, 0, {14, 14, 18, 18}, 25},
      {"rectangle", shape_of(SHAPE_RECT, 7, 3), 1, 0, {13, 15, 19, 17}, 21},
      {"rectangle outlined: its four sides", shape_of(SHAPE_RECT, 7, 3), 1, 2, {13, 15, 19, 17}, 16},
      {"polygon pseudo-aperture: an X of fixed size", shape_of(SHAPE_POLYGON, 0), 1, 0, {9, 9, 23, 23}, 29},
      // The pixels whose centres lie within 4.5 of the centre: rows at offsets 0..4 of 9, 9, 9, 7, 5.
      {"round", shape_of(SHAPE_ROUND, 9), 1, 0, {12, 12, 20, 20}, 9 + 2 * (9 + 9 + 7 + 5)},
      // The pixels whose centres lie within 2.5 of the segment from x - 2 to x + 2: rows at offsets
      // 0, 1, 2 of 9, 9 and 7.
      {"obround lying", shape_of(SHAPE_OBROUND, 9, 5), 1, 0, {12, 14, 20, 18}, 9 + 2 * (9 + 7)},
      {"obround standing", shape_of(SHAPE_OBROUND, 5, 9), 1, 0, {14, 12, 18, 20}, 9 + 2 * (9 + 7)},
      // The hole clears the pixels whose centres lie within 2.5 of the centre: 5, 5 and 3 from the
      // rows at offsets 0, 1 and 2.
      {"square with a round hole", shape_of(SHAPE_SQUARE, 11, 5), 1, 0, {11, 11, 21, 21}, 121 - 21},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    use_raster(32, 32, c.scale);
    render_target.render_flags = c.render_flags;
    flash(c.shape, 0, 0);
    EXPECT_EQ(set_box(), c.box);
    EXPECT_EQ(set_count(), c.count);
    render_target.render_flags = 0;
  }
}

// A larger pad never draws fewer pixels than a smaller one flashed at the same place: round and
// square pads from half a pixel to three pixels across, at 16 x 16 places within a pixel. Each covers
// the pixels whose centres lie inside it, and the pixel holding its centre when none does, so that
// over all places it draws its area on average, never less, and at most one pixel more.
TEST_F(ElementRaster, LargerPadsNeverDrawFewerPixels) {
  constexpr int32_t UNITS_PER_PIXEL = 64, STEPS = 16;
  for (const uint8_t type : {SHAPE_ROUND, SHAPE_SQUARE}) {
    std::vector<int64_t> previous(STEPS * STEPS, 0);
    for (int32_t size = UNITS_PER_PIXEL / 2; size <= 3 * UNITS_PER_PIXEL; size += 2) {
      const double pixels = double(size) / UNITS_PER_PIXEL;
      const double area = type == SHAPE_ROUND ? M_PI * pixels * pixels / 4 : pixels * pixels;
      int64_t total = 0;
      for (int32_t k = 0; k < STEPS * STEPS; ++k) {
        use_raster(16, 16, 1.0 / UNITS_PER_PIXEL);
        const int32_t dx = k % STEPS * UNITS_PER_PIXEL / STEPS, dy = k / STEPS * UNITS_PER_PIXEL / STEPS;
        flash(shape_of(type, size), dx, dy);
        const int64_t count = set_count();
        EXPECT_GE(count, std::max<int64_t>(previous[k], 1))
            << int(type) << " of " << pixels << " px at " << dx << "," << dy;
        previous[k] = count;
        total += count;
      }
      const double mean = double(total) / (STEPS * STEPS);
      // Places a sixteenth of a pixel apart see a size within a sixteenth of a pixel each way.
      EXPECT_GE(mean, area - pixels / 8) << int(type) << " of " << pixels << " px";
      EXPECT_LE(mean, area + 1) << int(type) << " of " << pixels << " px";
    }
  }
}

// A round flash between pixel centres keeps its exact centre and size: a disc of 10 pixels centred
// at raster (16.5, 15.5) covers 10 columns and 10 rows, mirror-symmetric about that centre; with a
// hole, the ring is too.
TEST_F(ElementRaster, RoundFlashesKeepTheirExactCentre) {
  for (const APERTURE_SHAPE& shape : {shape_of(SHAPE_ROUND, 20), shape_of(SHAPE_ROUND, 20, 8)}) {
    use_raster(32, 32, 0.5);
    flash(shape, 1, 1);
    EXPECT_EQ(set_box(), (BOX{12, 11, 21, 20}));
    for (int32_t y = 0; y <= 31; ++y)
      for (int32_t x = 1; x <= 32; ++x)
        EXPECT_EQ(element_plane.pixel(x, y), element_plane.pixel(33 - x, 31 - y)) << x << "," << y;
    EXPECT_EQ(element_plane.pixel(16, 15), shape.inner_size() == 0);
  }
}

APERTURE_SHAPE turned(APERTURE_SHAPE shape, double degrees) {
  shape.rotation = degrees;
  return shape;
}

// A turned rectangle or obround keeps its angle: pixels whose centres lie clearly inside it are set,
// those clearly outside are not (the box of its turned size would set the corners).
TEST_F(ElementRaster, TurnedRectanglesAndObroundsKeepTheirAngle) {
  const struct {
    APERTURE_SHAPE shape;
    bool round_ends;
  } cases[] = {
      {turned(shape_of(SHAPE_RECT, 24, 8), 30), false},
      {turned(shape_of(SHAPE_SQUARE, 16), 45), false},
      {turned(shape_of(SHAPE_OBROUND, 24, 8), 120), true},
      {turned(shape_of(SHAPE_OBROUND, 8, 24), -20), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape.rotation);
    use_raster(32, 32, 1);
    flash(c.shape, 0, 0);
    const double a = c.shape.rotation * M_PI / 180;
    const double hw = c.shape.first_size / 2.0,
                 hh = (c.shape.second_size ? c.shape.second_size : c.shape.first_size) / 2.0;
    for (int32_t y = 0; y <= 32; ++y)
      for (int32_t x = 0; x <= 32; ++x) {
        // The pixel centre in the shape's own axes; the signed distance to its outline.
        const double wx = x - 16, wy = 16 - y;
        const double u = std::fabs(wx * std::cos(a) + wy * std::sin(a)),
                     v = std::fabs(-wx * std::sin(a) + wy * std::cos(a));
        double outside;
        if (c.round_ends) {
          const double r = std::min(hw, hh), along = std::max(hw, hh) - r;
          const double p = hw >= hh ? std::max(u - along, 0.0) : u, q = hw >= hh ? v : std::max(v - along, 0.0);
          outside = std::hypot(p, q) - r;
        } else {
          outside = std::max(u - hw, v - hh);
        }
        // Round ends are flattened within a twentieth of a pixel.
        const double tolerance = c.round_ends ? 0.06 : 0.01;
        if (outside < -tolerance) {
          EXPECT_TRUE(element_plane.pixel(x, y)) << x << "," << y;
        } else if (outside > tolerance) {
          EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
        }
      }
  }
}

// Outlined boxes and turned rectangles draw each pixel once: in XOR they change exactly the
// pixels the OR outline sets, corners included.
TEST_F(ElementRaster, OutlinesDrawEachPixelOnce) {
  for (const APERTURE_SHAPE& shape :
       {shape_of(SHAPE_RECT, 15, 9), shape_of(SHAPE_SQUARE, 11), turned(shape_of(SHAPE_RECT, 24, 8), 30)}) {
    SCOPED_TRACE(shape.rotation);
    use_raster(32, 32, 1);
    render_target.render_flags = 2;
    flash(shape, 0, 0);
    const int64_t outline = set_count();
    RGB32_IMAGE image(33, 33, 0xFF000000u);
    render_target.attach(&image, false);
    render_target.xor_pen = 0xFFFFFF;
    set_raster_mode(4);
    flash(shape, 0, 0);
    set_raster_mode(0);
    render_target.release_dc();
    render_target.render_flags = 0;
    int64_t changed = 0;
    for (uint32_t y = 0; y < 33; ++y)
      for (uint32_t x = 0; x < 33; ++x) {
        const bool flipped = image.at(x, y) != 0xFF000000u;
        changed += flipped;
        EXPECT_EQ(flipped, element_plane.pixel(x, y)) << x << "," << y;
      }
    EXPECT_EQ(changed, outline);
  }
}

// A box covers the pixels whose centres it holds (pixel centres at whole numbers): its near edge
// in, its far edge out, at least the pixel at its centre; far positions saturate.
TEST(BoxRange, PixelsWhoseCentresTheBoxHolds) {
  struct CASE {
    double centre, size;
    int32_t first, last;
  } cases[] = {
      {16, 5, 14, 18},      // odd size on a pixel centre: symmetric
      {16, 4, 14, 17},      // even size on a pixel centre: edges on pixel centres, the near one in
      {15.5, 4, 14, 17},    // even size on a pixel edge: exactly four
      {16.5, 3, 15, 17},    // odd size on a pixel edge: edges on pixel centres
      {16.3, 2.2, 16, 17},  // 15.2 .. 17.4
      {16.2, 0.3, 16, 16},  // no centre inside: the centre's pixel
      {-1e15, 10, -raster_coordinate_limit, -raster_coordinate_limit},
  };
  for (const CASE& c : cases) {
    int32_t first = 0, last = 0;
    box_range(c.centre, c.size, first, last);
    EXPECT_EQ(first, c.first) << c.centre << " " << c.size;
    EXPECT_EQ(last, c.last) << c.centre << " " << c.size;
  }
}

// Squares that meet share no pixel and leave no gap, wherever the pixel grid cuts them.
TEST_F(ElementRaster, MeetingSquaresTileTheRow) {
  use_raster(64, 64, 0.5);
  const APERTURE_SHAPE square = shape_of(SHAPE_SQUARE, 7);
  for (int32_t x = -21; x <= 21; x += 7) flash(square, x, 1);
  const auto runs = single_runs();
  // Seven squares of 3.5 pixels: 24.5 pixels, one run of 24 or 25 on each of their rows.
  int64_t rows = 0;
  for (const auto& run : runs) {
    if (run.first < 0) continue;
    ++rows;
    EXPECT_GE(run.second - run.first + 1, 24);
    EXPECT_LE(run.second - run.first + 1, 25);
  }
  EXPECT_GE(rows, 3);
  EXPECT_LE(rows, 4);
}

TEST_F(ElementRaster, RoundPadsWithHolesAndOutlines) {
  flash(shape_of(SHAPE_ROUND, 21, 9), 0, 0);
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_FALSE(element_plane.pixel(19, 16));
  EXPECT_TRUE(element_plane.pixel(16 + 8, 16));
  EXPECT_TRUE(element_plane.pixel(16, 16 - 10));

  use_raster(32, 32, 1);
  render_target.render_flags = 2;
  flash(shape_of(SHAPE_ROUND, 21), 0, 0);
  render_target.render_flags = 0;
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_TRUE(element_plane.pixel(26, 16));
  EXPECT_TRUE(element_plane.pixel(6, 16));
  EXPECT_TRUE(element_plane.pixel(16, 6));
  // A one-pixel boundary: far fewer pixels than the disc.
  EXPECT_LT(set_count(), 80);
}

TEST_F(ElementRaster, RoundTracesHaveFlatSidesAndRoundEnds) {
  set_current_aperture(shape_of(SHAPE_ROUND, 5));
  ASSERT_NE(choose_element_routine(EL_TRACE), nullptr);
  draw_trace(-8, 0, 8, 0);
  const auto runs = single_runs();
  // Rows 14..18: the body from x - 8 to x + 8 and the half discs of radius 2.5 beyond it (1.5 pixels
  // wide two rows off the centre line).
  EXPECT_EQ(runs[13], std::make_pair(-1, -1));
  EXPECT_EQ(runs[14], std::make_pair(7, 25));
  EXPECT_EQ(runs[15], std::make_pair(6, 26));
  EXPECT_EQ(runs[16], std::make_pair(6, 26));
  EXPECT_EQ(runs[18], std::make_pair(7, 25));
  EXPECT_EQ(runs[19], std::make_pair(-1, -1));

  // Vertical: the same turned.
  use_raster(32, 32, 1);
  draw_trace(0, -8, 0, 8);
  EXPECT_EQ(set_box(), (BOX{14, 6, 18, 26}));
}

// Round traces from half a pixel to three pixels wide, their centre lines on pixel centres: as thick as
// the rows whose centres lie within half the width of the line (1 pixel up to 2 pixels wide, 3 from
// just over 2), so never thinner as they widen, within a pixel of the width, and as thick as a pad of
// the same aperture flashed at their end.
TEST_F(ElementRaster, RoundTracesAreAsThickAsTheirPads) {
  constexpr int32_t UNITS_PER_PIXEL = 64;
  int32_t previous = 0;
  // Odd sizes in units: never a whole number of pixels, where the pad's near edge meets pixel centres.
  for (int32_t size = UNITS_PER_PIXEL / 2 + 1; size <= 3 * UNITS_PER_PIXEL; size += 2) {
    const double pixels = double(size) / UNITS_PER_PIXEL;
    use_raster(32, 32, 1.0 / UNITS_PER_PIXEL);
    flash(shape_of(SHAPE_ROUND, size), 0, 0);
    const BOX pad = set_box();
    for (const bool horizontal : {true, false}) {
      use_raster(32, 32, 1.0 / UNITS_PER_PIXEL);
      set_current_aperture(shape_of(SHAPE_ROUND, size));
      choose_element_routine(EL_TRACE);
      const int32_t end = 8 * UNITS_PER_PIXEL;
      if (horizontal) draw_trace(-end, 0, end, 0);
      else draw_trace(0, -end, 0, end);
      int32_t thickness = 0;
      for (uint32_t k = 0; k <= 32; ++k)
        thickness += horizontal ? element_plane.pixel(20, k) : element_plane.pixel(k, 12);
      EXPECT_EQ(thickness, horizontal ? pad.y2 - pad.y1 + 1 : pad.x2 - pad.x1 + 1) << pixels << " px";
      EXPECT_GE(thickness, previous) << pixels << " px";
      EXPECT_LE(std::fabs(thickness - pixels), 1.0) << pixels << " px";
      if (!horizontal) previous = thickness;
    }
  }
}

// Pads and traces of every size from half a pixel to four pixels, at places within a pixel on and
// between pixel centres, set the pixels whose centres their exact outline holds; one that holds
// none shows the pixel of its centre (a pad) or its centre line (a trace). Pixels within a hair of
// the outline may go either way. A round trace is thus exactly as thick as its pad: one of 1.9
// pixels on a pixel edge was 2 pixels high as a pad and 1 as a trace.
TEST_F(ElementRaster, PadsAndTracesHoldThePixelCentresOfTheirOutline) {
  constexpr int32_t UNITS_PER_PIXEL = 64;
  constexpr double HAIR = 1e-6;
  struct FIGURE {
    const char* name;
    uint8_t type;
    bool trace;
    double along_x, along_y;  // a trace's half length in pixels, world axes
  };
  const FIGURE figures[] = {
      {"round pad", SHAPE_ROUND, false, 0, 0},          {"square pad", SHAPE_SQUARE, false, 0, 0},
      {"round, horizontal", SHAPE_ROUND, true, 6, 0},   {"round, vertical", SHAPE_ROUND, true, 0, 6},
      {"round, slanted", SHAPE_ROUND, true, 5, 3},      {"round, 45 degrees", SHAPE_ROUND, true, 4, 4},
      {"square, horizontal", SHAPE_SQUARE, true, 6, 0}, {"square, slanted", SHAPE_SQUARE, true, 5, -3},
  };
  // Places in sixty-fourths of a pixel: on a pixel centre, on a pixel edge, and between.
  const int32_t places[] = {0, 13, 32, 45};
  for (const FIGURE& f : figures) {
    // A trace's pen of half a pixel rounds to no pixel size and is the one-pixel line.
    for (int32_t size = f.trace ? UNITS_PER_PIXEL / 2 + 1 : UNITS_PER_PIXEL / 2; size <= 4 * UNITS_PER_PIXEL;
         size += 3) {
      const double half = double(size) / UNITS_PER_PIXEL / 2;
      for (const int32_t px : places)
        for (const int32_t py : places) {
          use_raster(32, 32, 1.0 / UNITS_PER_PIXEL);
          set_current_aperture(shape_of(f.type, size));
          const int32_t ux = static_cast<int32_t>(f.along_x * UNITS_PER_PIXEL);
          const int32_t uy = static_cast<int32_t>(f.along_y * UNITS_PER_PIXEL);
          if (f.trace) {
            choose_element_routine(EL_TRACE);
            draw_trace(px - ux, py - uy, px + ux, py + uy);
          } else {
            flash(shape_of(f.type, size), px, py);
          }
          // The figure in raster pixels: the segment a-b (a point for a pad), y downwards.
          const double cx = 16 + double(px) / UNITS_PER_PIXEL, cy = 16 - double(py) / UNITS_PER_PIXEL;
          const double ax = cx - f.along_x, ay = cy + f.along_y, bx = cx + f.along_x, by = cy - f.along_y;
          // The outline's reach at (x, y) less its half size: below 0 inside.
          const auto beyond = [&](double x, double y) {
            if (f.type == SHAPE_ROUND) {
              const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
              const double t = length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0;
              return std::hypot(x - ax - t * dx, y - ay - t * dy) - half;
            }
            // The box swept along the segment: the least over its positions of the larger axis distance,
            // a convex broken line in t whose least value lies at an end or where a distance or their
            // difference changes sign.
            const double ex = x - ax, ey = y - ay, dx = bx - ax, dy = by - ay;
            double best = INFINITY;
            for (const auto& [num, den] :
                 {std::pair{ex, dx}, {ey, dy}, {ex - ey, dx - dy}, {ex + ey, dx + dy}, {0.0, 1.0}, {1.0, 1.0}}) {
              if (den == 0) continue;
              const double t = std::clamp(num / den, 0.0, 1.0);
              best = std::min(best, std::max(std::fabs(ex - t * dx), std::fabs(ey - t * dy)));
            }
            return best - half;
          };
          int inside = 0, unsure = 0;
          std::vector<std::pair<int, int>> wrong;
          for (int y = 0; y <= 32; ++y)
            for (int x = 0; x <= 32; ++x) {
              const double d = beyond(x, y);
              if (std::fabs(d) <= HAIR) {
                ++unsure;
                continue;
              }
              inside += d < 0;
              if (element_plane.pixel(x, y) != (d < 0)) wrong.push_back({x, y});
            }
          const std::string what = std::string(f.name) + " of " + std::to_string(2 * half) + " px at " +
                                   std::to_string(px) + "," + std::to_string(py);
          if (inside > 0 || unsure > 0) {
            EXPECT_TRUE(wrong.empty()) << what << ": pixel " << wrong[0].first << "," << wrong[0].second << " of "
                                       << wrong.size();
            continue;
          }
          // None held: a pad sets the one pixel nearest its centre; a trace its one-pixel line, whose pixels
          // lie within a pixel and a half of the true one (ends and steps rounded).
          int set = 0;
          for (int y = 0; y <= 32; ++y)
            for (int x = 0; x <= 32; ++x) {
              if (!element_plane.pixel(x, y)) continue;
              ++set;
              EXPECT_LE(beyond(x, y) + half, f.trace ? 1.5 : std::sqrt(0.5) + HAIR) << what << ": " << x << "," << y;
            }
          if (f.trace) EXPECT_GE(set, 2 * std::max(std::fabs(f.along_x), std::fabs(f.along_y))) << what;
          else EXPECT_EQ(set, 1) << what;
        }
    }
  }
}

// Every stroke of one aperture, straight or curved, is drawn by one rule: the pixels whose centres its
// exact stroke holds, the aperture swept along it (arcs and routing paths with the round pen of the
// aperture's width); one that holds none shows as its one-pixel line. Round and square apertures from
// half a pixel to six, at places within a pixel: a trace, half circles drawn both ways round, a routing
// path of a half circle and its diameter, and the arc of a custom aperture each hold exactly those
// pixels, and where they run level they are as thick as one another. Arcs had a whole-pixel pen, 1
// pixel where the trace of the same aperture was 2, 4 where it was 3.
TEST_F(ElementRaster, EveryStrokeHoldsThePixelCentresOfItsExactStroke) {
  constexpr int32_t UNITS_PER_PIXEL = 64;
  constexpr int32_t RADIUS = 20 * UNITS_PER_PIXEL, HALF_LENGTH = 15 * UNITS_PER_PIXEL;
  constexpr double HAIR = 1e-6;
  enum FIGURE { TRACE, ARC_OVER, ARC_UNDER, PATH, CUSTOM_ARC };
  const char* const figure_names[] = {"trace", "G03 half circle", "G02 half circle", "routing path", "custom arc"};
  const auto raster = [](int32_t x, int32_t y) {
    return dPOINT{32 + double(x) / UNITS_PER_PIXEL, 32 - double(y) / UNITS_PER_PIXEL};
  };
  const auto segment_distance = [](double x, double y, const dPOINT& a, const dPOINT& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
  };
  // The half circle about c (raster) above it (over) or below it, and its ends.
  const auto half_circle_distance = [](double x, double y, const dPOINT& c, bool over) {
    const double u = x - c.x, v = c.y - y, r = double(RADIUS) / UNITS_PER_PIXEL;
    if (over ? v >= 0 : v <= 0) return std::fabs(std::hypot(u, v) - r);
    return std::min(std::hypot(u - r, v), std::hypot(u + r, v));
  };
  for (const uint8_t type : {SHAPE_ROUND, SHAPE_SQUARE}) {
    // Odd sizes in units put no pixel centre on an edge of the pen; even ones may.
    for (int32_t size = UNITS_PER_PIXEL / 2 + 1; size <= 6 * UNITS_PER_PIXEL; size += 7) {
      const double half = double(size) / UNITS_PER_PIXEL / 2;
      for (const int32_t px : {0, 19})
        for (const int32_t py : {0, 13, 32, 45, 58}) {
          // The level stretch of every figure runs at world height y0 through x0: its apex for arcs.
          const int32_t x0 = px, y0 = 10 * UNITS_PER_PIXEL + py;
          const dPOINT level = raster(x0, y0);
          int expected = 0;
          bool tie = false;
          for (int32_t row = 0; row <= 64; ++row) {
            expected += std::fabs(row - level.y) < half;
            tie = tie || std::fabs(row - level.y) == half;
          }
          for (const FIGURE f : {TRACE, ARC_OVER, ARC_UNDER, PATH, CUSTOM_ARC}) {
            use_raster(64, 64, 1.0 / UNITS_PER_PIXEL);
            const APERTURE_SHAPE shape = shape_of(type, size);
            const bool over = f != ARC_UNDER;
            const int32_t cy = over ? y0 - RADIUS : y0 + RADIUS;
            const lPOINT right{x0 + RADIUS, cy}, left{x0 - RADIUS, cy}, centre{x0, cy};
            switch (f) {
              case TRACE:
                set_current_aperture(shape);
                choose_element_routine(EL_TRACE);
                draw_trace(x0 - HALF_LENGTH, y0, x0 + HALF_LENGTH, y0);
                break;
              case ARC_OVER:
              case ARC_UNDER:
                set_current_aperture(shape);
                choose_element_routine(EL_ARC);
                current_el_handle.arc = arc_words_from(right, left, centre, over);
                draw_arc_element();
                break;
              case PATH: {
                nc_tool_table.size[7] = size;
                const std::vector<lSEG> chain = {arc_segment(arc_words_from(right, left, centre, true)),
                                                 lSEG::line(left.x, left.y, right.x, right.y)};
                current_el_handle.type = EL_PATH;
                current_el_handle.path = path_from_chain(chain, 7, 0, true);
                ASSERT_NE(current_el_handle.path, nullptr);
                choose_element_routine(EL_PATH)();
                current_el_handle.reset();
                nc_tool_table.reset();
                break;
              }
              case CUSTOM_ARC: {
                PRIM_LIST_BUILDER builder("arc", 2);
                PRIMITIVE arc;
                arc.type = PRIM_ARC_ROUND;
                arc.width = size;
                arc.arc = arc_words_from(right, left, centre, true);
                builder.append(arc);
                APERTURE_SHAPE custom;
                ASSERT_TRUE(set_custom_from_builder(builder, custom));
                flash(custom, 0, 0);
                break;
              }
            }
            // The figure's strokes, each as the distance of a point from its centre line and the reach of
            // its pen from there (for a square trace, the square's).
            using MEASURE = std::function<double(double, double)>;
            std::vector<std::pair<MEASURE, MEASURE>> strokes;
            const dPOINT c = raster(centre.x, centre.y);
            const dPOINT a = raster(x0 - HALF_LENGTH, y0), b = raster(x0 + HALF_LENGTH, y0);
            const dPOINT l = raster(left.x, left.y), r = raster(right.x, right.y);
            if (f == TRACE) {
              const MEASURE line = [&](double x, double y) { return segment_distance(x, y, a, b); };
              const MEASURE square = [&](double x, double y) {
                return std::max(std::fabs(y - a.y), std::max({a.x - x, x - b.x, 0.0}));
              };
              strokes.push_back({line, type == SHAPE_ROUND ? line : square});
            } else {
              const MEASURE arc = [&](double x, double y) { return half_circle_distance(x, y, c, over); };
              strokes.push_back({arc, arc});
              const MEASURE diameter = [&](double x, double y) { return segment_distance(x, y, l, r); };
              if (f == PATH) strokes.push_back({diameter, diameter});
            }
            const std::string what = std::string(figure_names[f]) + (type == SHAPE_ROUND ? ", round " : ", square ") +
                                     std::to_string(2 * half) + " px at " + std::to_string(px) + "," +
                                     std::to_string(py);
            // A stroke that holds no pixel centre shows as its one-pixel line: pixels within a pixel and a
            // half of the true one, at least one.
            std::vector<bool> holds(strokes.size(), false), shown(strokes.size(), false);
            std::vector<std::vector<double>> reach(strokes.size(), std::vector<double>(65 * 65));
            for (size_t k = 0; k < strokes.size(); ++k)
              for (int y = 0; y <= 64; ++y)
                for (int x = 0; x <= 64; ++x) {
                  reach[k][65 * y + x] = strokes[k].second(x, y) - half;
                  holds[k] = holds[k] || reach[k][65 * y + x] < 0;
                }
            std::vector<std::pair<int, int>> wrong;
            for (int y = 0; y <= 64; ++y)
              for (int x = 0; x <= 64; ++x) {
                bool inside = false, unsure = false, on_line = false;
                for (size_t k = 0; k < strokes.size(); ++k) {
                  const double d = reach[k][65 * y + x];
                  unsure = unsure || std::fabs(d) <= HAIR;
                  inside = inside || d < 0;
                  if (!holds[k] && strokes[k].first(x, y) <= 1.5) {
                    on_line = true;
                    shown[k] = shown[k] || element_plane.pixel(x, y);
                  }
                }
                if (!unsure && (element_plane.pixel(x, y) ? !inside && !on_line : inside)) wrong.push_back({x, y});
              }
            EXPECT_TRUE(wrong.empty()) << what << ": pixel " << wrong[0].first << "," << wrong[0].second << " of "
                                       << wrong.size();
            for (size_t k = 0; k < strokes.size(); ++k) EXPECT_TRUE(holds[k] || shown[k]) << what << ": stroke " << k;
            // As thick as the trace where it runs level: in the column through x0, near y0 (and for the
            // path along its diameter too). Where an edge of the pen runs along a row of pixel centres, a
            // box holds the row of its upper edge and a round stroke neither, and an arc holds that row
            // where it curves inside it beside its apex: there only the column through the apex is
            // compared, for round apertures.
            if (expected == 0 || (tie && (type == SHAPE_SQUARE || px != 0))) continue;
            const int32_t column = static_cast<int32_t>(std::lround(level.x));
            for (const double at : f == PATH ? std::vector<double>{level.y, c.y} : std::vector<double>{level.y}) {
              int thickness = 0;
              for (int32_t row = static_cast<int32_t>(at) - 5; row <= static_cast<int32_t>(at) + 5; ++row)
                thickness += element_plane.pixel(column, row);
              EXPECT_EQ(thickness, expected) << what << " at row " << at;
            }
          }
        }
    }
  }
}

TEST_F(ElementRaster, DiagonalTracesHaveNoGaps) {
  // A square aperture: body and the two end squares make a hexagon, one run per row.
  set_current_aperture(shape_of(SHAPE_SQUARE, 3));
  choose_element_routine(EL_TRACE);
  draw_trace(-6, -6, 6, 6);
  single_runs();
  EXPECT_TRUE(element_plane.pixel(9, 23));  // a corner of the lower-left end square
  EXPECT_TRUE(element_plane.pixel(23, 9));  // a corner of the upper-right end square
  EXPECT_FALSE(element_plane.pixel(9, 8));  // beside the body
  EXPECT_FALSE(element_plane.pixel(23, 24));

  // A round aperture on a shallow slope: away from the ends exactly the pixel centres nearer the
  // line than half the pen (an inclusive offset body was a pixel or two thicker); near the ends
  // within a pixel of the true stroke.
  use_raster(64, 64, 1);
  set_current_aperture(shape_of(SHAPE_ROUND, 8));
  choose_element_routine(EL_TRACE);
  draw_trace(-20, -7, 18, 9);
  const double ax = 32 - 20, ay = 32 + 7, bx = 32 + 18, by = 32 - 9;
  const double length = std::hypot(bx - ax, by - ay);
  for (int y = 0; y <= 64; ++y)
    for (int x = 0; x <= 64; ++x) {
      const double along = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length;
      const double t = std::clamp(along / length, 0.0, 1.0);
      const double d = std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
      if (along >= 4 && along <= length - 4) {
        EXPECT_EQ(element_plane.pixel(x, y), d < 4) << x << "," << y;
      } else if (d <= 4 - 1.5) {
        EXPECT_TRUE(element_plane.pixel(x, y)) << x << "," << y;
      } else if (d >= 4 + 1.5) {
        EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
      }
    }
}

TEST_F(ElementRaster, ThinTracesAreLines) {
  // The polygon pseudo-aperture, outlined traces and an aperture without pixel size draw a line.
  struct CASE {
    APERTURE_SHAPE shape;
    double scale;
    uint8_t flags;
  };
  for (const CASE& c : {CASE{shape_of(SHAPE_POLYGON, 0), 1, 0}, CASE{shape_of(SHAPE_ROUND, 9), 1, 1},
                        CASE{shape_of(SHAPE_ROUND, 3), 0.1, 0}}) {
    use_raster(32, 32, c.scale);
    render_target.render_flags = c.flags;
    set_current_aperture(c.shape);
    choose_element_routine(EL_TRACE);
    draw_trace(static_cast<int32_t>(-10 / c.scale), 0, static_cast<int32_t>(10 / c.scale), 0);
    EXPECT_EQ(set_box(), (BOX{6, 16, 26, 16}));
    render_target.render_flags = 0;
  }
}

// Arcs with a thick pen in every kind of quadrant mask: the middle of the arc is drawn, the middle of
// the part of the circle it leaves out is not.
TEST_F(ElementRaster, ArcsInEveryQuadrantMask) {
  struct CASE {
    double from_deg, to_deg;  // counter-clockwise from the start to the end
  };
  const CASE cases[] = {{10, 80},  {100, 170}, {200, 260}, {290, 350},  // within one quadrant
                        {30, 120}, {60, 210},  {20, 300},  {80, 400},   // over one, two, three, four axes
                        {300, 640}};                                    // round through all of them
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from_deg << " to " << c.to_deg);
    use_raster(64, 64, 1);
    set_current_aperture(shape_of(SHAPE_ROUND, 3));
    ASSERT_NE(choose_element_routine(EL_ARC), nullptr);
    auto at = [](double deg) {
      return lPOINT{static_cast<int32_t>(std::lround(20 * std::cos(deg * M_PI / 180))),
                    static_cast<int32_t>(std::lround(20 * std::sin(deg * M_PI / 180)))};
    };
    current_el_handle.arc = arc_words_from(at(c.from_deg), at(c.to_deg), {0, 0}, true);
    draw_arc_element();
    auto pixel_at = [](double deg) {
      return element_plane.pixel(static_cast<uint32_t>(std::lround(32 + 20 * std::cos(deg * M_PI / 180))),
                                 static_cast<uint32_t>(std::lround(32 - 20 * std::sin(deg * M_PI / 180))));
    };
    const double sweep = std::fmod(c.to_deg - c.from_deg, 360.0);
    EXPECT_TRUE(pixel_at(c.from_deg + sweep / 2));
    EXPECT_TRUE(pixel_at(c.from_deg));
    EXPECT_TRUE(pixel_at(c.to_deg));
    EXPECT_FALSE(pixel_at(c.to_deg + (360 - sweep) / 2));
    EXPECT_FALSE(element_plane.pixel(32, 32));
  }
}

TEST_F(ElementRaster, ArcDotsAndFullCircles) {
  // Start and end on one pixel without crossing two axes: a dot of the pen.
  use_raster(32, 32, 0.01);
  set_current_aperture(shape_of(SHAPE_ROUND, 500));
  choose_element_routine(EL_ARC);
  current_el_handle.arc = arc_words_from({1000, 10}, {1000, 40}, {990, 25}, true);
  draw_arc_element();
  EXPECT_EQ(set_box(), (BOX{24, 14, 28, 18}));

  // A full circle whose ends share a pixel is a ring, not a dot.
  use_raster(32, 32, 1);
  set_current_aperture(shape_of(SHAPE_ROUND, 1));
  choose_element_routine(EL_ARC);
  current_el_handle.arc = arc_words_from({10, 0}, {10, 0}, {0, 0}, true);
  current_el_handle.arc.quadrants = 31;
  draw_arc_element();
  EXPECT_TRUE(element_plane.pixel(26, 16));
  EXPECT_TRUE(element_plane.pixel(6, 16));
  EXPECT_TRUE(element_plane.pixel(16, 6));
  EXPECT_FALSE(element_plane.pixel(16, 16));
}

// At the highest zoom, elements a billion units away draw what crosses the raster and nothing else.
TEST_F(ElementRaster, FarElementsAtMaximumZoom) {
  use_raster(32, 32, 2);
  set_current_aperture(shape_of(SHAPE_ROUND, 4));
  choose_element_routine(EL_TRACE);
  draw_trace(-1000000000, 1, 1000000000, 1);
  for (uint32_t x = 0; x <= 32; ++x) {
    // Rows 11..17: the body of half height 3 around row 14 (an 8-pixel pen: the 7-pixel disc).
    EXPECT_TRUE(element_plane.pixel(x, 11)) << x;
    EXPECT_TRUE(element_plane.pixel(x, 17)) << x;
    EXPECT_FALSE(element_plane.pixel(x, 10)) << x;
    EXPECT_FALSE(element_plane.pixel(x, 18)) << x;
  }
  // A steep one: the line x = y / 1000 (world) through the raster centre.
  use_raster(32, 32, 2);
  set_current_aperture(shape_of(SHAPE_POLYGON, 0));
  choose_element_routine(EL_TRACE);
  draw_trace(-1000000, -1000000000, 1000000, 1000000000);
  for (uint32_t y = 0; y <= 32; ++y) EXPECT_TRUE(element_plane.pixel(16, y)) << y;
  EXPECT_EQ(set_count(), 33);

  // An arc of radius 500,000,000 whose top crosses the raster centre, with a pen of 8 pixels.
  use_raster(32, 32, 2);
  set_current_aperture(shape_of(SHAPE_ROUND, 4));
  choose_element_routine(EL_ARC);
  current_el_handle.arc = arc_words_from({-100000, -10}, {100000, -10}, {0, -500000000}, false);
  draw_arc_element();
  for (uint32_t x = 0; x <= 32; ++x) {
    EXPECT_TRUE(element_plane.pixel(x, 16)) << x;
    EXPECT_FALSE(element_plane.pixel(x, 16 - 7)) << x;
    EXPECT_FALSE(element_plane.pixel(x, 16 + 7)) << x;
  }

  use_raster(32, 32, 2);
  flash(shape_of(SHAPE_ROUND, 10), 1000000000, -1000000000);
  flash(shape_of(SHAPE_SQUARE, 10), -1000000000, 1000000000);
  EXPECT_EQ(set_count(), 0);
}

// An arc whose circle reaches far beyond the raster (a radius of 500,000,000 units) draws, where its
// top crosses the raster, the same pixels as a level trace of its aperture at that height, at sub-pixel
// heights and scales too: it was drawn as chords with a whole-pixel pen.
TEST_F(ElementRaster, FarArcsAreAsThickAsTheirTraces) {
  struct CASE {
    double scale;
    int32_t top, size;
  };
  // No pen edge on a row of pixel centres: there the arc curves inside the row beside its apex.
  const CASE cases[] = {{0.75, 1, 5}, {0.75, -2, 3}, {0.3, 7, 11}, {0.3, -3, 17}, {2.5, 1, 3}, {1.25, 1, 3}};
  constexpr int32_t radius = 500000000;
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", top at " << c.top << ", size " << c.size);
    use_raster(32, 32, c.scale);
    set_current_aperture(shape_of(SHAPE_ROUND, c.size));
    choose_element_routine(EL_TRACE);
    draw_trace(-1000000000, c.top, 1000000000, c.top);
    const std::vector<std::string> trace = picture();
    use_raster(32, 32, c.scale);
    choose_element_routine(EL_ARC);
    const int32_t cy = c.top - radius;
    const auto on_circle_at = [&](int32_t x) {
      return lPOINT{x, cy + static_cast<int32_t>(std::lround(std::sqrt(double(radius) * radius - double(x) * x)))};
    };
    current_el_handle.arc = arc_words_from(on_circle_at(1000000), on_circle_at(-1000000), {0, cy}, true);
    draw_arc_element();
    EXPECT_EQ(picture(), trace);
    EXPECT_GT(set_count(), 0);
  }
}

TEST_F(ElementRaster, RoutingPathsFollowTheirOutline) {
  nc_tool_table.size[7] = 4;
  current_el_handle.type = EL_PATH;
  current_el_handle.path = new pkPOLY_D(make_poly({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}), 7);
  routing_path_drawn_hook = [](const pkPOLY_D&) { ++path_hook_calls; };
  path_hook_calls = 0;
  ELEMENT_FN routine = choose_element_routine(EL_PATH);
  ASSERT_NE(routine, nullptr);
  routine();
  EXPECT_EQ(path_hook_calls, 1);
  // The tool's round pen, 4 pixels wide, along each side as a trace of the tool: the pixels whose
  // centres lie nearer the side than 2; the inside stays clear.
  for (int32_t k = 6; k <= 26; ++k) {
    EXPECT_TRUE(element_plane.pixel(k, 6 - 1)) << k;
    EXPECT_TRUE(element_plane.pixel(26 + 1, k)) << k;
    EXPECT_FALSE(element_plane.pixel(k, 6 - 2)) << k;
    EXPECT_FALSE(element_plane.pixel(26 + 2, k)) << k;
  }
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_FALSE(element_plane.pixel(10, 10));

  // Outlined: one-pixel sides, and the tool circle at the start with a diameter along the path.
  use_raster(32, 32, 1);
  nc_tool_table.size[7] = 8;
  render_target.render_flags = 1;
  choose_element_routine(EL_PATH)();
  render_target.render_flags = 0;
  EXPECT_TRUE(element_plane.pixel(16, 26));
  EXPECT_FALSE(element_plane.pixel(16, 25));
  EXPECT_TRUE(element_plane.pixel(6 - 4, 26));  // the circle around the start (6, 26)
  EXPECT_TRUE(element_plane.pixel(6, 26 + 4));
  EXPECT_TRUE(element_plane.pixel(6 + 3, 26));  // the diameter along +x
  nc_tool_table.reset();
  routing_path_drawn_hook = nullptr;
}

TEST_F(ElementRaster, StepAndRepeatCopiesAsBoxes) {
  SR_BLOCK block;
  block.params = {3, 2, 10, -12, 1};
  EL_BUCKET member(EL_POLYGON, NO_APERTURE);
  member.box = {-12, 2, -8, 6};
  block.first = &member;
  EL_BUCKET outer(EL_SR_BLOCK, NO_APERTURE);
  outer.block = &block;
  BUCKET_HEAD level;
  level.first = &outer;
  render_target.render_flags = 8;
  draw_block_boxes(&level);
  render_target.render_flags = 0;
  block.first = nullptr;
  outer.block = nullptr;
  // Six boxes of 5 x 5 pixels, 10 apart in x and 12 in y: 16 pixels each.
  EXPECT_EQ(set_count(), 6 * 16);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 2; ++j) {
      const int32_t x = 16 - 12 + 10 * i, y = 16 - 6 + 12 * j;
      EXPECT_TRUE(element_plane.pixel(x, y)) << i << "," << j;
      EXPECT_TRUE(element_plane.pixel(x + 4, y + 4)) << i << "," << j;
      EXPECT_FALSE(element_plane.pixel(x + 2, y + 2)) << i << "," << j;
    }
}

}  // namespace
