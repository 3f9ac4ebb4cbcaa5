#include <gtest/gtest.h>

#include "geometry/poly_builder.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/poly_ops.h"
#include "view/tests/element_raster_fixture.h"

namespace {

POLYGROUP_PTR group_of(const std::vector<lPOINT>& outer, const std::vector<std::vector<lPOINT>>& holes = {}) {
  POLYGROUP_PTR group(new_polygroup(make_poly(outer), NO_NET));
  for (const auto& h : holes) group->add_hole(make_poly(h));
  return group;
}

using PolygonRaster = ElementRasterTest;

// A square with a square hole, filled: the ring's pixels set, the hole's clear, each within a pixel.
TEST_F(PolygonRaster, FillsOutlinesWithHoles) {
  const POLYGROUP_PTR group =
      group_of({{-12, -12}, {12, -12}, {12, 12}, {-12, 12}}, {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}});
  draw_polygon_group(*group, false);
  for (int32_t y = 0; y <= 32; ++y)
    for (int32_t x = 0; x <= 32; ++x) {
      const int32_t d = std::max(std::abs(x - 16), std::abs(y - 16));
      if (d <= 11 && d >= 6) {
        EXPECT_TRUE(element_plane.pixel(x, y)) << x << "," << y;
      } else if (d >= 13 || d <= 4) {
        EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
      }
    }
}

TEST_F(PolygonRaster, OutlinedShowsEveryOutline) {
  const POLYGROUP_PTR group =
      group_of({{-12, -12}, {12, -12}, {12, 12}, {-12, 12}}, {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}});
  draw_polygon_group(*group, true);
  EXPECT_TRUE(element_plane.pixel(16 - 12, 16));
  EXPECT_TRUE(element_plane.pixel(16 + 5, 16 + 3));
  EXPECT_FALSE(element_plane.pixel(16, 16));
  EXPECT_FALSE(element_plane.pixel(16 + 8, 16));
  // Two square outlines of 24 and 10 pixels a side.
  EXPECT_EQ(set_count(), 4 * 24 + 4 * 10);
}

// Outlines too small to keep their shape are stored as their box only.
TEST_F(PolygonRaster, DegenerateOutlinesUseTheirBox) {
  lPOLYGROUP group(make_box_only_poly({-6, -2, 6, 3}));
  draw_polygon_group(group, false);
  EXPECT_EQ(window(9, 12, 23, 19), (std::vector<std::string>{
                                       "...............",
                                       ".#############.",
                                       ".#############.",
                                       ".#############.",
                                       ".#############.",
                                       ".#############.",
                                       ".#############.",
                                       "...............",
                                   }));
  use_raster(32, 32, 1);
  draw_polygon_group(group, true);
  EXPECT_TRUE(element_plane.pixel(10, 18));
  EXPECT_TRUE(element_plane.pixel(22, 13));
  EXPECT_FALSE(element_plane.pixel(10, 13));
  EXPECT_EQ(set_count(), 13);
}

// At the highest zoom: a board-sized square covers the raster; a triangle whose long edge crosses the
// raster cuts it along that edge.
TEST_F(PolygonRaster, FarVerticesAtMaximumZoom) {
  const int32_t far = 1000000000;
  use_raster(32, 32, 2);
  draw_polygon_group(*group_of({{-far, -far}, {far, -far}, {far, far}, {-far, far}}), false);
  EXPECT_EQ(set_count(), 33 * 33);

  use_raster(32, 32, 2);
  draw_polygon_group(*group_of({{-far, -far}, {far, -far}, {-far, far}}), false);
  for (int32_t y = 0; y <= 32; ++y)
    for (int32_t x = 0; x <= 32; ++x) {
      // World x + y < 0 lies below the anti-diagonal through the raster centre.
      const int32_t s = (x - 16) + (16 - y);
      if (s < -1) {
        EXPECT_TRUE(element_plane.pixel(x, y)) << x << "," << y;
      } else if (s > 1) {
        EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
      }
    }
}

TEST_F(PolygonRaster, ArcEdgesAreFilledRound) {
  // A disc of radius 10 as one closed arc outline.
  const POLYGROUP_PTR disc(new_polygroup(new lPOLY(0, 0, 20), NO_NET));
  draw_polygon_group(*disc, false);
  for (int32_t y = 0; y <= 32; ++y)
    for (int32_t x = 0; x <= 32; ++x) {
      const double d = std::hypot(x - 16, y - 16);
      if (d <= 9) {
        EXPECT_TRUE(element_plane.pixel(x, y)) << x << "," << y;
      } else if (d >= 11) {
        EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
      }
    }
}

// A half disc outlined, its arc edge running either way round: the arc's one-pixel line on its own
// side of the diameter only (an arc edge met counter-clockwise was drawn as the rest of its circle).
TEST_F(PolygonRaster, OutlinedArcEdgesKeepTheirSide) {
  for (const bool over : {true, false}) {
    SCOPED_TRACE(over ? "counter-clockwise over the top" : "clockwise under the bottom");
    use_raster(32, 32, 1);
    POLY_BUILDER builder;
    builder.add_segment(arc_segment(arc_words_from({10, 0}, {-10, 0}, {0, 0}, over)));
    builder.add_point(-10, 0);
    builder.add_point(10, 0);
    lPOLY outline;
    ASSERT_TRUE(builder.move_into(outline));
    lPOLYGROUP group(new lPOLY(outline));
    draw_polygon_group(group, true);
    const int32_t side = over ? -1 : 1;  // raster rows of the arc's half: y - 16 has this sign
    EXPECT_TRUE(element_plane.pixel(16, 16 + 10 * side));
    EXPECT_TRUE(element_plane.pixel(16, 16));
    for (int32_t y = 0; y <= 32; ++y)
      for (int32_t x = 0; x <= 32; ++x)
        if ((y - 16) * side < 0) {
          EXPECT_FALSE(element_plane.pixel(x, y)) << x << "," << y;
        }
  }
}

// Vertices between pixel centres: a pixel is set when its centre lies inside, upper and left edges
// included, so shapes that meet along an edge (here a square cut along each diagonal, at a scale that
// puts no vertex on a pixel) share no pixel and leave none out.
TEST_F(PolygonRaster, ShapesThatMeetShareNoPixel) {
  const struct {
    std::vector<lPOINT> square, first, second;
  } cases[] = {
      {{{-30, -20}, {27, -20}, {27, 33}, {-30, 33}},
       {{-30, -20}, {27, -20}, {27, 33}},
       {{-30, -20}, {27, 33}, {-30, 33}}},
      {{{-30, -20}, {27, -20}, {27, 33}, {-30, 33}},
       {{-30, -20}, {27, -20}, {-30, 33}},
       {{27, -20}, {27, 33}, {-30, 33}}},
  };
  for (const auto& c : cases) {
    use_raster(32, 32, 0.37);
    draw_polygon_group(*group_of(c.square), false);
    const std::vector<std::string> square = picture();
    // The square's pixels are those whose centres its exact box holds: columns ceil(x) .. ceil(x') - 1.
    EXPECT_EQ(square[16 - 12], std::string(16 - 11, '.') + std::string(21, '#') + std::string(33 - 26, '.'));
    use_raster(32, 32, 0.37);
    draw_polygon_group(*group_of(c.first), false);
    const int64_t first = set_count();
    use_raster(32, 32, 0.37);
    draw_polygon_group(*group_of(c.second), false);
    const int64_t second = set_count();
    draw_polygon_group(*group_of(c.first), false);
    EXPECT_EQ(first + second, set_count());
    EXPECT_EQ(picture(), square);
  }
}

// Regions whose edges start on one row and cross many: zig-zags of 2 to 200 teeth, standing and
// lying, with vertices between pixel centres, and a comb whose teeth start on several rows. Their
// new edges are sorted apart and merged with those kept from the row before; every pixel centre
// clearly inside by the even-odd rule (counted here along its row) is set, every one clearly
// outside is not.
TEST_F(PolygonRaster, RowsWhereManyEdgesStartFillByTheEvenOddRule) {
  constexpr int32_t UNITS = 16;  // a pixel
  const auto zig_zag = [](int teeth, bool standing) {
    std::vector<lPOINT> points{{-15 * UNITS - 3, -15 * UNITS - 5}};
    for (int i = 0; i < teeth; ++i) {
      const int32_t across = (i % 2 ? 15 : -15) * UNITS + 5, along = -15 * UNITS + 30 * UNITS * (i + 1) / teeth - 7;
      points.push_back(standing ? lPOINT{along, across} : lPOINT{across, along});
    }
    return points;
  };
  std::vector<std::vector<lPOINT>> figures;
  for (const int teeth : {2, 3, 17, 64, 200})
    for (const bool standing : {true, false}) figures.push_back(zig_zag(teeth, standing));
  // A comb: teeth of three heights hanging from a bar.
  std::vector<lPOINT> comb{{-15 * UNITS - 3, 15 * UNITS - 5}};
  for (int k = 0; k < 20; ++k) {
    const int32_t x = -15 * UNITS + 3 + k * 24, low = -15 * UNITS + 37 * (k % 3) + 1;
    comb.insert(comb.end(), {{x, low}, {x + 11, low}, {x + 11, 10 * UNITS + 3}, {x + 24, 10 * UNITS + 3}});
  }
  comb.push_back({15 * UNITS + 1, 15 * UNITS - 5});
  figures.push_back(comb);
  for (const std::vector<lPOINT>& points : figures) {
    use_raster(32, 32, 1.0 / UNITS);
    const POLYGROUP_PTR group = group_of(points);
    draw_polygon_group(*group, false);
    for (int32_t y = 0; y <= 32; ++y)
      for (int32_t x = 0; x <= 32; ++x) {
        // The pixel centre in world units (y up), and the edges crossed by the ray to its right.
        const double wx = double(x - 16) * UNITS, wy = double(16 - y) * UNITS;
        bool inside = false, near = false;
        for (size_t k = 0; k < points.size(); ++k) {
          const lPOINT& a = points[k];
          const lPOINT& b = points[(k + 1) % points.size()];
          near |= a.y == wy;
          if ((a.y > wy) == (b.y > wy)) continue;
          const double cx = a.x + (wy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
          near |= std::fabs(cx - wx) < 0.01;
          inside ^= cx > wx;
        }
        if (near) continue;
        EXPECT_EQ(element_plane.pixel(x, y), inside) << points.size() << " vertices, " << x << "," << y;
      }
  }
}

}  // namespace
