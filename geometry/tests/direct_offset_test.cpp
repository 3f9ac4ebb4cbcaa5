#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/direct_offset.h"
#include "geometry/tests/ring_oracle.h"
#include "geometry/tests/shapes.h"

namespace {
// The outline's vertices and arc centres as text, for exact comparison.
std::string describe(const lPOLY& p) {
  std::string s;
  if (p.used <= 0) return s;
  int32_t i = 0;
  do {
    const lPOINT v = p.vertex_point(i);
    if (p.is_arc_entry(i)) s += "A(" + std::to_string(p.points[i + 1]) + "," + std::to_string(p.points[i + 2]) + ")";
    s += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
    i = p.next_index(i);
  } while (i != 0);
  return s;
}

lSEG arc(int32_t r, bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.set_pair(ccw ? POINT_PAIR{r, 0, 0, r} : POINT_PAIR{0, r, r, 0});
  a.r = r;
  a.complete_arc();
  return a;
}
}  // namespace

TEST(DirectOffset, SquareGrowsWithRoundOrMitredCorners) {
  lPOLY* sq = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*sq, 10, true, 0);
  // Four edges moved out by 10, four quarter arcs of radius 10 about the old corners.
  EXPECT_EQ(sq->box, (lRECT{-10, -10, 110, 110}));
  int arcs = 0;
  int32_t i = 0;
  do {
    if (sq->is_arc_entry(i)) {
      ++arcs;
      EXPECT_EQ(sq->points[i + 3], 10);
      const lPOINT c{sq->points[i + 1], sq->points[i + 2]};
      EXPECT_TRUE(c == (lPOINT{0, 0}) || c == (lPOINT{100, 0}) || c == (lPOINT{100, 100}) || c == (lPOINT{0, 100}));
    }
    i = sq->next_index(i);
  } while (i != 0);
  EXPECT_EQ(arcs, 4);
  EXPECT_NEAR(sq->signed_area(), 100 * 100 + 4 * 100 * 10 + M_PI * 100, 5);
  delete sq;

  for (const auto& [round, tolerance] : {std::pair{false, 0}, std::pair{true, 10}, std::pair{true, 1000}}) {
    lPOLY* s = shapes::rect(0, 0, 100, 100);
    offset_by_edges(*s, 10, round, tolerance);
    EXPECT_EQ(s->count, 4) << describe(*s);
    EXPECT_EQ(s->box, (lRECT{-10, -10, 110, 110}));
    EXPECT_FALSE(s->flags & POLY_HAS_ARCS);
    delete s;
  }
}

TEST(DirectOffset, ShrinkingVanishesOnlyBelowTwiceTheDistance) {
  lPOLY* s = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*s, -51, true, 0);
  EXPECT_EQ(s->used, 0);
  delete s;
  s = shapes::rect(0, 0, 100, 100);
  offset_by_edges(*s, -49, true, 0);
  EXPECT_EQ(s->box, (lRECT{49, 49, 51, 51})) << describe(*s);
  delete s;
  // A clockwise outline shrinks with a positive distance.
  s = shapes::rect(0, 0, 100, 100, true);
  offset_by_edges(*s, 10, true, 0);
  EXPECT_EQ(s->box, (lRECT{10, 10, 90, 90})) << describe(*s);
  delete s;
}

TEST(DirectOffset, ConcaveCornersTrimAndNotchesCollapse) {
  // An L shrunk by 10: the concave corner is trimmed to the meeting of its two offset edges.
  lPOLY* l = shapes::from_points({{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
  offset_by_edges(*l, -10, false, 0);
  EXPECT_EQ(describe(*l), "10,10 190,10 190,90 90,90 90,190 10,190 ") << describe(*l);
  delete l;

  // A V notch 8 wide is narrower than twice the distance: it is cut off before the offset.
  lPOLY* n = shapes::from_points({{0, 0}, {100, 0}, {100, 100}, {54, 100}, {50, 60}, {46, 100}, {0, 100}});
  offset_by_edges(*n, 10, false, 0);
  EXPECT_EQ(n->box, (lRECT{-10, -10, 110, 110})) << describe(*n);
  for (int32_t i = 0;;) {
    const lPOINT v = n->vertex_point(i);
    if (v.x > 20 && v.x < 80) {
      EXPECT_GE(v.y, 105) << describe(*n);
    }
    i = n->next_index(i);
    if (i == 0) break;
  }
  delete n;

  // A corner that turns by less than a degree gets no join.
  lPOLY* f = shapes::from_points({{0, 0}, {1000, 0}, {2000, 5}, {2000, 1000}, {0, 1000}});
  offset_by_edges(*f, 10, true, 0);
  int arcs = 0;
  for (int32_t i = 0;;) {
    arcs += f->is_arc_entry(i);
    i = f->next_index(i);
    if (i == 0) break;
  }
  EXPECT_EQ(arcs, 4 * 1);  // the four real corners only (each a quarter or less)
  delete f;
}

TEST(DirectOffset, SingleRecordsAndVertices) {
  lSEG a = arc(5, false);
  EXPECT_FALSE(offset(a, 10));
  EXPECT_EQ(a.r, 5);
  a = arc(5, false);
  EXPECT_TRUE(offset(a, 5));
  EXPECT_FALSE(a.is_arc());
  EXPECT_TRUE(a.ends_equal());
  a = arc(5, true);
  EXPECT_TRUE(offset(a, 10));
  EXPECT_EQ(a.r, 15);
  lSEG line = lSEG::line(0, 0, 100, 0);
  EXPECT_TRUE(offset(line, 10));
  EXPECT_EQ(line.pair(), (POINT_PAIR{0, -10, 100, -10}));

  double deg;
  EXPECT_EQ(corner_turn(lSEG::line(0, 0, 10, 0), deg, lSEG::line(10, 0, 10, 10)), 1);
  EXPECT_NEAR(deg, 90, 1e-9);

  lPOLY* l = shapes::from_points({{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
  lPOINT v;
  offset_vertex(*l, v, 6, 10);  // the concave corner (100, 100) moves out to (110, 110)
  EXPECT_EQ(v, (lPOINT{110, 110}));
  offset_vertex(*l, v, 6, -10);
  EXPECT_EQ(v.x, NO_POINT);  // inwards the two offset edges leave a gap there
  offset_vertex(*l, v, 2, 10);
  EXPECT_EQ(v.x, NO_POINT);  // a convex corner: the grown edges do not meet
  offset_vertex(*l, v, 0, -10);
  EXPECT_EQ(v, (lPOINT{10, 10}));
  delete l;
}

TEST(DirectOffset, ArcsKeepTheirCentres) {
  const struct {
    lPOLY* poly;
    int32_t d;
    std::string want;
  } cases[] = {
      {shapes::circle(0, 0, 100), 10, "A(0,0)110,0 A(0,0)0,110 A(0,0)-110,0 A(0,0)0,-110 "},
      {shapes::circle(0, 0, 100), -10, "A(0,0)90,0 A(0,0)0,90 A(0,0)-90,0 A(0,0)0,-90 "},
      {shapes::circle(0, 0, 100, true), 10, "A(0,0)90,0 A(0,0)0,-90 A(0,0)-90,0 A(0,0)0,90 "},
      // A rounded rectangle grows by 5: straight sides move, corner arcs keep their centres.
      {shapes::from_words({0,   -10, NO_POINT, 100, 0,  10, 3, 100, -10, 110, 0,  NO_POINT, 100, 50, 10, 3, 110, 50,
                           100, 60,  NO_POINT, 0,   50, 10, 3, 0,   60,  -10, 50, NO_POINT, 0,   0,  10, 3, -10, 0}),
       5, "0,-15 A(100,0)100,-15 115,0 A(100,50)115,50 100,65 A(0,50)0,65 -15,50 A(0,0)-15,0 "},
  };
  for (const auto& c : cases) {
    offset_by_edges(*c.poly, c.d, true, 0);
    EXPECT_EQ(describe(*c.poly), c.want);
    delete c.poly;
  }
}

namespace {

// A polygon of n vertices at increasing angles about the origin, less than half a turn apart so the
// origin sees all of it (a simple outline): on an ellipse (convex) or at seeded radii (concave),
// squeezed in y for thin outlines; clockwise when cw.
std::vector<lPOINT> seeded_ring(std::mt19937& rng, bool convex, double squeeze, bool cw) {
  std::uniform_int_distribution<int> count(3, 10);
  std::uniform_real_distribution<double> unit(0, 1);
  const int n = count(rng);
  std::vector<lPOINT> ring;
  for (int k = 0; k < n; ++k) {
    const double a = (k + 0.8 * (unit(rng) - 0.5)) * 2 * M_PI / n;
    const double r = convex ? 8000 : 2000 + 8000 * unit(rng);
    const lPOINT p(r * std::cos(a), squeeze * r * std::sin(a));
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  }
  if (cw) std::reverse(ring.begin(), ring.end());
  return ring;
}

std::vector<lPOINT> rotated(const std::vector<lPOINT>& ring, size_t start) {
  std::vector<lPOINT> r(ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end());
  r.insert(r.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start));
  return r;
}

double ring_area(const std::vector<lPOINT>& ring) {
  double a = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const lPOINT &p = ring[i], &q = ring[(i + 1) % ring.size()];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a / 2;
}

// The exact offset judged on a grid: a point is in the offset by d (to the right of travel) when
// it is inside and at least |d| from the outline (a shrink) or inside or within |d| (a grow). Points
// within `band` of the offset's boundary are left out. Empty when the offset splits in parts:
// the edge offset answers with one outline.
struct ORACLE {
  std::vector<std::pair<double, double>> in, out;
};
ORACLE exact_offset(const std::vector<lPOINT>& ring, int32_t d, double band) {
  const bool ccw = ring_area(ring) > 0;
  const bool grows = (d > 0) == ccw;
  const double t = std::abs(d);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const lPOINT& p : ring)
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  const double m = grows ? t + 10 : 0;
  constexpr int N = 60;
  const double sx = (x1 - x0 + 2 * m) / N, sy = (y1 - y0 + 2 * m) / N;
  std::vector<int> cell((N + 1) * (N + 1), 0);  // 1 inside, 2 outside, 0 in the band
  ORACLE o;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) {
      const double px = x0 - m + (i + 0.37) * sx, py = y0 - m + (j + 0.61) * sy;
      const double dist = shapes::distance_to_ring(ring, px, py);
      if (std::fabs(dist - t) <= band) continue;
      const bool inside = shapes::winding(ring, px, py) != 0;
      const bool in = grows ? inside || dist < t : inside && dist > t;
      cell[i * (N + 1) + j] = in ? 1 : 2;
      (in ? o.in : o.out).emplace_back(px, py);
    }
  // Count the parts of the inside cells (4-connected).
  int parts = 0;
  std::vector<int> stack;
  for (int c = 0; c < int(cell.size()); ++c) {
    if (cell[c] != 1) continue;
    ++parts;
    stack.push_back(c);
    cell[c] = 3;
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      const int i = k / (N + 1), j = k % (N + 1);
      for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int a = i + di, b = j + dj;
        if (a < 0 || b < 0 || a > N || b > N || cell[a * (N + 1) + b] != 1) continue;
        cell[a * (N + 1) + b] = 3;
        stack.push_back(a * (N + 1) + b);
      }
    }
  }
  if (parts > 1) return {};
  return o;
}

}  // namespace

TEST(DirectOffset, EveryStartVertexGivesTheExactOffset) {
  struct CASE {
    std::vector<lPOINT> ring;
    int32_t d;
  };
  std::vector<CASE> cases = {
      // Shrunk from its first vertex, this quadrilateral came back as a self-crossing pentagon.
      {{{-3816, 3478}, {-73, -7321}, {3150, -6793}, {-376, -742}}, 1038},
  };
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<int32_t> dist(100, 3000);
  std::uniform_real_distribution<double> squeeze(0.05, 1);
  for (int k = 0; k < 400; ++k) {
    const bool cw = k % 4 >= 2;
    std::vector<lPOINT> ring = seeded_ring(rng, k % 2, k % 3 ? 1.0 : squeeze(rng), cw);
    if (ring.size() < 3) continue;
    cases.push_back({ring, (rng() % 2 ? 1 : -1) * dist(rng)});
  }
  int checked = 0;
  for (const CASE& c : cases) {
    const bool ccw = ring_area(c.ring) > 0;
    const ORACLE want = exact_offset(c.ring, c.d, 6);
    if (want.in.empty() && want.out.empty()) continue;
    ++checked;
    for (size_t start = 0; start < c.ring.size(); ++start) {
      std::unique_ptr<lPOLY> p(shapes::from_points(rotated(c.ring, start)));
      std::string what = "d " + std::to_string(c.d) + " start " + std::to_string(start) + ":";
      for (const lPOINT& v : c.ring) what += " " + std::to_string(v.x) + "," + std::to_string(v.y);
      offset_by_edges(*p, c.d, true, 0);
      // Nothing inside on the grid: what remains, if anything, is thinner than the band.
      if (want.in.empty() && p->used == 0) continue;
      ASSERT_GT(p->used, 0) << what;
      EXPECT_EQ(p->signed_area() > 0, ccw) << what << " -> " << describe(*p);
      const shapes::FLAT f = shapes::flatten(*p, 0.05);
      // Wrong points, and how far the worst lies from the exact offset's boundary.
      int wrong = 0;
      double worst = 0;
      auto miss = [&](double x, double y) {
        ++wrong;
        worst = std::max(worst, std::fabs(shapes::distance_to_ring(c.ring, x, y) - std::abs(c.d)));
      };
      for (const auto& [x, y] : want.in)
        if (!shapes::even_odd(f, x, y)) miss(x, y);
      for (const auto& [x, y] : want.out)
        if (shapes::even_odd(f, x, y)) miss(x, y);
      EXPECT_EQ(wrong, 0) << what << " -> " << describe(*p) << " off by up to " << worst;
    }
  }
  EXPECT_GT(checked, 300);
}

// A bow-tie crossing at (3750, 5000): the right lobe, a triangle of area 31.25e6, runs clockwise
// (the rightmost vertex decides), so a positive distance shrinks the tie and a negative one grows
// it. Grown, its offset covers both lobes (it kept only the larger one); shrunk, the lobes come
// apart and the larger one is kept.
TEST(DirectOffset, SelfCrossingOutlineGrownCoversBothLobes) {
  const std::vector<lPOINT> tie = {{0, 2000}, {10000, 10000}, {10000, 0}, {0, 8000}};
  std::unique_ptr<lPOLY> grown(shapes::from_points(tie));
  offset_by_edges(*grown, -200, true, 0);
  ASSERT_GT(grown->used, 0);
  const ORACLE want = exact_offset(tie, -200, 6);
  ASSERT_FALSE(want.in.empty());
  const shapes::FLAT f = shapes::flatten(*grown, 0.05);
  int wrong = 0;
  for (const auto& [x, y] : want.in) wrong += !shapes::even_odd(f, x, y);
  for (const auto& [x, y] : want.out) wrong += shapes::even_odd(f, x, y);
  EXPECT_EQ(wrong, 0) << describe(*grown);

  const double lobe = 31.25e6, perimeter = 10000 + 2 * std::hypot(6250.0, 5000.0), inradius = 2 * lobe / perimeter;
  std::unique_ptr<lPOLY> shrunk(shapes::from_points(tie));
  offset_by_edges(*shrunk, 200, true, 0);
  ASSERT_GT(shrunk->used, 0);
  const double right = lobe * (1 - 200 / inradius) * (1 - 200 / inradius);
  EXPECT_NEAR(-shrunk->signed_area(), right, right * 1e-3) << describe(*shrunk);
  EXPECT_GT(shrunk->box.xmin, 3000) << describe(*shrunk);
}

// The edge offset of a routing outline traced from a scan (seven jittered lobes, see the group
// offset's test) against the exact offset of the outline: the walk overlaps itself at the spikes,
// its check takes the exact offset instead. From every start vertex at 1,000 vertices.
TEST(DirectOffset, JaggedOutlinesGiveTheExactOffset) {
  struct CASE {
    int vertices;
    double jitter;
    int32_t d;
    int starts;
  };
  const CASE cases[] = {
      {1000, 0.002, -10000, 1000}, {10000, 0.002, -10000, 2}, {10000, 0.002, 10000, 1}, {100000, 0.002, -10000, 1}};
  for (const CASE& c : cases) {
    const std::vector<lPOINT> ring = ring_oracle::lobed_outline(c.vertices, 2e6, c.jitter, 7);
    // A coarser grid than the group offset's: the answer is judged a thousand times.
    const ring_oracle::EXACT_OFFSET exact(ring, std::abs(c.d), c.d > 0, 50, 100);
    for (int k = 0; k < c.starts; ++k) {
      const size_t start = ring.size() * static_cast<size_t>(k) / static_cast<size_t>(c.starts);
      const std::string what =
          std::to_string(c.vertices) + " vertices, d " + std::to_string(c.d) + ", start " + std::to_string(start);
      auto* p = shapes::from_points(ring_oracle::rotated(ring, start));
      offset_by_edges(*p, c.d, true, 0);
      ASSERT_GT(p->used, 0) << what;
      EXPECT_EQ(p->get_orientation(), 0) << what;
      const lPOLYGROUP answer(p);
      const ring_oracle::VERDICT v = exact.judge(&answer, 8);
      ASSERT_EQ(v.off_distance, 0) << what << ": off by up to " << v.worst << " at " << v.first;
      ASSERT_EQ(v.wrong, 0) << what << " of " << v.judged << " at " << v.first;
    }
  }
}
