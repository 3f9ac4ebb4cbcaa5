#include "view/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "geometry/segment.h"
#include "model/element_db.h"
#include "view/tests/raster_fixture.h"

namespace {

using EllipseTest = RasterTest;

// The half width of row offset d of the ellipse with half axes a and b: its nearest boundary pixel.
int64_t row_half_width(int64_t a, int64_t b, int64_t d) {
  if (std::llabs(d) > b) return -1;
  if (b == 0) return a;
  return std::llround(a * std::sqrt(double(b * b - d * d)) / double(b));
}

PIXEL_SET disc(int64_t cx, int64_t cy, int64_t a, int64_t b) {
  PIXEL_SET out;
  const SCREEN_TRANSFORM& st = screen_transform;
  for (int64_t y = 0; y <= st.H; ++y) {
    const int64_t h = row_half_width(a, b, y - cy);
    for (int64_t x = std::max<int64_t>(0, cx - h); x <= std::min<int64_t>(st.W, cx + h); ++x)
      out.insert({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  }
  return out;
}

// Pixels of the full ellipse (also off the raster) with a 4-neighbour outside it.
PIXEL_SET boundary(int64_t cx, int64_t cy, int64_t a, int64_t b) {
  const auto in = [&](int64_t x, int64_t y) {
    const int64_t h = row_half_width(a, b, y - cy);
    return h >= 0 && std::llabs(x - cx) <= h;
  };
  PIXEL_SET out;
  for (const PIXEL& p : disc(cx, cy, a, b))
    if (!in(p.first - 1, p.second) || !in(p.first + 1, p.second) || !in(p.first, p.second - 1) ||
        !in(p.first, p.second + 1))
      out.insert(p);
  return out;
}

std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> recorded_rows;
void record_span(int32_t y, int32_t x1, int32_t x2) { recorded_rows[y].push_back({x1, x2}); }

TEST_F(EllipseTest, RowsEqualTheHalfWidthsAndStayOnTheRaster) {
  struct CASE {
    int32_t a, b, cx, cy;
  } cases[] = {{7, 4, 30, 20}, {20, 33, 10, 40}, {100, 60, 32, -50}, {5, 0, 3, 47},  {0, 3, 63, 0},
               {1, 1, 0, 0},   {40, 70, 80, 24}, {3, 3, -3, 10},     {9, 9, 32, 100}};
  render_target.span = record_span;
  for (const CASE& c : cases) {
    set_ellipse({2 * c.a, 2 * c.b, c.a, c.b});
    recorded_rows.clear();
    draw_ellipse(c.cx, c.cy, ELLIPSE_WHOLE);
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> expected;
    for (int32_t y = 0; y <= 47; ++y) {
      const int64_t d = std::llabs(int64_t{y} - c.cy);
      if (d > c.b) continue;
      EXPECT_EQ(half_width_at(static_cast<int32_t>(d)), row_half_width(c.a, c.b, d));
      const int64_t x1 = std::max<int64_t>(0, c.cx - row_half_width(c.a, c.b, d));
      const int64_t x2 = std::min<int64_t>(63, c.cx + row_half_width(c.a, c.b, d));
      if (x1 <= x2) expected[y].push_back({static_cast<int32_t>(x1), static_cast<int32_t>(x2)});
    }
    EXPECT_EQ(recorded_rows, expected) << c.a << "x" << c.b << " at " << c.cx << "," << c.cy;
  }
  // Nothing for a zero ellipse; halves keep their side and the centre.
  set_ellipse({0, 0, 0, 0});
  recorded_rows.clear();
  draw_ellipse(10, 10, ELLIPSE_WHOLE);
  EXPECT_TRUE(recorded_rows.empty());
  set_ellipse({10, 6, 5, 3});
  recorded_rows.clear();
  draw_ellipse(20, 20, ELLIPSE_RIGHT);
  draw_ellipse(20, 30, ELLIPSE_UPPER);
  EXPECT_EQ(recorded_rows[20], (std::vector<std::pair<int32_t, int32_t>>{{20, 25}}));
  EXPECT_EQ(recorded_rows[17], (std::vector<std::pair<int32_t, int32_t>>{{20, 20}}));
  EXPECT_EQ(recorded_rows[27].size(), 1u);
  EXPECT_EQ(recorded_rows.count(31), 0u);
  restore_base_span();
}

TEST_F(EllipseTest, OutlinesAndRingsAgainstTheirShapes) {
  struct CASE {
    int32_t a, b, cx, cy;
  } outlines[] = {{12, 7, 30, 20}, {30, 30, 32, -10}, {1, 4, 5, 5}, {40, 9, 32, 47}};
  for (const CASE& c : outlines) {
    element_plane.reset();
    draw_ellipse_outline(c.cx, c.cy, c.a, c.b);
    EXPECT_EQ(set_pixels(element_plane), boundary(c.cx, c.cy, c.a, c.b)) << c.a << "x" << c.b;
  }
  element_plane.reset();
  draw_ellipse_outline(3, 4, 0, 0);
  EXPECT_EQ(set_pixels(element_plane), (PIXEL_SET{{3, 4}}));

  struct RING {
    int32_t a, b, ia, ib;
  } rings[] = {{15, 12, 6, 5}, {15, 12, 0, 0}, {15, 12, 15, 3}, {15, 12, 20, 20}, {20, 20, 16, 16}};
  for (const RING& r : rings) {
    element_plane.reset();
    set_ellipse({2 * r.a, 2 * r.b, r.a, r.b});
    set_hole({2 * r.ia, 2 * r.ib, r.ia, r.ib});
    ASSERT_TRUE(start_hole(32, 24));
    draw_ellipse(32, 24, ELLIPSE_WHOLE);
    restore_base_span();
    PIXEL_SET expected;
    if (r.ia >= r.a || r.ib >= r.b) {
      expected = boundary(32, 24, r.a, r.b);  // a hole as large as the ring leaves its outline
    } else {
      const PIXEL_SET hole = (r.ia == 0 && r.ib == 0) ? PIXEL_SET{} : disc(32, 24, r.ia, r.ib);
      for (const PIXEL& p : disc(32, 24, r.a, r.b))
        if (!hole.count(p)) expected.insert(p);
    }
    EXPECT_EQ(set_pixels(element_plane), expected) << r.a << "x" << r.b << " hole " << r.ia << "x" << r.ib;
  }
  // A hole holding the whole raster: nothing to draw.
  set_ellipse({400, 400, 200, 200});
  set_hole({300, 300, 150, 150});
  EXPECT_FALSE(start_hole(32, 24));
  EXPECT_TRUE(start_hole(32, 150));
  restore_base_span();
}

// An arc of radius 15 about the raster's centre (32, 24), world y upwards, ends at the given angles
// (degrees, clockwise from start to end).
ARC_WORDS arc_at(double start_deg, double end_deg) {
  lSEG seg;
  seg.x1 = static_cast<int32_t>(std::lround(15 * std::cos(start_deg * M_PI / 180)));
  seg.y1 = static_cast<int32_t>(std::lround(15 * std::sin(start_deg * M_PI / 180)));
  seg.x2 = static_cast<int32_t>(std::lround(15 * std::cos(end_deg * M_PI / 180)));
  seg.y2 = static_cast<int32_t>(std::lround(15 * std::sin(end_deg * M_PI / 180)));
  seg.r = 15;
  seg.flags = SEG_ARC;
  seg.compute_quadrant_mask();
  ARC_WORDS arc;
  arc.cx = 32;
  arc.cy = -24;
  arc.x1 = seg.x1;
  arc.y1 = seg.y1;
  arc.x2 = seg.x2;
  arc.y2 = seg.y2;
  arc.radius = 15;
  arc.quadrants = start_deg == end_deg ? 31 : seg.quadrants;
  return arc;
}

// Clockwise angle from u to v in world directions, in [0, 2 pi).
double clockwise(double ux, double uy, double vx, double vy) {
  double a = std::atan2(uy, ux) - std::atan2(vy, vx);
  while (a < 0) a += 2 * M_PI;
  while (a >= 2 * M_PI) a -= 2 * M_PI;
  return a;
}

TEST_F(EllipseTest, ArcsWithAPenKeepTheirSectorInEveryQuadrantMask) {
  const double cases[][2] = {
      {80, 10},  {350, 280}, {260, 190}, {170, 100},  // within one quadrant (mask 0), each quadrant
      {60, 330}, {100, 200}, {200, 120},              // across one, two and three axes
      {45, 20},  {20, 45},                            // within one quadrant, and round the others (mask 15)
      {0, 270},  {90, 0},    {0, 0},                  // from and to axes; a full circle
  };
  // A pen 4 pixels wide round a radius of 15: pixel centres farther than 13 and nearer than 17.
  const ARC_PEN pen{1, 1, 4, true};
  for (const auto& c : cases) {
    const ARC_WORDS arc = arc_at(c[0], c[1]);
    element_plane.reset();
    EXPECT_TRUE(draw_arc_words(arc, pen));
    const PIXEL_SET got = set_pixels(element_plane);
    const double sweep = arc.quadrants == 31 ? 2 * M_PI : clockwise(arc.x1, arc.y1, arc.x2, arc.y2);
    int compared = 0;
    for (int32_t y = 0; y <= 47; ++y)
      for (int32_t x = 0; x <= 63; ++x) {
        const int64_t px = x - 32, py = 24 - y;
        const bool in_ring = px * px + py * py > 13 * 13 && px * px + py * py < 17 * 17;
        // Pixels exactly on a radial end line may go either way.
        if (arc.quadrants != 31 && (px * arc.y1 - py * arc.x1 == 0 || px * arc.y2 - py * arc.x2 == 0)) continue;
        const bool in_sector = arc.quadrants == 31 || clockwise(arc.x1, arc.y1, px, py) <= sweep;
        ASSERT_EQ(got.count({x, y}) != 0, in_ring && in_sector)
            << "arc " << c[0] << " to " << c[1] << " mask " << arc.quadrants << " pixel " << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, 2900);  // nearly the whole raster
  }
}

TEST_F(EllipseTest, ArcsWithEndsOnOneRowAreABandAndThinArcsAnOutline) {
  ARC_WORDS arc;
  arc.cx = 32;
  arc.cy = -24;
  arc.x1 = 3;
  arc.y1 = 15;
  arc.x2 = 6;
  arc.y2 = 15;
  arc.radius = 15;
  arc.quadrants = 0;
  EXPECT_TRUE(draw_arc_words(arc, {0, 1, 2, true}));
  PIXEL_SET band;
  for (int32_t y = 8; y <= 10; ++y)
    for (int32_t x = 35; x <= 38; ++x) band.insert({x, y});
  EXPECT_EQ(set_pixels(element_plane), band);
  // A thin full circle is the outline of its ellipse; a zero one a single pixel.
  element_plane.reset();
  arc = arc_at(0, 0);
  EXPECT_FALSE(draw_arc_words(arc, {}));
  EXPECT_EQ(set_pixels(element_plane), boundary(32, 24, 15, 15));
  element_plane.reset();
  set_scales(0.01, 0.01);
  arc.x1 = arc.x2 = 0;
  arc.y1 = arc.y2 = 0;
  EXPECT_FALSE(draw_arc_words(arc, {}));
  lPOINT centre;
  world_to_screen(centre, 32, -24);
  EXPECT_EQ(set_pixels(element_plane), (PIXEL_SET{{centre.x, centre.y}}));
}

}  // namespace
