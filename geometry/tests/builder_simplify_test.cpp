#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/poly_builder.h"
#include "geometry/poly_text.h"
#include "geometry/predicates.h"
#include "geometry/simplify.h"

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

lSEG quarter(bool ccw) {
  lSEG a;
  a.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
  a.set_pair({100, 0, 0, 100});  // travel order: from +x to +y
  a.complete_arc();
  return a;
}
}  // namespace

TEST(PolyBuilder, FullCircleAndTheBridgeFromTheCurrentPoint) {
  POLY_BUILDER b;
  b.add_circle(0, 0, 10, -1, false);
  lPOLY p;
  ASSERT_TRUE(b.move_into(p));
  EXPECT_EQ(words(p), (std::vector<int32_t>{NO_POINT, 0, 0, 10, 1, 10,  0, NO_POINT, 0, 0, 10, 1, 0, -10,
                                            NO_POINT, 0, 0, 10, 1, -10, 0, NO_POINT, 0, 0, 10, 1, 0, 10}));
  const lPOINT south{0, -10};
  POLY_BUILDER c(&south);
  c.add_circle(0, 0, 10, -1, false);
  ASSERT_GE(c.words.size(), 7u);
  EXPECT_EQ((std::vector<int32_t>(c.words.begin(), c.words.begin() + 7)),
            (std::vector<int32_t>{NO_POINT, 0, 0, 10, 1, 0, -10}));
  EXPECT_EQ(c.words.size(), 5u * 7u);
}

TEST(PolyBuilder, SegmentsBecomeEntriesSplitAtAxes) {
  POLY_BUILDER b;
  b.add_segment(quarter(true));
  EXPECT_EQ(b.words, (std::vector<int32_t>{NO_POINT, 0, 0, 100, 3, 100, 0, 0, 100}));
  POLY_BUILDER h;
  lSEG half;
  half.flags = SEG_ARC;
  half.set_pair({0, 100, 0, -100});
  half.complete_arc();  // clockwise right half: split at (100, 0)
  h.add_segment(half);
  EXPECT_EQ(h.words, (std::vector<int32_t>{NO_POINT, 0, 0, 100, 1, 0, 100, NO_POINT, 0, 0, 100, 1, 100, 0, 0, -100}));
  h.add_segment(lSEG::line(0, -100, 0, 100));
  lPOLY p;
  h.move_into(p);
  p.remove_redundant_vertices(0);
  EXPECT_EQ(p.count, 3);
  EXPECT_NEAR(p.signed_area(), -M_PI * 10000 / 2, 1);
}

TEST(PolyBuilder, MoveIntoFinishAndMakePolygon) {
  POLY_BUILDER empty;
  lPOLY kept(lRECT{0, 0, 5, 5});
  EXPECT_FALSE(empty.move_into(kept));
  EXPECT_EQ(kept.count, 4);
  POLY_BUILDER b;
  for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}) b.add_point(x, y);
  lPOLY p;
  p.flags = 0x800000 | POLY_SIMPLIFIED | POLY_OPEN | POLY_ORIENT_KNOWN;
  b.move_into(p);
  EXPECT_EQ(p.flags, POLY_OPEN);
  lPOLY f;
  EXPECT_TRUE(b.finish(f));
  EXPECT_EQ(f.count, 4);  // the midpoint goes
  lPOLY* m = b.make_polygon(0x10 | 0x04, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 4);
  delete m;
  POLY_BUILDER line;
  line.add_point(0, 0);
  line.add_point(9, 9);
  EXPECT_EQ(line.make_polygon(0, 0), nullptr);
}

TEST(PolyBuilder, ReverseAndRotate) {
  POLY_BUILDER b;
  b.add_point(0, 0);
  b.add_segment(quarter(true));
  b.reverse();  // as an open path: the quarter back clockwise, then the line back to the start
  EXPECT_EQ(b.words, (std::vector<int32_t>{NO_POINT, 0, 0, 100, 1, 0, 100, 100, 0, 100, 0, 0, 0}));
  POLY_BUILDER r;
  for (int k = 0; k < 4; ++k) r.add_point(k, k * 2);
  EXPECT_TRUE(r.rotate_to_vertex(2, 4));
  EXPECT_EQ(r.words[0], 2);
  EXPECT_FALSE(r.rotate_to_vertex(7, 7));
}

TEST(SegList, ShortRecordsAndBacktracks) {
  const lPOLY open = poly_of({0, 0, 10, 0, 10, 10}, POLY_OPEN);
  EXPECT_EQ(SEG_LIST(open, false).count(), 2u);

  // A closed square of side 100 with a record of length 3 between two sides: the next side takes over.
  SEG_LIST l;
  l.add_tail(lSEG::line(0, 0, 100, 0));
  l.add_tail(lSEG::line(100, 0, 103, 0));
  l.add_tail(lSEG::line(103, 0, 103, 100));
  l.add_tail(lSEG::line(103, 100, 0, 100));
  l.add_tail(lSEG::line(0, 100, 0, 0));
  l.drop_short(5);
  ASSERT_EQ(l.count(), 4u);
  EXPECT_EQ(std::next(l.segs.begin())->start(), (lPOINT{100, 0}));

  SEG_LIST t;
  t.add_tail(lSEG::line(0, 0, 0, 50));
  t.add_tail(lSEG::line(0, 50, 50, 50));
  t.add_tail(lSEG::line(50, 50, 0, 50));
  t.add_tail(lSEG::line(0, 50, 0, 0));
  t.remove_backtracks();
  EXPECT_EQ(t.count(), 0u);  // the spur goes, then the stick that remains folds onto itself
  SEG_LIST u;
  u.add_tail(lSEG::line(0, 0, 50, 0));
  u.add_tail(lSEG::line(50, 0, 0, 0));
  u.add_tail(lSEG::line(0, 0, 0, 30));
  u.remove_backtracks();
  ASSERT_EQ(u.count(), 1u);
  EXPECT_EQ(u.segs.front().end(), (lPOINT{0, 30}));
}

TEST(Simplify, NormaliserCases) {
  struct CASE {
    const char* what;
    std::vector<int32_t> in;
    uint32_t flags, normaliser;
    std::vector<int32_t> out;
  };
  const CASE cases[] = {
      {"collinear midpoint, mode 3", {0, 0, 5, 0, 10, 0, 10, 10, 0, 10}, 0, 3, {0, 0, 10, 0, 10, 10, 0, 10}},
      {"collinear midpoint, mode 0", {0, 0, 5, 0, 10, 0, 10, 10, 0, 10}, 0, 0, {0, 0, 5, 0, 10, 0, 10, 10, 0, 10}},
      {"closing repeat", {0, 0, 10, 0, 10, 10, 0, 0}, 0, 0, {0, 0, 10, 0, 10, 10}},
      {"spike out and back", {0, 0, 20, 0, 20, 20, 25, 20, 20, 20, 0, 20}, 0, 1, {0, 0, 20, 0, 20, 20, 0, 20}},
      // Without spike removal the tip stays; the way back is a straight run through (20, 20).
      {"spike kept in mode 2",
       {0, 0, 20, 0, 20, 20, 25, 20, 20, 20, 0, 20},
       0,
       2,
       {0, 0, 20, 0, 20, 20, 25, 20, 0, 20}},
      {"open ends survive", {0, 0, 5, 0, 10, 0}, POLY_OPEN, 3, {0, 0, 10, 0}},
      {"vertical arc chord straightens", {NO_POINT, 10, 25, 30, 1, 0, 0, 0, 50, -20, 25}, 0, 0, {0, 0, 0, 50, -20, 25}},
      {"arc pieces of one quadrant join",
       {NO_POINT, 0, 0, 100, 1, 0, 100, NO_POINT, 0, 0, 100, 1, 71, 71, 100, 0},
       0,
       3,
       {NO_POINT, 0, 0, 100, 1, 0, 100, 100, 0}},
      {"quarters of one circle stay apart",
       {NO_POINT, 0, 0, 100, 1, 0, 100, NO_POINT, 0, 0, 100, 1, 100, 0, 0, -100},
       0,
       3,
       {NO_POINT, 0, 0, 100, 1, 0, 100, NO_POINT, 0, 0, 100, 1, 100, 0, 0, -100}},
  };
  for (const auto& c : cases) {
    lPOLY p;
    p.set_points(c.in.data(), static_cast<int32_t>(c.in.size()), 0);
    p.flags = c.flags;
    p.recompute_bounds();
    p.simplify(0x04, c.normaliser);
    EXPECT_EQ(words(p), c.out) << c.what;
    EXPECT_EQ(p.count, p.used == 0 ? 0 : [&] { lPOLY q(p); q.recompute_bounds(); return q.count; }()) << c.what;
  }
}

// A vertex beside the line of its neighbours goes when its deviation is 0.4 or less (0.7 or less at
// a spike), as the measure says, near and far from the origin.
TEST(Simplify, NormaliserRemovesByTheDeviation) {
  std::mt19937 rng(5);
  const int32_t offsets[] = {0, 1 << 20, (1 << 23) - 30, 1 << 23, 1 << 27};
  int tried = 0, removed = 0;
  for (int k = 0; k < 20000; ++k) {
    const int32_t o = offsets[k % 5], reach = k % 2 ? 12 : 900;
    std::uniform_int_distribution<int32_t> d(-reach, reach), w(-3, 3);
    const lPOINT Q{o, o};
    const lPOINT P{o - reach - 1, o + w(rng)};
    // The next vertex runs on (or, at a spike, back along P's side).
    const bool spike = k % 3 == 0;
    std::uniform_int_distribution<int32_t> back(1, reach);
    const lPOINT N = spike ? lPOINT{o - back(rng), o + w(rng)} : lPOINT{o + reach + 1 + d(rng) / 4, o + w(rng)};
    const lPOINT X{o, o - 4 * reach};
    bool is_spike = false;
    const double dev = vertex_deviation(P, Q, N, is_spike);
    if (std::isnan(dev) || cross_wide(P.x - Q.x, P.y - Q.y, N.x - Q.x, N.y - Q.y) == 0) continue;
    const bool goes = dev <= (is_spike ? 0.7 : 0.4);
    lPOLY p;
    const std::vector<int32_t> in{P.x, P.y, Q.x, Q.y, N.x, N.y, X.x, X.y};
    p.set_points(in.data(), static_cast<int32_t>(in.size()), 0);
    p.flags = 0;
    p.recompute_bounds();
    p.simplify(0x04, 3);
    bool kept = false;
    for (int32_t i = 0; i < p.used; i += 2) kept |= p.vertex_point(i) == Q;
    ASSERT_EQ(kept, !goes) << P.x << "," << P.y << " " << N.x << "," << N.y << " deviation " << dev;
    ++tried;
    removed += goes;
  }
  EXPECT_GT(removed, tried / 10);
  EXPECT_LT(removed, tried - tried / 10);
}

TEST(Simplify, ProtectedPointsAndTheDoneBit) {
  lPOLY a = poly_of({0, 0, 5, 0, 10, 0, 10, 10, 0, 10});
  protected_points.reset(1);
  protected_points.points[0] = {5, 0};
  EXPECT_FALSE(a.simplify(0x08, 3));
  EXPECT_EQ(a.count, 5);
  EXPECT_FALSE(a.simplify(0, 3));  // the done bit holds
  EXPECT_TRUE(a.resimplify(3));    // emptied set: the midpoint goes
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(protected_points.count, 0);
  // The pinch point of a figure eight is protected by mode 0x02.
  lPOLY eight = poly_of({0, 0, 10, 0, 10, 10, 20, 10, 20, 20, 10, 20, 10, 10, 0, 10});
  rebuild_protected_points(eight);
  ASSERT_EQ(protected_points.count, 1);
  EXPECT_EQ(protected_points.points[0], (lPOINT{10, 10}));
  protected_points.release();
}

TEST(Simplify, CollapseAndRedundantVertices) {
  lPOLY flat = poly_of({0, 0, 10, 0, 20, 0, 10, 0});
  flat.simplify(0x04, 3);
  EXPECT_TRUE(flat.is_degenerate());
  lPOLY r = poly_of({0, 0, 50, 1, 100, 0, 100, 100, 0, 100});
  EXPECT_TRUE(r.remove_redundant_vertices(2));
  EXPECT_EQ(r.count, 4);
  lPOLY arc = poly_of({NO_POINT, 10, 1, 30, 1, 0, 0, 0, 2, -20, 25});
  arc.remove_redundant_vertices(0);  // a 2-unit axis-parallel chord stays an arc
  EXPECT_EQ(arc.points[0], NO_POINT);
  // At the end of an open polyline an axis-parallel arc piece straightens whatever its length.
  lPOLY tail = poly_of({0, 0, NO_POINT, 10, 1, 30, 1, 0, 2, 0, 0}, POLY_OPEN);
  tail.remove_redundant_vertices(0);
  EXPECT_EQ(words(tail), (std::vector<int32_t>{0, 0, 0, 2, 0, 0}));
  lPOLY c(0, 0, 100);
  EXPECT_FALSE(c.remove_redundant_vertices(0));
}

TEST(Simplify, ScaleAndArcCentreRepair) {
  lPOLY c(0, 0, 100);
  c.scale(2.5);
  int32_t head[ARC_HEAD_WORDS];
  ASSERT_TRUE(c.is_circle(head));
  EXPECT_EQ(head[3], 125);
  lPOLY bad = poly_of({NO_POINT, 1, 0, 100, 1, 0, 100, NO_POINT, 0, 0, 100, 1, 100, 0, 0, -100});
  EXPECT_TRUE(bad.fix_arc_centres());
  EXPECT_EQ(bad.points[1], 0);
  EXPECT_EQ(bad.points[2], 0);
}
