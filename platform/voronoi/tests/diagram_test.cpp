// The kit's run: result codes, the working frame at the ends of the coordinate range, and the
// recovery from a diagram the builder gets wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/voronoi/kit_builder.h"
#include "platform/voronoi/tests/kit_geometry.h"
#include "platform/voronoi/voronoi_kit.h"

using namespace platform;
using namespace kit_test;

TEST(KitDiagram, ResultCodes) {
  VORONOI_KIT kit;
  VK_CIRCLE c;
  EXPECT_EQ(kit.compute_diagram(), VK_RESULT::no_input);
  EXPECT_EQ(kit.compute_offsets(10, VK_BOTH_SIDES), VK_RESULT::no_diagram);
  EXPECT_EQ(kit.compute_medial_axis(0.1, 0), VK_RESULT::no_diagram);
  EXPECT_EQ(kit.maximum_inscribed_circle(c), VK_RESULT::no_diagram);
  kit.add_segment({5, 5}, {5, 5});
  kit.add_arc({7, 7}, {7, 7}, {7, 7}, 1);
  EXPECT_EQ(kit.compute_diagram(), VK_RESULT::no_input);

  // More than 2^40 units across.
  kit.reset();
  kit.add_segment({-(int64_t(1) << 40), 0}, {int64_t(1) << 40, 0});
  EXPECT_EQ(kit.compute_diagram(), VK_RESULT::out_of_range);

  // A run, then release: the results and the diagram go, the input stays for the next run.
  kit.reset();
  feed(kit, polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  EXPECT_EQ(kit.diagram_attempts(), 1);
  ASSERT_EQ(kit.compute_offsets(10, VK_RIGHT_SIDE), VK_RESULT::ok);
  EXPECT_EQ(kit.offset_curve_count(), 1);
  kit.release();
  EXPECT_EQ(kit.offset_curve_count(), 0);
  EXPECT_EQ(kit.maximum_inscribed_circle(c), VK_RESULT::no_diagram);
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  ASSERT_EQ(kit.maximum_inscribed_circle(c), VK_RESULT::ok);
  EXPECT_DOUBLE_EQ(c.radius, 50);
  // No distance, or no side: no curves.
  EXPECT_EQ(kit.compute_offsets(0, VK_BOTH_SIDES), VK_RESULT::ok);
  EXPECT_EQ(kit.offset_curve_count(), 0);
  EXPECT_EQ(kit.compute_offsets(10, 0), VK_RESULT::ok);
  EXPECT_EQ(kit.offset_curve_count(), 0);
}

TEST(KitDiagram, KeepsUnitPrecisionAcrossTheCoordinateRange) {
  // A small square far out, and a large one spanning the 32-bit range: the frame is scaled to each.
  const double PI = 3.14159265358979323846;
  struct CASE {
    int64_t x0, y0, a;
    double d;
  } cases[] = {{2000000000, -2000000000, 1000, 37}, {-2000000000, -2000000000, 4000000000, 12345}, {3, -9, 4, 1}};
  for (const auto& c : cases) {
    SHAPE sq = polygon({{c.x0, c.y0}, {c.x0 + c.a, c.y0}, {c.x0 + c.a, c.y0 + c.a}, {c.x0, c.y0 + c.a}});
    VORONOI_KIT kit;
    feed(kit, sq);
    ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
    ASSERT_EQ(kit.compute_offsets(c.d, VK_RIGHT_SIDE), VK_RESULT::ok);
    auto curves = offset_curves(kit);
    ASSERT_EQ(curves.size(), 1u);
    for (const auto& e : curves[0]) {
      for (PT p : sample(e, 8)) ASSERT_NEAR(distance_to_shape(sq, p), c.d, 1.0) << c.a;
    }
    double a = double(c.a);
    EXPECT_NEAR(-curve_area(curves[0]), a * a + 4 * a * c.d + PI * c.d * c.d, (a + c.d) * 8) << c.a;
  }
}

TEST(KitDiagram, RecoversFromASegmentWithoutItsCell) {
  // The builder leaves the cell of the segment (91e6, 90e6)-(91e6, 0) empty for this outline (its
  // vertex (7e6, 1) sits one unit off the line y = 0 of the vertex (91e6, 0)). The kit sees the
  // missing cell, rebuilds the diagram turned and still answers exactly.
  SHAPE shape = polygon(
      {{0, 100000000}, {7000000, 1}, {7000000, 90000000}, {91000000, 90000000}, {91000000, 0}, {100000000, 100000000}});
  VORONOI_KIT kit;
  feed(kit, shape);
  ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
  EXPECT_GT(kit.diagram_attempts(), 1);

  VK_CIRCLE mic;
  ASSERT_EQ(kit.maximum_inscribed_circle(mic), VK_RESULT::ok);
  PT where;
  double expected = brute_force_inscribed_radius(shape, where);
  EXPECT_NEAR(mic.radius, expected, 1.0);
  EXPECT_NEAR(distance_to_shape(shape, {mic.x, mic.y}), mic.radius, 1.0);

  for (double t : {1000.0, 2000000.0}) {
    for (unsigned sides : {VK_LEFT_SIDE, VK_RIGHT_SIDE}) {
      ASSERT_EQ(kit.compute_offsets(t, sides), VK_RESULT::ok);
      auto curves = offset_curves(kit);
      ASSERT_FALSE(curves.empty());
      for (const auto& c : curves) {
        for (size_t i = 0; i < c.size(); ++i) {
          ASSERT_EQ(c[i].end, c[(i + 1) % c.size()].start);
          for (PT p : sample(c[i], 8)) ASSERT_NEAR(distance_to_shape(shape, p), t, 1.0);
        }
      }
    }
  }
}

TEST(KitDiagram, CircleEventsOfNearlyStraightChainsNeedLittleExactArithmetic) {
  // A traced strip (vertices 1,400 apart, each moved by up to 40) and round pads cut into chords:
  // consecutive sites turn by a few degrees, and the centres formed from the sites' absolute
  // coordinates missed the builder's precision nine times in ten, each then formed again exactly
  // (now a handful on the strip, whose long sides face each other, none on the pads).
  uint32_t state = 7;
  auto jitter = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int64_t>(state >> 16) % 81 - 40;
  };
  std::vector<VK_POINT> strip;
  for (int64_t i = 0; i < 1000; ++i) strip.push_back({1400 * i + jitter(), jitter()});
  for (int64_t i = 999; i >= 0; --i) strip.push_back({1400 * i + jitter(), 27000 + jitter()});
  SHAPE pads;
  for (int64_t k = 0; k < 16; ++k) {
    const int64_t x = 50000 * k, r = 5000 + 400 * k;
    pads.outlines.push_back({{true, {x + r, 0}, {x + r, 0}, {x, 0}, 1}});
  }
  for (const SHAPE& shape : {polygon(strip), pads}) {
    VORONOI_KIT kit;
    feed(kit, shape);
    ASSERT_EQ(kit.compute_diagram(), VK_RESULT::ok);
    ASSERT_EQ(kit.diagram_attempts(), 1);
    EXPECT_GT(kit.circle_events(), 2000u);
    EXPECT_LT(kit.exact_circle_events() * 100, kit.circle_events());
  }
}

TEST(KitDiagram, CircleEventsInTheMovedFrameMatchTheBuildersOwn) {
  // Noisy circles, thin strips and lobed outlines at scales from 2^8 to 2^27 on the builder's grid
  // (moved by 2^30 as the kit moves them): the diagram with the circle events formed in the moved
  // frame has Boost.Polygon's own vertices and edges. One strip's sites include three nearly
  // parallel lines whose centre, formed in doubles, was infinite and passed as kept.
  std::mt19937_64 rng(12345);
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    const int n = 50 + static_cast<int>(rng() % 400);
    const double scale = std::ldexp(1.0, 8 + static_cast<int>(rng() % 20));
    const int64_t jit = rng() % 4 == 0 ? 0 : 1 + static_cast<int64_t>(rng() % 64);
    const int shape = static_cast<int>(rng() % 3);
    std::vector<std::pair<int64_t, int64_t>> pts;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      double x, y;
      if (shape == 0) {
        x = std::cos(a);
        y = std::sin(a);
      } else if (shape == 1) {
        x = i < n / 2 ? -1 + 4.0 * i / n : 1 - 4.0 * (i - n / 2) / n;
        y = i < n / 2 ? 0 : 0.05;
      } else {
        x = std::cos(a) * (1 + 0.3 * std::sin(5 * a));
        y = std::sin(a) * (1 + 0.3 * std::sin(5 * a));
      }
      const int64_t px = std::llround(x * scale) + (jit ? static_cast<int64_t>(rng() % (2 * jit + 1)) - jit : 0);
      const int64_t py = std::llround(y * scale) + (jit ? static_cast<int64_t>(rng() % (2 * jit + 1)) - jit : 0);
      if (pts.empty() || pts.back() != std::make_pair(px + (1 << 30), py + (1 << 30)))
        pts.emplace_back(px + (1 << 30), py + (1 << 30));
    }
    // Only simple outlines are the kit's input.
    const size_t m = pts.size();
    auto orient = [](auto a, auto b, auto c) {
      const __int128 v = static_cast<__int128>(b.first - a.first) * (c.second - a.second) -
                         static_cast<__int128>(b.second - a.second) * (c.first - a.first);
      return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    bool simple = m >= 3;
    for (size_t i = 0; i < m && simple; ++i) {
      if (orient(pts[i], pts[(i + 1) % m], pts[(i + 2) % m]) == 0) simple = false;
      for (size_t j = i + 2; j < m && simple; ++j) {
        if (i == 0 && j == m - 1) continue;
        const auto &p1 = pts[i], &p2 = pts[(i + 1) % m], &q1 = pts[j], &q2 = pts[(j + 1) % m];
        if (orient(p1, p2, q1) * orient(p1, p2, q2) <= 0 && orient(q1, q2, p1) * orient(q1, q2, p2) <= 0)
          simple = false;
      }
    }
    if (!simple) continue;
    boost::polygon::voronoi_diagram<double> own, moved;
    boost::polygon::default_voronoi_builder own_builder;
    vk::KIT_BUILDER moved_builder;
    for (size_t i = 0; i < m; ++i) {
      const auto &p = pts[i], &q = pts[(i + 1) % m];
      own_builder.insert_segment(int32_t(p.first), int32_t(p.second), int32_t(q.first), int32_t(q.second));
      moved_builder.insert_segment(int32_t(p.first), int32_t(p.second), int32_t(q.first), int32_t(q.second));
    }
    own_builder.construct(&own);
    moved_builder.construct(&moved);
    ++compared;
    ASSERT_EQ(own.vertices().size(), moved.vertices().size()) << trial;
    ASSERT_EQ(own.edges().size(), moved.edges().size()) << trial;
    std::multimap<double, const boost::polygon::voronoi_vertex<double>*> by_x;
    for (const auto& v : moved.vertices()) by_x.emplace(v.x(), &v);
    for (const auto& v : own.vertices()) {
      const double tolerance = 1e-3 * (1 + std::fabs(v.y()) * 1e-9);
      bool found = false;
      for (auto it = by_x.lower_bound(v.x() - tolerance); it != by_x.end() && it->first <= v.x() + tolerance; ++it)
        found = found || std::fabs(it->second->y() - v.y()) <= tolerance;
      ASSERT_TRUE(found) << trial << ": " << v.x() << " " << v.y();
    }
  }
  EXPECT_GT(compared, 40);
}
