#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "geometry/affine.h"
#include "geometry/poly_rotate.h"
#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"
#include "geometry/predicates.h"
#include "geometry/transform.h"

namespace {
// The quarter-turn record as a 2x2 integer matrix and an offset: the oracle for composition.
struct MAT {
  int a, b, d, e, dx, dy;
};
MAT matrix_of(const QuarterTurnXform& t) {
  lPOINT x, y, o;
  t.apply(o, 0, 0);
  t.apply(x, 1, 0);
  t.apply(y, 0, 1);
  return {x.x - o.x, y.x - o.x, x.y - o.y, y.y - o.y, o.x, o.y};
}
}  // namespace

TEST(Xform2D, RotationsTranslationsAndComposition) {
  Xform2D r;
  const struct {
    double deg;
    lPOINT want;
  } cases[] = {{90, {0, 1000}},   {-90, {0, -1000}}, {450, {0, 1000}},
               {180, {-1000, 0}}, {45, {707, 707}},  {-270, {0, 1000}}};
  for (const auto& c : cases) {
    Xform2D::rotation(r, c.deg);
    int32_t x = 1000, y = 0;
    r.apply(x, y);
    EXPECT_EQ((lPOINT{x, y}), c.want) << c.deg;
    r.apply_inverse(x, y);
    EXPECT_EQ((lPOINT{x, y}), (lPOINT{1000, 0})) << c.deg;
  }
  Xform2D::rotation(r, 90);
  EXPECT_EQ(r.a, 0);  // exact, not cos(pi/2)
  Xform2D rot, tr, both;
  Xform2D::rotation(rot, 30);
  Xform2D::translation(tr, 100, -50);
  rot.then(both, tr);
  EXPECT_EQ(both.scale, 1);
  int32_t x = 1000, y = 0;
  both.apply(x, y);
  EXPECT_EQ((lPOINT{x, y}), (lPOINT{966, 450}));
}

// Every pair of quarter-turn records with mirrors and offsets: applying the composition equals
// applying one after the other; the offset rewrites leave the effect unchanged.
TEST(QuarterTurnXform, CompositionOfAllClassesWithMirrors) {
  const lPOINT probes[] = {{0, 0}, {1, 0}, {0, 1}, {37, -5}};
  for (uint32_t fa = 0; fa < 4; ++fa)
    for (uint32_t ka = 0; ka < 4; ++ka)
      for (uint32_t fb = 0; fb < 4; ++fb)
        for (uint32_t kb = 0; kb < 4; ++kb) {
          QuarterTurnXform A, B, C;
          A.flags = fa;
          A.rotation = ka;
          A.dx = 3;
          A.dy = -7;
          B.flags = fb;
          B.rotation = kb;
          B.dx = -11;
          B.dy = 2;
          A.then(C, B);
          for (const lPOINT& p : probes) {
            lPOINT a, ab, c;
            A.apply(a, p.x, p.y);
            B.apply(ab, a.x, a.y);
            C.apply(c, p.x, p.y);
            EXPECT_EQ(c, ab) << fa << ka << fb << kb;
          }
          QuarterTurnXform R = B;
          R.offset_first();
          R.offset_last();
          const MAT m1 = matrix_of(B), m2 = matrix_of(R);
          EXPECT_TRUE(m1.a == m2.a && m1.b == m2.b && m1.d == m2.d && m1.e == m2.e && m1.dx == m2.dx && m1.dy == m2.dy)
              << fb << kb;
        }
}

TEST(QuarterTurnXform, ParseAndScale) {
  QuarterTurnXform t;
  t.parse("1, 0, 90, 100, -50");
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(t.rotation, 1u);
  EXPECT_EQ((lPOINT{t.dx, t.dy}), (lPOINT{100, -50}));
  t.parse("0, 1, 45, 7, 8");
  EXPECT_EQ(t.rotation, 0u);
  t.parse("1, 0, 180");
  EXPECT_EQ((lPOINT{t.dx, t.dy}), (lPOINT{0, 0}));
  t.parse("1 0 90 100 -50");  // blanks alone do not separate
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(t.rotation, 0u);
  EXPECT_EQ(t.dx, 0);
  t.parse("");
  EXPECT_EQ(t.flags, 0u);
  QuarterTurnXform s;
  s.unit = 10;
  s.set_scale(2, 3);
  lPOINT p;
  s.apply_scaled(p, 1, 1);
  EXPECT_EQ(p, (lPOINT{20, 30}));
}

TEST(Affine, StrokesCornersAndDivision) {
  EXPECT_EQ(obround_stroke(100, 60), (STROKE{60, -20, 0, 20, 0}));
  EXPECT_EQ(obround_stroke(60, 101), (STROKE{60, 0, -20, 0, 21}));
  EXPECT_EQ(rectangle_stroke(100, 60), (STROKE{60, -50, 0, 50, 0}));
  lPOINT c[4];
  segment_rectangle_corners(c, {0, 0, 100, 0}, 20);
  EXPECT_EQ(c[0], (lPOINT{0, 10}));
  EXPECT_EQ(c[1], (lPOINT{100, 10}));
  EXPECT_EQ(c[2], (lPOINT{100, -10}));
  EXPECT_EQ(c[3], (lPOINT{0, -10}));
  EXPECT_EQ(round_div64(7, 2), 4);
  EXPECT_EQ(round_div64(-7, 2), -4);
  EXPECT_EQ(round_div64(5, 10), 1);
  lPOINT b;
  angle_bisector(b, {10, 0}, {0, 20});
  EXPECT_EQ(b, (lPOINT{10, 10}));
  angle_bisector(b, {10, 0}, {-5, 0});
  EXPECT_EQ(b, (lPOINT{0, 10}));
  lPOINT two[2];
  LINE_EQ::from_points({0, 0, 10, 10}).clip_to_box(two, {0, 0, 10, 20});
  EXPECT_EQ(two[0], (lPOINT{10, 10}));
  EXPECT_EQ(two[1], (lPOINT{0, 0}));
  LINE_EQ::from_points({0, 20, 20, 0}).clip_to_box(two, {0, 0, 10, 10});  // through a corner only
  EXPECT_EQ(two[0].x, NO_POINT);
  EXPECT_TRUE(LINE_EQ::from_points({0, 0, 10, 0}).same_side({1, 5}, {2, 0}));
  EXPECT_FALSE(LINE_EQ::from_points({0, 0, 10, 0}).same_side({1, 5}, {2, -1}));
  QUAD_CORNERS q{{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {}};
  q.mapped_bbox([](lPOINT& p) { p.rotate_ccw90(); });
  EXPECT_EQ(q.box, (lRECT{-5, 0, 0, 10}));
}

TEST(Affine, ArcRecordsAreRefittedOrSplit) {
  lPOLY p;
  // A half circle across the +x axis (from (0, -100) round to (0, 100)) whose centre is off, so that
  // the end radii differ: refitted and split in two at the axis point.
  const std::vector<int32_t> w{NO_POINT, 0, 1, 100, 3, 0, -100, 0, 100};
  p.set_points(w.data(), static_cast<int32_t>(w.size()), 0);
  p.recompute_bounds();
  CheckArcRecords(p);
  ASSERT_EQ(p.count, 3);
  for (int32_t i : {0, 7}) {
    ASSERT_EQ(p.points[i], NO_POINT);
    EXPECT_EQ(p.points[i + 4], 3);
    POINT_PAIR e;
    p.edge_ends(e, i);
    const lPOINT c{p.points[i + 1], p.points[i + 2]};
    EXPECT_TRUE(vectors_in_adjacent_quadrants(e.x1 - c.x, e.y1 - c.y, e.x2 - c.x, e.y2 - c.y));
    EXPECT_LE(std::abs((e.p1() - c).length() - (e.p2() - c).length()), 1);
  }
  EXPECT_EQ(p.vertex_point(7).y, p.points[2]);  // the split point lies on the centre's x axis
}

TEST(Affine, ProbeFileAccessNeverCreatesAFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("geom_probe_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "settings.bin").string();
  EXPECT_EQ(probe_file_access(missing), 4);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(probe_file_access((dir / "no_such_dir" / "x").string()), 0);
  {
    std::FILE* f = std::fopen(missing.c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
  }
  EXPECT_EQ(probe_file_access(missing), 7);
  EXPECT_EQ(std::filesystem::file_size(missing), 1u);  // opened for update, nothing written
  std::filesystem::remove_all(dir);
}

TEST(PolyRotate, SquareAndDiamond) {
  lPOLY sq(lRECT{-50, -50, 50, 50});
  const lPOLY before(sq);
  sq.rotate_by_angle(M_PI / 2);
  EXPECT_EQ(sq.count, 4);
  EXPECT_EQ(sq.box, before.box);
  EXPECT_NEAR(sq.signed_area(), before.signed_area(), 1e-9);
  sq.rotate_by_angle(M_PI / 4);
  ASSERT_EQ(sq.count, 4);
  for (int32_t i = 0; i < sq.used; i += 2) {
    const lPOINT v = sq.vertex_point(i);
    EXPECT_TRUE((v.x == 0 && std::abs(v.y) == 71) || (v.y == 0 && std::abs(v.x) == 71)) << v.x << "," << v.y;
  }
  EXPECT_TRUE(is_identity_transform());
}

TEST(PolyRotate, ArcPiecesAreSplitAtTheNewAxes) {
  // A half disc about the origin, its arc in two quarter pieces split at (100, 0).
  POLYGROUP_LIST l;
  std::string error;
  ASSERT_TRUE(read_polygon_text("outline\n A 0 0 100 cw 0 100\n A 0 0 100 cw 100 0\n P 0 -100\n", l, error));
  lPOLY& p = *l.first->polygons;
  const double area = p.signed_area();
  p.rotate_by_angle(M_PI / 4);
  int arcs = 0;
  for (int32_t i = 0;;) {
    if (p.points[i] == NO_POINT) {
      ++arcs;
      POINT_PAIR e;
      p.edge_ends(e, i);
      EXPECT_TRUE(vectors_in_adjacent_quadrants(e.x1, e.y1, e.x2, e.y2));
    }
    i = p.next_index(i);
    if (i == 0) break;
  }
  EXPECT_EQ(arcs, 3);  // 45..-135 degrees: split at the +x and -y axes
  EXPECT_NEAR(p.signed_area(), area, 0.002 * std::fabs(area));
}

// A circle, however small, turns about its centre and stays the same circle: its turned end points,
// rounded to whole units, would lie off it.
TEST(PolyRotate, ACircleTurnsAboutItsCentreAndKeepsItsRadius) {
  for (const int32_t r : {1, 2, 3, 4, 5, 6, 9}) {
    for (const double degrees : {10.0, 30.0, 45.0, 77.0, 200.0}) {
      for (const bool ccw : {false, true}) {
        SCOPED_TRACE(testing::Message() << "r " << r << ", " << degrees << " degrees, ccw " << ccw);
        lPOLY circle(7, -3, 2 * r);
        if (ccw) circle.reverse();
        const int orientation = circle.get_orientation();
        circle.rotate_by_angle(degrees * M_PI / 180);
        const double t = degrees * M_PI / 180;
        lPOLY expected(static_cast<int32_t>(std::lround(7 * std::cos(t) + 3 * std::sin(t))),
                       static_cast<int32_t>(std::lround(7 * std::sin(t) - 3 * std::cos(t))), 2 * r);
        if (ccw) expected.reverse();
        EXPECT_EQ(circle.get_orientation(), orientation);
        POLYGROUP_LIST got, want;
        got.push_front(make_polygroup(new lPOLY(circle)));
        want.push_front(make_polygroup(new lPOLY(expected)));
        EXPECT_EQ(write_polygon_text(got), write_polygon_text(want));
      }
    }
  }
  EXPECT_TRUE(is_identity_transform());
}

TEST(PolyRotate, GroupsAndElements) {
  POLYGROUP_LIST l;
  std::string error;
  ASSERT_TRUE(read_polygon_text("outline\n P 0 0\n P 10 0\n P 10 10\n P 0 10\n", l, error));
  const std::string before = write_polygon_text(l);
  l.first->rotate_by_angle(0);
  EXPECT_EQ(write_polygon_text(l), before);
  int32_t i = 0;
  int traces = 0;
  SEGMENT_ELEMENT e;
  do {
    EXPECT_FALSE(next_segment_as_element(e, *l.first->polygons, i));
    EXPECT_EQ(e.type, ELEMENT_TRACE);
    ++traces;
  } while (i != 0);
  EXPECT_EQ(traces, 4);
  lPOLY c(0, 0, 200);
  c.reverse();  // counter-clockwise circle
  i = 0;
  EXPECT_TRUE(next_segment_as_element(e, c, i));
  EXPECT_EQ(e.type, ELEMENT_ARC);
  EXPECT_EQ(e.quadrants, 31u | 32u);
  EXPECT_EQ(i, 0);

  ELEMENT_PEN pen;
  EXPECT_EQ(pen.set_from_element(5, 0), (lPOINT{0, 0}));  // a polygon has no pen
  pen.add_point(3, 4);
  EXPECT_EQ(pen.box, (lRECT{3, 4, 3, 4}));
  element_pen_source.tool_size = [](int32_t) -> uint32_t { return 11; };
  EXPECT_EQ(pen.set_from_element(ELEMENT_ROUT, 1), (lPOINT{6, 6}));
  EXPECT_EQ(pen.shape, 15u);
  element_pen_source = {};
}
