#include "view/edge_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "view/tests/raster_fixture.h"

namespace {

using EdgeWalkTest = RasterTest;

struct PT {
  int64_t x, y;
};

int64_t cross(const PT& o, const PT& a, const PT& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of the points, counter-clockwise in raster coordinates (monotone chain).
std::vector<PT> hull(std::vector<PT> p) {
  std::sort(p.begin(), p.end(), [](const PT& a, const PT& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<PT> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k > 1 ? k - 1 : k);
  return h;
}

// Distance from (x, y) to the boundary of the closed convex polygon, negative inside.
double distance_to(const std::vector<PT>& poly, double x, double y) {
  bool inside = poly.size() >= 3;
  double best = INFINITY;
  for (size_t i = 0; i < poly.size(); ++i) {
    const PT& a = poly[i];
    const PT& b = poly[(i + 1) % poly.size()];
    const double dx = double(b.x - a.x), dy = double(b.y - a.y);
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) inside = false;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 == 0 ? 0 : std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0);
    best = std::min(best, std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)));
  }
  return inside ? -best : best;
}

PIXEL_SET fill(const std::vector<PT>& poly, bool clipped, bool reversed) {
  element_plane.reset();
  std::vector<POLY_VERTEX> ring;
  for (const PT& p : poly) ring.push_back({static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)});
  if (reversed) std::reverse(ring.begin(), ring.end());
  link_ring(ring.data(), static_cast<int>(ring.size()));
  if (clipped) clip_and_fill(ring.data());
  else fill_convex(ring.data());
  return RasterTest::set_pixels(element_plane);
}

// Every pixel whose centre lies deeper than inset in the polygon is set, no set pixel lies farther
// than max_distance outside it, and each row's span touches the one above (no gaps).
void expect_fills(const std::vector<PT>& poly, const PIXEL_SET& got, double max_distance, double inset = 0) {
  const SCREEN_TRANSFORM& st = screen_transform;
  for (int32_t y = 0; y <= st.H; ++y)
    for (int32_t x = 0; x <= st.W; ++x) {
      const double d = distance_to(poly, x, y);
      const bool set = got.count({x, y}) != 0;
      if (d <= -inset) {
        std::string text;
        for (const PT& p : poly) text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        ASSERT_TRUE(set) << "hole at " << x << "," << y << " in" << text;
      }
      if (set) {
        ASSERT_LE(d, max_distance) << "stray at " << x << "," << y;
      }
    }
  std::map<int32_t, std::pair<int32_t, int32_t>> rows;
  for (const PIXEL& p : got) {
    auto [it, added] = rows.try_emplace(p.second, p.first, p.first);
    it->second.first = std::min(it->second.first, p.first);
    it->second.second = std::max(it->second.second, p.first);
  }
  for (const auto& [y, span] : rows) {
    const auto above = rows.find(y - 1);
    if (above != rows.end()) {
      ASSERT_TRUE(span.first <= above->second.second + 1 && span.second >= above->second.first - 1)
          << "gap above row " << y;
    }
  }
}

TEST_F(EdgeWalkTest, ConvexPolygonsFillWithoutHolesStraysOrGaps) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> xs(0, 63), ys(0, 47), n(3, 6);
  for (int i = 0; i < 300; ++i) {
    std::vector<PT> points;
    for (int64_t k = n(random); k > 0; --k) points.push_back({xs(random), ys(random)});
    const std::vector<PT> poly = hull(points);
    if (poly.size() < 2) continue;
    const PIXEL_SET got = fill(poly, false, false);
    expect_fills(poly, got, 1.0);
    ASSERT_EQ(fill(poly, false, true), got) << "orientation changed the fill";
  }
}

TEST_F(EdgeWalkTest, ThinTrianglesAndSliversStayConnected) {
  const std::vector<std::vector<PT>> cases = {
      {{0, 0}, {63, 3}, {1, 6}},      // shallow edges running in opposite directions
      {{2, 40}, {60, 38}, {61, 39}},  // a sliver
      {{5, 0}, {9, 47}, {9, 47}},     // a steep line as a degenerate polygon
      {{0, 20}, {63, 21}},            // two points
  };
  for (const auto& poly : cases) expect_fills(poly, fill(poly, false, false), 1.0);
}

TEST_F(EdgeWalkTest, ClippingKeepsThePartOnTheRaster) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int64_t> xs(-150, 210), ys(-150, 200), n(3, 5);
  for (int i = 0; i < 200; ++i) {
    std::vector<PT> points;
    for (int64_t k = n(random); k > 0; --k) points.push_back({xs(random), ys(random)});
    const std::vector<PT> poly = hull(points);
    if (poly.size() < 3) continue;
    // Intersections are rounded to whole pixels: half a pixel more or less than an unclipped fill.
    expect_fills(poly, fill(poly, true, false), 1.5, 0.5);
  }
  // Wholly outside: nothing; around the raster at the raster coordinate limit: everything.
  EXPECT_TRUE(fill({{-50, -50}, {-1, -50}, {-1, 100}}, true, false).empty());
  EXPECT_TRUE(fill({{70, 0}, {90, 10}, {70, 40}}, true, false).empty());
  const int64_t far = raster_coordinate_limit;
  EXPECT_EQ(fill({{-far, -far}, {far, -far}, {far, far}, {-far, far}}, true, false).size(), 64u * 48u);
  const PIXEL_SET diagonal = fill({{-far, -far + 1}, {far, far + 1}, {far, far}, {-far, -far}}, true, false);
  for (int32_t i = 0; i < 48; ++i) EXPECT_TRUE(diagonal.count({i, i})) << i;
}

}  // namespace
