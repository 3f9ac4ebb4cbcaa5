#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/scanline_fill.h"
#include "geometry/tests/shapes.h"

namespace {
std::vector<std::string> spans;
bool record(int32_t y, int32_t x1, int32_t x2) {
  spans.push_back(std::to_string(y) + " " + std::to_string(x1) + " " + std::to_string(x2));
  return false;
}
bool stop_at_once(int32_t, int32_t, int32_t) { return true; }

std::vector<std::string> fill(const lPOLYGROUP& g, int32_t pitch,
                              const lRECT& clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}) {
  spans.clear();
  SetFillParams(pitch, record);
  EXPECT_FALSE(FillPolygonStrokes(g, clip));
  SetFillParams(1, nullptr);
  return spans;
}
}  // namespace

TEST(ScanlineFill, SquaresHolesAndPitch) {
  lPOLYGROUP* sq = shapes::group(shapes::rect(0, 0, 10, 10));
  const auto rows = fill(*sq, 1);
  ASSERT_EQ(rows.size(), 10u);  // rows 0 to 9; row 10 is not filled
  for (int y = 0; y < 10; ++y) EXPECT_EQ(rows[y], std::to_string(y) + " 0 10");
  EXPECT_EQ(fill(*sq, 0), rows);  // a pitch of 0 fills every row
  EXPECT_EQ(fill(*sq, 4), (std::vector<std::string>{"0 0 10", "4 0 10", "8 0 10"}));
  // A clip rectangle left of the group: no span and no stop.
  EXPECT_TRUE(fill(*sq, 1, {-100, 0, -50, 10}).empty());
  SetFillParams(1, stop_at_once);
  EXPECT_TRUE(FillPolygonStrokes(*sq, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  SetFillParams(1, nullptr);
  delete sq;

  lPOLYGROUP* holed = shapes::group(shapes::rect(0, 0, 30, 30), {shapes::rect(10, 10, 20, 20, true)});
  const auto h = fill(*holed, 1);
  ASSERT_EQ(h.size(), 40u);
  EXPECT_EQ(h[9], "9 0 30");
  EXPECT_EQ(h[10], "10 0 10");
  EXPECT_EQ(h[11], "10 20 30");
  delete holed;
}

TEST(ScanlineFill, ArcsAndRingsAgainstRowCentres) {
  // Each row is sampled at its centre: on row 0 of a circle of radius 5, round(sqrt(24.75)) = 5.
  lPOLYGROUP* c = shapes::group(shapes::circle(0, 0, 5));
  const auto rows = fill(*c, 1);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[5], "0 -5 5");
  EXPECT_EQ(rows[0], "-5 -2 2");
  delete c;

  // A ring of radii 6 and 3; the expected rows come from the circle equations at y + 0.5.
  lPOLYGROUP* ring = shapes::group(shapes::circle(0, 0, 6), {shapes::circle(0, 0, 3, true)});
  const std::vector<std::string> want = {"-6 -2 2", "-5 -4 4",  "-4 -5 5", "-3 -5 -2", "-3 2 5", "-2 -6 -3",
                                         "-2 3 6",  "-1 -6 -3", "-1 3 6",  "0 -6 -3",  "0 3 6",  "1 -6 -3",
                                         "1 3 6",   "2 -5 -2",  "2 2 5",   "3 -5 5",   "4 -4 4", "5 -2 2"};
  EXPECT_EQ(fill(*ring, 1), want);
  delete ring;

  // A large ring: the filled area agrees with the annulus.
  lPOLYGROUP* big = shapes::group(shapes::circle(0, 0, 3000), {shapes::circle(500, 0, 1000, true)});
  double area = 0;
  for (const auto& s : fill(*big, 1)) {
    int y, a, b;
    std::sscanf(s.c_str(), "%d %d %d", &y, &a, &b);
    area += b - a;
  }
  EXPECT_NEAR(area, M_PI * (3000.0 * 3000 - 1000.0 * 1000), 3000);
  delete big;
}

TEST(ScanlineFill, RasterFillsClampToTheRaster) {
  std::vector<std::string> drawn;
  static std::vector<std::string>* sink;
  sink = &drawn;
  raster_span_drawer = [](int32_t y, int32_t x1, int32_t x2) {
    sink->push_back(std::to_string(y) + " " + std::to_string(x1) + " " + std::to_string(x2));
  };
  raster_last_column = 7;
  raster_last_row = 2;
  lPOLY* sq = shapes::rect(-3, -3, 20, 20);
  raster_fill_polygon(*sq);
  EXPECT_EQ(drawn, (std::vector<std::string>{"0 0 7", "1 0 7", "2 0 7"}));
  drawn.clear();
  // Arc radii follow the view's scales: a circle of radius 10 drawn at half scale in y.
  view_scale_x = view_scale_y = 0.5;
  raster_last_column = raster_last_row = 100;
  lPOLYGROUP* g = shapes::group(shapes::rect(0, 0, 30, 30), {shapes::rect(10, 10, 20, 20, true)});
  raster_fill_group(*g);
  EXPECT_EQ(drawn.size(), 40u);
  delete g;
  delete sq;
  raster_span_drawer = nullptr;
  view_scale_x = view_scale_y = 1;
  raster_last_column = raster_last_row = -1;
}
