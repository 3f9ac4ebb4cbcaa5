#include <gtest/gtest.h>

#include <cmath>

#include "geometry/arc.h"
#include "geometry/poly_builder.h"
#include "geometry/poly_text.h"
#include "geometry/polygon.h"
#include "geometry/transform.h"

namespace {
std::vector<int32_t> words(const lPOLY& p) { return std::vector<int32_t>(p.points, p.points + p.used); }

lPOLY poly_of(std::initializer_list<int32_t> w, uint32_t flags = 0) {
  lPOLY p;
  const std::vector<int32_t> v(w);
  p.set_points(v.data(), static_cast<int32_t>(v.size()), 0);
  p.flags = flags;
  p.recompute_bounds();
  return p;
}
}  // namespace

TEST(Polygon, BoxAndCircleConstructors) {
  lPOLY box(lRECT{0, 0, 10, 5});
  EXPECT_EQ(words(box), (std::vector<int32_t>{0, 0, 10, 0, 10, 5, 0, 5}));
  EXPECT_FALSE(box.flags & POLY_HAS_ARCS);
  EXPECT_EQ(box.box, (lRECT{0, 0, 10, 5}));
  EXPECT_TRUE(lPOLY(lRECT{0, 0, 10, 0}).is_degenerate());

  lPOLY circle(0, 0, 9);
  ASSERT_EQ(circle.count, 4);
  EXPECT_EQ(words(circle), (std::vector<int32_t>{NO_POINT, 0, 0, 5, 1, 5,  0, NO_POINT, 0, 0, 5, 1, 0, -5,
                                                 NO_POINT, 0, 0, 5, 1, -5, 0, NO_POINT, 0, 0, 5, 1, 0, 5}));
  int32_t head[ARC_HEAD_WORDS];
  EXPECT_TRUE(circle.is_circle(head));
  EXPECT_EQ(head[3], 5);
  EXPECT_EQ(circle.box, (lRECT{-5, -5, 5, 5}));
  EXPECT_NEAR(circle.signed_area(), -M_PI * 25, 1e-9);  // clockwise
  EXPECT_EQ(lPOLY(0, 0, 0).used, 0);
}

TEST(Polygon, CopiesDropWorkingMarksAndDrawNewSerials) {
  lPOLY p = poly_of({0, 0, 10, 0, 10, 10});
  p.flags |= 0x800000 | POLY_BORROWED | POLY_HAS_ARCS;
  const lPOLY c(p);
  EXPECT_EQ(c.flags, POLY_HAS_ARCS);
  EXPECT_NE(c.serial, p.serial);
  p.flags &= ~POLY_BORROWED;
  lPOLY d;
  const int64_t own = d.serial;
  d = p;
  EXPECT_EQ(d.serial, own);
  EXPECT_TRUE(d.equals(p));
  // Same words, other start: not equal.
  EXPECT_FALSE(poly_of({10, 0, 10, 10, 0, 0}).equals(poly_of({0, 0, 10, 0, 10, 10})));
}

TEST(Polygon, SerialsOnlyCountUp) {
  const int64_t a = lPOLY().serial;
  const int64_t b = lPOLY().serial;
  EXPECT_GT(b, a);
  EXPECT_EQ(next_polygon_serial(), b + 1);
}

TEST(Polygon, InsertGrowsByAQuarter) {
  lPOLY p = poly_of({0, 0, 10, 0, 10, 10, 0, 10});
  ASSERT_EQ(p.capacity, 8);
  p.insert_vertex(2, 5, -1);
  EXPECT_EQ(p.capacity, 12);
  EXPECT_EQ(p.count, 5);
  EXPECT_EQ(p.vertex_point(2), (lPOINT{5, -1}));
  EXPECT_EQ(p.box.ymin, -1);
}

TEST(Polygon, AreaReverseAndOrientationCache) {
  lPOLY box(lRECT{0, 0, 10, 5});
  EXPECT_EQ(box.signed_area(), 50);
  EXPECT_EQ(box.get_orientation(), 0);
  box.reverse();
  EXPECT_EQ(box.signed_area(), -50);
  EXPECT_TRUE(box.flags & POLY_ORIENT_KNOWN);
  EXPECT_EQ(box.get_orientation(), 1);
  // An unknown cache stays unknown after reversal.
  lPOLY fresh(lRECT{0, 0, 10, 5});
  fresh.reverse();
  EXPECT_FALSE(fresh.flags & POLY_ORIENT_KNOWN);
  EXPECT_EQ(fresh.set_orientation(false), 0);
  EXPECT_EQ(fresh.signed_area(), 50);
}

TEST(Polygon, ReversingArcsKeepsTheShape) {
  lPOLY c(100, 100, 200);
  const double area = c.signed_area();
  const double perim = c.perimeter();
  c.reverse();
  EXPECT_NEAR(c.signed_area(), -area, 1e-6);
  EXPECT_NEAR(c.perimeter(), perim, 1e-6);
  EXPECT_EQ(c.vertex_point(0), (lPOINT{200, 100}));
  // Open polyline with an arc: reversed it runs from the old last vertex to the old first.
  lPOLY open = poly_of({NO_POINT, 0, 0, 10, 1, 0, 10, 10, 0, 20, 0}, POLY_OPEN);
  open.reverse();
  EXPECT_EQ(words(open), (std::vector<int32_t>{20, 0, NO_POINT, 0, 0, 10, 3, 10, 0, 0, 10}));
}

TEST(Polygon, AreaOfArcPiecesAgainstFlattening) {
  // A half disc bulging right, built from a clockwise half circle and its diameter.
  POLY_BUILDER b;
  lSEG arc;
  arc.flags = SEG_ARC | SEG_NORMALIZED;
  arc.cx = 0;
  arc.cy = 0;
  arc.set_pair({0, 1000, 0, -1000});
  arc.r = 1000;
  arc.compute_quadrant_mask();
  b.add_segment(arc);
  lPOLY p;
  b.move_into(p);
  EXPECT_NEAR(p.signed_area(), -M_PI * 1e6 / 2, 1);
  lPOLY flat(p);
  flat.flatten_arcs(CHORD_SETTINGS{1, 0, 0.5});
  EXPECT_FALSE(flat.flags & POLY_HAS_ARCS);
  EXPECT_NEAR(flat.signed_area(), p.signed_area(), 0.001 * std::fabs(p.signed_area()));
}

TEST(Polygon, QuarterTurnsAndShapeTests) {
  lPOLY p = poly_of({10, 0, 20, 0, 20, 4, 10, 4});
  p.rotate_quarter(1);
  EXPECT_EQ(p.vertex_point(0), (lPOINT{0, 10}));
  const auto before = words(p);
  p.rotate_quarter(4);
  p.rotate_quarter(-4);
  EXPECT_EQ(words(p), before);
  EXPECT_TRUE(p.is_axis_rectangle());

  // A 10 x 4 rectangle whose first edge is a short side.
  const lPOLY r = poly_of({0, 0, 0, 4, -10, 4, -10, 0});
  int32_t sides[2];
  double angle = 0;
  ASSERT_TRUE(r.rectangle_sides(sides, &angle));
  EXPECT_EQ(sides[0], 10);
  EXPECT_EQ(sides[1], 4);
  EXPECT_NEAR(angle, 0, 1e-12);  // edge 1 runs along -x, folded to 0
  EXPECT_TRUE(poly_of({0, 10, 10, 0, 0, -10, -10, 0}).is_diamond());
  EXPECT_FALSE(poly_of({0, 10, 10, 0, 0, -10, -11, 0}).is_axis_rectangle());
}

TEST(Polygon, FitCircle) {
  lPOLY::CIRCLE_FIT fit;
  ASSERT_TRUE(lPOLY(100, -100, 400).fit_circle(fit, 1));
  EXPECT_EQ(fit.x, 100);
  EXPECT_EQ(fit.y, -100);
  EXPECT_EQ(fit.diameter, 400);
  EXPECT_FALSE(lPOLY(lRECT{0, 0, 100, 100}).fit_circle(fit, 10));  // corners 21 off the circle
  EXPECT_TRUE(lPOLY(lRECT{0, 0, 100, 100}).fit_circle(fit, 25));
}

TEST(Polygon, FindingSegmentsAndVertices) {
  const lPOLY open = poly_of({0, 0, 10, 0, 10, 10}, POLY_OPEN);
  EXPECT_EQ(open.find_segment_at_point(10, 5), 2);
  EXPECT_EQ(open.find_segment_at_point(5, 5), -1);  // on the closing edge: not part of the outline
  EXPECT_EQ(open.find_vertex(10, 10), 4);
  EXPECT_EQ(open.find_vertex(3, 3), -1);
  EXPECT_NEAR(open.perimeter(), 20, 1e-12);
  const lPOLY mixed = poly_of({0, 0, NO_POINT, 10, 0, 10, 1, 10, 10, 20, 10});
  EXPECT_EQ(mixed.next_index(2), 9);
  EXPECT_EQ(mixed.prev_index(9), 2);
  EXPECT_EQ(mixed.prev_index(0), 9);
  EXPECT_EQ(mixed.prev_index(2), 0);
}

TEST(Polygon, JoinedSegmentsAreOneArc) {
  const lPOLY c(0, 0, 2000);
  int32_t i = 0;
  lSEG s;
  c.next_joined_segment(s, i);
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(s.is_full_circle());
  EXPECT_EQ(s.r, 1000);
}

TEST(Polygon, ApplyTransformRotatesAndMirrors) {
  XFORM_SCOPE scope;
  lPOLY c(1000, 0, 200);  // a circle of radius 100 about (1000, 0)
  set_rotation_transform(90);
  c.apply_transform(true);
  int32_t head[ARC_HEAD_WORDS];
  ASSERT_TRUE(c.is_circle(head));
  EXPECT_EQ(head[1], 0);
  EXPECT_EQ(head[2], 1000);
  EXPECT_EQ(c.box, (lRECT{-100, 900, 100, 1100}));
  lPOLY box(lRECT{0, 0, 10, 5});
  box.get_orientation();
  set_mirror_transform(true);
  box.apply_transform(false);
  EXPECT_FALSE(box.flags & POLY_ORIENT_KNOWN);
  EXPECT_EQ(box.signed_area(), -50);
}

TEST(Polygon, PackedWordsRoundTripAndHostileInputIsRejected) {
  const lPOLY c(7, -7, 100);
  std::vector<uint8_t> bytes;
  c.write_words(bytes);
  ASSERT_EQ(bytes.size(), 4u * c.used);
  EXPECT_EQ(bytes[0], 0xFF);  // the marker, little-endian
  EXPECT_EQ(bytes[3], 0x7F);
  lPOLY back;
  std::string why;
  ASSERT_TRUE(back.read_words(bytes.data(), bytes.size(), c.used, &why)) << why;
  EXPECT_TRUE(back.equals(c));
  EXPECT_EQ(back.count, 4);
  const struct {
    std::vector<int32_t> w;
    int32_t n;
  } bad[] = {
      {{NO_POINT, 0, 0, 5, 1, 5}, 6},     // arc entry cut short
      {{NO_POINT, 0, 0, 5, 9, 5, 0}, 7},  // bad arc flags
      {{0, 0, 2000000000, 0}, 4},         // out of range
      {{0, 0, 5}, 3},                     // vertex cut short
      {{0, 0, 5, 5}, 40},                 // longer than the data
  };
  for (const auto& b : bad) {
    std::vector<uint8_t> raw;
    lPOLY tmp;
    tmp.set_points(b.w.data(), static_cast<int32_t>(b.w.size()), 0);
    tmp.write_words(raw);
    lPOLY target(lRECT{0, 0, 1, 1});
    const auto keep = words(target);
    EXPECT_FALSE(target.read_words(raw.data(), raw.size(), b.n, &why));
    EXPECT_EQ(words(target), keep);
  }
}

TEST(Polygon, PerimeterPositions) {
  lPOLY sq(lRECT{0, 0, 100, 100});
  EXPECT_EQ(sq.perimeter_start(), 4);  // (100, 100): rightmost, then highest
  int32_t index;
  lPOINT p;
  sq.point_at_fraction(p, 0.25, index, 0);
  EXPECT_EQ(p, (lPOINT{0, 100}));
  EXPECT_NEAR(sq.fraction_at_point(0, 50), 0.375, 1e-12);
  EXPECT_NEAR(sq.path_length(50, 0, 0, 100, 50, 1e9), 100, 1e-12);
}
