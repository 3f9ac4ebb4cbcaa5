// Arc fitting checked on outlines made of chords of known circles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/arc_fit.h"
#include "geometry/offset.h"
#include "geometry/poly_text.h"
#include "geometry/tests/outline_oracle.h"
#include "geometry/tests/shapes.h"

namespace {

using outline_oracle::PI;

// Vertices of a regular n-gon about (cx, cy), counter-clockwise from angle a0.
std::vector<lPOINT> ngon(int n, double r, double cx = 0, double cy = 0, double a0 = 0) {
  std::vector<lPOINT> v;
  for (int k = 0; k < n; ++k)
    v.emplace_back(cx + r * std::cos(a0 + 2 * PI * k / n), cy + r * std::sin(a0 + 2 * PI * k / n));
  return v;
}

struct ENTRY {
  bool arc;
  int32_t cx, cy, r;
  lPOINT v;
};

std::vector<ENTRY> entries(const lPOLY& p) {
  std::vector<ENTRY> out;
  for (int32_t i = 0;;) {
    const bool a = p.is_arc_entry(i);
    out.push_back({a, a ? p.points[i + 1] : 0, a ? p.points[i + 2] : 0, a ? p.points[i + 3] : 0, p.vertex_point(i)});
    i = p.next_index(i);
    if (i == 0) return out;
  }
}

// Polygon text mirrored about the y axis: the outline runs the other way round, so that what lay
// before an arc in its travel lies after it.
std::string mirrored(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string word;
  while (in >> word) {
    if (word == "P") {
      int64_t x, y;
      in >> x >> y;
      out << "P " << -x << " " << y << "\n";
    } else if (word == "A") {
      int64_t cx, cy, r, x, y;
      std::string sense;
      in >> cx >> cy >> r >> sense >> x >> y;
      out << "A " << -cx << " " << cy << " " << r << (sense == "cw" ? " ccw " : " cw ") << -x << " " << y << "\n";
    } else {
      out << word << "\n";
    }
  }
  return out.str();
}

// How far the vertices of the outline as given lie from the fitted one (every part of it), and how
// far the two lie from each other sampled along their edges against the other's exact edges; and
// whether every fitted outline still runs the way the given one ran (outer outlines
// counter-clockwise, holes clockwise).
struct FIT_MISS {
  double vertex = 0, worst = 0;
  bool turned = false;
};
FIT_MISS fit_miss(const lPOLYGROUP& given, uint32_t t, int32_t min_edges) {
  using namespace outline_oracle;
  lPOLYGROUP fitted(given);
  POLYGROUP_LIST parts;
  fit_arcs_to_group(fitted, t, parts, min_edges);
  parts.push_front(new lPOLYGROUP(fitted));
  const std::vector<EDGE> in = edges_of(given);
  std::vector<EDGE> out;
  FIT_MISS m;
  for (const lPOLYGROUP* g = parts.first; g; g = g->next) {
    const std::vector<EDGE> e = edges_of(*g);
    out.insert(out.end(), e.begin(), e.end());
    for (const lPOLY* p = g->polygons; p; p = p->next) m.turned |= (p->signed_area() > 0) != (p == g->polygons);
  }
  using EDGES = const std::vector<EDGE>*;
  for (const auto& [from, to] : {std::pair<EDGES, EDGES>{&in, &out}, std::pair<EDGES, EDGES>{&out, &in}})
    for (const EDGE& e : *from)
      for (const auto& [x, y] : sample(e, 8)) m.worst = std::max(m.worst, distance_to(*to, x, y));
  for (const EDGE& e : in) m.vertex = std::max(m.vertex, distance_to(out, e.x1, e.y1));
  return m;
}

}  // namespace

TEST(ArcFit, RegularPolygonBecomesOneCircle) {
  for (const double a0 : {0.0, 0.02}) {
    lPOLY* p = shapes::from_points(ngon(64, 10000, 500, -300, a0));
    const int32_t before = p->count;
    const int32_t removed = p->fit_arcs(20);
    EXPECT_EQ(removed, before - p->count);
    const std::vector<ENTRY> e = entries(*p);
    EXPECT_LE(e.size(), 5u) << "start angle " << a0;
    for (const ENTRY& x : e) {
      ASSERT_TRUE(x.arc);
      EXPECT_LE(std::hypot(x.cx - 500.0, x.cy + 300.0), 20.0);
      EXPECT_NEAR(x.r, 10000, 20);
    }
    // The fitted circle passes within the tolerance of every input vertex.
    for (const lPOINT& v : ngon(64, 10000, 500, -300, a0))
      EXPECT_NEAR(std::hypot(v.x - e[0].cx, v.y - e[0].cy), e[0].r, 20.0);
    delete p;
  }
}

TEST(ArcFit, MixedOutlineKeepsItsStraightRuns) {
  // A 20000 x 10000 rectangle whose top right corner is rounded (radius 2000) by eight chords.
  std::vector<lPOINT> v{{0, 0}, {20000, 0}};
  for (int k = 0; k <= 8; ++k)
    v.emplace_back(18000 + 2000 * std::cos(PI / 16 * k), 8000 + 2000 * std::sin(PI / 16 * k));
  v.push_back({0, 10000});
  lPOLY* p = shapes::from_points(v);
  EXPECT_EQ(p->fit_arcs(20), 12 - 5);
  const std::vector<ENTRY> e = entries(*p);
  ASSERT_EQ(e.size(), 5u);
  int arcs = 0;
  for (const ENTRY& x : e) {
    if (!x.arc) continue;
    ++arcs;
    EXPECT_EQ(x.v, (lPOINT{20000, 8000}));
    EXPECT_LE(std::hypot(x.cx - 18000.0, x.cy - 8000.0), 20.0);
    EXPECT_NEAR(x.r, 2000, 20);
  }
  EXPECT_EQ(arcs, 1);
  for (const lPOINT c : {lPOINT{0, 0}, lPOINT{20000, 0}, lPOINT{18000, 10000}, lPOINT{0, 10000}}) {
    bool found = false;
    for (const ENTRY& x : e) found = found || x.v == c;
    EXPECT_TRUE(found) << c.x << "," << c.y;
  }
  delete p;
}

TEST(ArcFit, LeavesAloneWhatItCannotImprove) {
  // Smaller box side at most 2 t.
  lPOLY* narrow = shapes::from_points(ngon(32, 20));
  EXPECT_EQ(narrow->fit_arcs(20), 0);
  EXPECT_EQ(narrow->count, 32);
  delete narrow;
  // Already the same arcs: nothing to report.
  lPOLY* circle = shapes::circle(0, 0, 10000);
  EXPECT_EQ(circle->fit_arcs(20), 0);
  EXPECT_EQ(circle->count, 4);
  delete circle;
  // A polygon with no run on a circle.
  lPOLY* l = shapes::from_points({{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 6000}, {0, 6000}});
  EXPECT_EQ(l->fit_arcs(20), 0);
  EXPECT_EQ(l->count, 6);
  delete l;
}

// The fewest edges an arc replaces: a bend of two edges (its three vertices on a circle, as any
// three are) becomes an arc only when two are allowed; the eight chords of a rounded corner become
// one either way.
TEST(ArcFit, FewestEdgesOfAnArc) {
  std::vector<lPOINT> rounded{{0, 0}, {20000, 0}};
  for (int k = 0; k <= 8; ++k)
    rounded.emplace_back(18000 + 2000 * std::cos(PI / 16 * k), 8000 + 2000 * std::sin(PI / 16 * k));
  rounded.push_back({0, 10000});
  const struct {
    std::vector<lPOINT> ring;
    int32_t min_edges, removed;
  } cases[] = {
      {{{0, 0}, {4000, 0}, {2064, 2064}, {0, 4000}}, 2, 1},
      {{{0, 0}, {4000, 0}, {2064, 2064}, {0, 4000}}, 3, 0},
      {rounded, 3, 12 - 5},
  };
  for (const auto& c : cases) {
    lPOLY* p = shapes::from_points(c.ring);
    EXPECT_EQ(fit_arcs_to_outline(*p, 30, c.min_edges), c.removed) << c.ring.size() << " vertices, min " << c.min_edges;
    delete p;
  }
}

TEST(ArcFit, ShortEdgesMergeOnlyWhereAsked) {
  // Two consecutive straight edges of 15 and 500: merged when either may be short, not when both
  // must be.
  const auto make = [] {
    return shapes::from_points({{0, 0}, {1000, 0}, {1000, 500}, {1015, 500}, {1015, 1000}, {0, 1000}});
  };
  lPOLY* both = make();
  EXPECT_EQ(merge_short_edges(*both, 20, true, 20), 0);
  EXPECT_EQ(both->count, 6);
  lPOLY* either = make();
  EXPECT_GE(merge_short_edges(*either, 20, false, 20), 1);
  EXPECT_LT(either->count, 6);
  // A straight edge running on along an arc's circle is absorbed into the arc.
  lPOLY* along = shapes::from_words({0, 0, NO_POINT, 0, 0, 10000, 3, 10000, 0, 7071, 7071, 7000, 7141});
  EXPECT_EQ(merge_short_edges(*along, 20, true, 20), 1);
  const std::vector<ENTRY> e = entries(*along);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[1].arc);
  EXPECT_EQ(e[2].v, (lPOINT{7000, 7141}));
  delete along;
  // Three edges are left alone.
  lPOLY* tri = shapes::from_points({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_EQ(merge_short_edges(*tri, 20, false, 20), 0);
  delete both;
  delete either;
  delete tri;
}

namespace {
// Two 64-gons of radius 10000 about (0, 0) and (20000, 0) touching at one vertex, as one ring.
std::vector<lPOINT> two_touching_64_gons() {
  std::vector<lPOINT> v = ngon(64, 10000, 0, 0, 0);
  std::vector<lPOINT> right = ngon(64, 10000, 20000, 0, PI);
  std::vector<lPOINT> ring{v[0]};
  for (int k = 1; k < 64; ++k) ring.push_back(right[k]);
  ring.push_back(right[0]);
  for (int k = 1; k < 64; ++k) ring.push_back(v[k]);
  return ring;
}
}  // namespace

TEST(ArcFit, GroupFitKeepsEveryPart) {
  // Two 64-gons touching at one vertex: a repair may split the outline into two groups; the fit
  // must hand back both, so the area stays that of both discs.
  lPOLYGROUP g(shapes::from_points(two_touching_64_gons()));
  const double before = std::fabs(g.area());
  POLYGROUP_LIST others;
  const int32_t removed = g.fit_arcs(20, others);
  EXPECT_GT(removed, 0);
  double after = std::fabs(g.area());
  for (const lPOLYGROUP* o = others.first; o; o = o->next) after += std::fabs(o->area());
  EXPECT_NEAR(after, before, before * 0.01);
  // Both circles are there as arcs about their centres.
  bool left_arc = false, right_arc = false;
  auto scan = [&](const lPOLYGROUP& q) {
    for (const lPOLY* p = q.polygons; p; p = p->next)
      for (const ENTRY& e : entries(*p)) {
        left_arc = left_arc || (e.arc && std::hypot(e.cx, e.cy) <= 20);
        right_arc = right_arc || (e.arc && std::hypot(e.cx - 20000.0, e.cy) <= 20);
      }
  };
  scan(g);
  for (const lPOLYGROUP* o = others.first; o; o = o->next) scan(*o);
  EXPECT_TRUE(left_arc);
  EXPECT_TRUE(right_arc);
}

TEST(ArcFit, GroupFitLooksForRemovedVerticesOnlyWhereTheRepairRemovedSome) {
  // A simple 64-gon: the repair before the fit leaves it as it is, and no vertex is away.
  POLYGROUP_LIST others;
  const uint64_t before = arc_fit_away_searches();
  lPOLYGROUP simple(shapes::from_points(ngon(64, 10000, 0, 0, 0)));
  EXPECT_GT(simple.fit_arcs(20, others), 0);
  EXPECT_EQ(arc_fit_away_searches(), before);
  // Two 64-gons touching at a vertex: the repair changes the ring, and the fit looks for the
  // vertices no longer on it.
  lPOLYGROUP split(shapes::from_points(two_touching_64_gons()));
  EXPECT_GT(split.fit_arcs(20, others), 0);
  EXPECT_GT(arc_fit_away_searches(), before);
}

TEST(ArcFit, SeededChordRunsStayWithinTheTolerance) {
  // Star-shaped outlines whose edges are partly drawn as runs of chords of arcs bulging in or out:
  // the fitted outline stays within the tolerance of the input both ways, and runs become arcs.
  using namespace outline_oracle;
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> count(6, 14), chords(6, 24);
  std::uniform_real_distribution<double> radius(20000, 40000), unit(0, 1), bulge(0.03, 0.1);
  const uint32_t t = 20;
  int arcs = 0;
  double worst = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = count(rng);
    std::vector<lPOINT> corners, pts;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * PI * k / n, r = radius(rng);
      corners.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    for (int k = 0; k < n; ++k) {
      const lPOINT p = corners[k], q = corners[(k + 1) % n];
      pts.push_back(p);
      if (unit(rng) < 0.5) continue;
      // Chords of the arc through p and q with the given sagitta, on either side.
      const double dx = q.x - p.x, dy = q.y - p.y, c = std::hypot(dx, dy),
                   sag = bulge(rng) * c * (unit(rng) < 0.5 ? 1 : -1);
      const double rho = (c * c / 4 + sag * sag) / (2 * std::fabs(sag));
      const double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0, nx = dy / c, ny = -dx / c;  // right normal
      const double off = rho - std::fabs(sag), side = sag > 0 ? -1 : 1;
      const double cx = mx + side * nx * off, cy = my + side * ny * off;
      const double a0 = std::atan2(p.y - cy, p.x - cx), a1 = std::atan2(q.y - cy, q.x - cx);
      double sweep = a1 - a0;
      while (sweep > PI) sweep -= 2 * PI;
      while (sweep < -PI) sweep += 2 * PI;
      const int m = chords(rng);
      for (int j = 1; j < m; ++j)
        pts.emplace_back(cx + rho * std::cos(a0 + sweep * j / m), cy + rho * std::sin(a0 + sweep * j / m));
    }
    lPOLYGROUP input(shapes::from_points(pts));
    lPOLYGROUP fitted(input);
    const int32_t before = fitted.polygons->count;
    EXPECT_GE(fitted.polygons->fit_arcs(t), 0);
    EXPECT_LE(fitted.polygons->count, before);
    const std::vector<EDGE> in = edges_of(input), out = edges_of(fitted);
    for (const EDGE& e : out) {
      arcs += e.arc;
      for (const auto& [x, y] : sample(e, 8)) worst = std::max(worst, distance_to(in, x, y));
    }
    for (const EDGE& e : in) worst = std::max(worst, distance_to(out, e.x1, e.y1));
    ASSERT_LE(worst, t + 1.0) << "round " << round;
  }
  EXPECT_GT(arcs, 300);
}

TEST(ArcFit, AnEdgeSpanningMostOfTheArcMustHugTheCircle) {
  // Open runs A B C D on a circle of radius 20000 (t = 100, so r >= 20 t): edges of 2 degrees
  // around a middle edge of `mid` degrees that covers more than half the arc. Such an edge may
  // bulge from the circle by at most 0.25 % of the radius (50), however large t is.
  const auto run = [](double mid) {
    const double a = 80 * PI / 180, s = PI / 90, m = mid * PI / 180;
    std::vector<lPOINT> v;
    for (const double ang : {a, a + s, a + s + m, a + 2 * s + m})
      v.emplace_back(20000 * std::cos(ang), 20000 * std::sin(ang));
    lPOLY* p = shapes::from_points(v);
    p->flags |= POLY_OPEN;
    return p;
  };
  lPOLY* hugging = run(5);  // the middle edge bulges by 19
  EXPECT_GT(fit_arcs_to_runs(*hugging, 100, false), 0);
  EXPECT_TRUE(hugging->is_arc_entry(0));
  lPOLY* bulging = run(9.9);  // by 75: within t but beyond the share rule
  EXPECT_EQ(fit_arcs_to_runs(*bulging, 100, false), 0);
  EXPECT_EQ(bulging->count, 4);
  delete hugging;
  delete bulging;
}

// Outlines of real layers' differences whose fitting went farther than the tolerance from them, and
// outlines made like them, each fitted as the offset fits (arcs of three edges or more) and as the
// polygon commands fit (two or more), and mirrored, so that every tip lies once before and once
// after its arc: the outlines lie within the tolerance of each other both ways and run the same way.
TEST(ArcFit, FittedOutlinesStayWithinTheToleranceOfTheOutlineAsGiven) {
  // A cusp 6 to 170 units wide between an edge and an arc of radius 2500: the merging started the
  // arc at the foot of the edge's start, and its tip, 700 units off, went.
  const std::string cusp_head =
      "outline\nP -18640 261833\nP -18640 8033\nP 41360 -53167\nP 28592 -32022\nP 23499 -29908\n"
      "P 19606 -26008\nP 17499 -20911\nA 15160 -14524 2500 ccw 17505 -15392\n"
      "A 15160 -14524 2500 ccw 17660 -14524\nP 15160 -12024\nP 13592 -12022\nP 8499 -9908\n"
      "P 4606 -6008\nP 2499 -911\nP 2500 -176\n";
  const std::string cusp_tail = "P -1768 -1768\nA -11140 11140 2500 cw -12908 9372\nP -13640 11140\nP -13640 261586\n";
  const std::string cusp = cusp_head + "A 0 0 2500 cw 2494 -176\nA 0 0 2500 cw 0 -2500\n" + cusp_tail;
  // The same with the arc drawn as chords, which the search turns into an arc of its own.
  std::string chords = cusp_head;
  for (int k = 0; k <= 14; ++k) {
    const double a = (-4.04 - (90 - 4.04) * k / 14) * outline_oracle::PI / 180;
    chords += "P " + std::to_string(std::lround(2500 * std::cos(a))) + " " +
              std::to_string(std::lround(2500 * std::sin(a))) + "\n";
  }
  chords += cusp_tail;
  const struct {
    const char* what;
    std::string text;
    uint32_t t;
  } cases[] = {
      {"a cusp beside an arc, t 200", cusp, 200},
      {"a cusp beside an arc, t 250", cusp, 250},
      {"a cusp beside chords of a circle", chords, 250},
      // A pad's clearance run over by a tip that turns back past where the fitted arc ends: the
      // arc's circle passed within the tolerance of the tip's vertices, its end 278 units away.
      {"a tip past the end of an arc",
       "outline\nP 446666 852708\nP 452000 852006\nP 457790 849608\nP 462761 845793\nP 466576 840821\n"
       "P 468974 835032\nP 469792 828819\nP 468974 822606\nP 466576 816817\nP 462761 811845\n"
       "P 457831 808061\nP 457834 808056\nP 458071 808193\nP 458092 808156\nP 460419 809056\n"
       "P 463157 808494\nP 464705 807001\nP 464801 807075\nP 468814 801845\nP 473785 798030\n"
       "P 479575 795632\nP 485787 794814\nP 492000 795632\nP 497790 798030\nP 502761 801845\n"
       "P 506576 806817\nP 508974 812606\nP 509792 818819\nP 508974 825032\nP 506576 830821\n"
       "P 502761 835793\nP 499194 838530\nP 497546 840787\nP 497380 843577\nP 497631 844363\n"
       "P 498974 847606\nP 499792 853819\nP 498974 860032\nP 496576 865821\nP 492761 870793\n"
       "P 491598 871685\nP 489155 871083\nP 482420 871083\nP 475880 872695\nP 469915 875825\n"
       "P 468898 876726\nP 463785 874608\nP 458814 870793\nP 454999 865821\nP 452601 860032\n"
       "P 452199 856983\nP 451069 854427\nP 448735 852888\nP 446667 852715\n",
       250},
      // A notch 145 deep in a flat edge: the first merging took the notch away, and the arc then
      // fitted over the flat edge passed 193 above it, 338 from the notch's vertex.
      {"a notch under an arc",
       "outline\nP 937629 1161636\nP 940527 1165835\nP 942915 1172132\nP 943727 1178819\nP 942915 1185505\n"
       "P 940527 1191803\nP 936701 1197346\nP 931659 1201813\nP 925695 1204943\nP 919155 1206555\n"
       "P 915239 1206555\nP 915094 1206410\nP 914985 1206555\nP 912420 1206555\nP 905880 1204943\n"
       "P 899916 1201813\nP 894874 1197347\nP 891048 1191803\nP 888659 1185505\nP 887847 1178819\n"
       "P 888659 1172133\nP 891048 1165834\nP 893945 1161637\nP 915787 1150000\n",
       250},
      // A sliver between an edge and an arc, 170 wide: its edges merged into the arc's chord, and
      // the outline ran round the lens on the chord's other side.
      {"a sliver between an edge and an arc",
       "outline\nP 794038 691326\nP 793376 689819\nA 805788 683819 13780 cw 793381 689816\nP 794156 691208\n", 250},
      // Two quarter arcs about centres a unit apart (as a boolean leaves them): the merging joined
      // them about their mean centre and centred the half circle again on its ends, 250 units off
      // the vertex between them, whatever the tolerance.
      {"two quarter arcs about centres a unit apart",
       "outline\nA 0 0 31496 ccw -31496 0\nA 1 -1 31497 ccw 0 -31496\nP 31496 1\nP 31496 60000\nP 20000 70000\n"
       "P 10000 71000\nP 0 71500\nP -10000 71000\nP -20000 70000\nP -31496 60000\n",
       40},
      // Three arcs of one circle about centres a unit apart, their radii a few units off: the
      // clean-up before the fit joined them again about a centre three units off, and the fit,
      // holding only to the joined arc, passed 7.7 units from the vertex between the first two at a
      // tolerance of 5.
      {"three arcs about centres a unit apart",
       "outline\nA 1 0 58009 ccw 3285 -57916\nA 0 -1 58008 ccw 36617 -44993\nA 1 0 58005 ccw 53125 -23294\n"
       "A 1 0 58005 ccw 58006 0\nP 57576 7070\nP 55471 16969\nP 51678 26352\nP 46311 34933\nP 39535 42450\n"
       "P 31555 48676\nP 22614 53419\nP 12986 56536\nP 2958 57933\nP -40847 -114\n",
       5},
  };
  for (const auto& c : cases)
    for (const bool mirror : {false, true})
      for (const int32_t min_edges : {OFFSET_ARC_MIN_EDGES, 2}) {
        const std::string what =
            std::string(c.what) + (mirror ? ", mirrored" : "") + ", arcs of " + std::to_string(min_edges) + " edges";
        POLYGROUP_LIST text;
        std::string error;
        ASSERT_TRUE(read_polygon_text(mirror ? mirrored(c.text) : c.text, text, error)) << what << ": " << error;
        text.first->set_orientation(true);
        // The fit measures an edge at its ends and its middle: between them a chord may stand a
        // little farther off.
        const FIT_MISS m = fit_miss(*text.first, c.t, min_edges);
        EXPECT_LE(m.vertex, c.t + 1.0) << what;
        EXPECT_LE(m.worst, c.t + 5.0) << what;
        EXPECT_FALSE(m.turned) << what;
      }
}

// Growing an arc over short edges takes them without a fit. Over a spike of four short edges
// beside its end (two out from the circle, two back) the arc took the spike, its tip 480 units off.
TEST(ArcFit, AnArcGrownOverShortEdgesLeavesNoVertexBehind) {
  using namespace outline_oracle;
  for (const double step : {120.0, 200.0, 240.0}) {
    std::vector<lPOINT> v;
    auto at = [&](double degrees, double radius) {
      v.emplace_back(radius * std::cos(degrees * PI / 180), radius * std::sin(degrees * PI / 180));
    };
    for (int k = 0; k <= 12; ++k) at(5.0 * k, 20000);
    for (const auto& [degrees, out] : {std::pair{60.0, 1}, {60.0, 2}, {60.6, 2}, {60.6, 1}, {60.6, 0}})
      at(degrees, 20000 + out * step);
    at(75, 10000);
    lPOLY* p = shapes::from_points(v);
    p->flags |= POLY_OPEN;
    const lPOLYGROUP given(new lPOLY(*p));
    EXPECT_GT(fit_arcs_to_runs(*p, 250, false), 0) << step;
    const lPOLYGROUP fitted(p);
    const std::vector<EDGE> out = edges_of(fitted);
    double worst = 0;
    for (const EDGE& e : edges_of(given))
      for (const auto& [x, y] : sample(e, 8)) worst = std::max(worst, distance_to(out, x, y));
    EXPECT_LE(worst, 251) << step;
  }
}

// Arcs fitted next to arcs: runs of two to four arcs along one circle whose pieces name centres a
// unit apart and radii that miss their ends by a unit or two (as booleans and transforms
// leave them), some drawn as chords, closed by a short edge and two long ones; fitted at tolerances from 5 to
// 250 as the offset and the polygon commands fit. Every vertex given lies within the tolerance of
// the fitted outline (its distance rounded, from a centre rounded to whole units), and the fitted
// outline runs the way the given one ran. ARC_FIT_SWEEP_CASES
// runs more by hand.
TEST(ArcFit, ArcsNextToArcsStayWithinTheToleranceOfEveryVertex) {
  const char* cases_env = std::getenv("ARC_FIT_SWEEP_CASES");
  const int cases = cases_env ? std::atoi(cases_env) : 3000;
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> unit(0, 1);
  const uint32_t tolerances[] = {5, 10, 40, 100, 250};
  for (int round = 0; round < cases; ++round) {
    const double R = 2000 + 98000 * unit(rng), a0 = 2 * PI * unit(rng);
    const int arcs = 2 + static_cast<int>(rng() % 3);
    std::vector<double> sweep(arcs);
    double total = 0;
    for (double& s : sweep) total += s = 0.2 + unit(rng);
    const double scale = (0.85 + 0.15 * unit(rng)) * PI / total;  // a turn of 153 to 180 degrees
    std::string text = "outline\n";
    double a = a0;
    auto at = [&](double cx, double cy, double r, double angle) {
      return lPOINT(cx + r * std::cos(angle), cy + r * std::sin(angle));
    };
    lPOINT last;
    for (int k = 0; k < arcs; ++k) {
      const int jx = static_cast<int>(rng() % 3) - 1, jy = static_cast<int>(rng() % 3) - 1;
      const double r = R + static_cast<int>(rng() % 5) - 2;
      const lPOINT p = at(jx, jy, r, a);
      if (unit(rng) < 0.3) {
        const int chords = 3 + static_cast<int>(rng() % 6);
        for (int j = 0; j < chords; ++j) {
          const lPOINT q = at(jx, jy, r, a + sweep[k] * scale * j / chords);
          text += "P " + std::to_string(q.x) + " " + std::to_string(q.y) + "\n";
        }
      } else {
        const int32_t stated = static_cast<int32_t>(std::lround(r)) + static_cast<int>(rng() % 5) - 2;
        text += "A " + std::to_string(jx) + " " + std::to_string(jy) + " " + std::to_string(stated) + " ccw " +
                std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
      }
      a += sweep[k] * scale;
    }
    last = at(0, 0, R, a);
    text += "P " + std::to_string(last.x) + " " + std::to_string(last.y) + "\n";
    // A short edge on past the run, which the merging takes: only then is the outline rebuilt with
    // what the merging joined.
    const lPOINT past = at(0, 0, R, a + (1 + 4 * unit(rng)) / R);
    if (!(past == last)) text += "P " + std::to_string(past.x) + " " + std::to_string(past.y) + "\n";
    // The closing corner, out beyond the chord from the run's end back to its start.
    const double mid = a0 + (a - a0) / 2 + PI;
    const lPOINT corner = at(0, 0, R * (0.2 + unit(rng)), mid);
    text += "P " + std::to_string(corner.x) + " " + std::to_string(corner.y) + "\n";
    const uint32_t t = tolerances[rng() % 5];
    POLYGROUP_LIST given;
    std::string error;
    ASSERT_TRUE(read_polygon_text(text, given, error)) << error << "\n" << text;
    // Measured from the outline the search gets: the clean-up before it joins arcs of one circle
    // by rules of its own.
    given.make_well_formed(true, false, false);
    if (given.count() != 1) continue;
    for (const int32_t min_edges : {OFFSET_ARC_MIN_EDGES, 2}) {
      const FIT_MISS m = fit_miss(*given.first, t, min_edges);
      EXPECT_LE(m.vertex, t + 2.0) << "round " << round << ", t " << t << ", arcs of " << min_edges << " edges\n"
                                   << text;
      EXPECT_FALSE(m.turned) << "round " << round << "\n" << text;
      if (m.vertex > t + 2.0 || m.turned) return;
    }
  }
}
