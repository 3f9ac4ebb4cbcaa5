#include "model/routing_path.h"
#include "utility/le_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/transform.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/tests/model_test_support.h"

namespace {
class RoutingPath : public JobTest {
 protected:
  static std::unique_ptr<pkPOLY_D> square(int32_t side, uint32_t tool, int32_t tool_size, bool clockwise = false) {
    nc_tool_table.set_size(static_cast<int>(tool), tool_size);
    lPOLY* line = make_poly({{0, 0}, {side, 0}, {side, side}, {0, side}});
    line->set_orientation(clockwise);
    return std::make_unique<pkPOLY_D>(line, tool);
  }
  static double area(const lPOLY* p) { return std::fabs(p->signed_area()); }
};

TEST_F(RoutingPath, CompensatedOutlinesMatchTheExactOffsetArea) {
  const double side = 100000, half = 10000;
  struct CASE {
    bool clockwise;
    int side;
    double want;
  };
  // Right of a counter-clockwise line is outside: the square grows with round corners. The same side
  // on a clockwise line, and the left side of a counter-clockwise one, shrink it.
  const CASE cases[] = {
      {false, COMPENSATION_RIGHT, side * side + 4 * side * half + M_PI * half * half},
      {false, COMPENSATION_LEFT, (side - 2 * half) * (side - 2 * half)},
      {true, COMPENSATION_RIGHT, (side - 2 * half) * (side - 2 * half)},
      {true, COMPENSATION_LEFT, side * side + 4 * side * half + M_PI * half * half},
  };
  for (const CASE& c : cases) {
    auto path = square(100000, 3, 20000, c.clockwise);
    EXPECT_TRUE(path->set_compensation(c.side));
    const lPOLY* o = path->outline();
    ASSERT_NE(o, path->line);
    EXPECT_NEAR(area(o), c.want, c.want * 0.001) << c.clockwise << " " << c.side;
    EXPECT_EQ(path->compensation(), c.side);
  }

  // A circle of radius 50000 grows to 60000 or shrinks to 40000.
  nc_tool_table.set_size(4, 20000);
  for (const int s : {COMPENSATION_LEFT, COMPENSATION_RIGHT}) {
    auto* line = new lPOLY(0, 0, 100000);
    const bool clockwise = line->get_orientation() == 1;
    pkPOLY_D path(line, 4);
    path.set_compensation(s);
    const bool grows = (s == COMPENSATION_RIGHT) != clockwise;
    const double r = grows ? 60000 : 40000;
    EXPECT_NEAR(area(path.outline()), M_PI * r * r, M_PI * r * r * 0.001);
  }
}

TEST_F(RoutingPath, CompensationRulesAndTexts) {
  // A tool of size 1 halves to 0: compensated, the outline is still the centre line.
  auto path = square(10000, 5, 1);
  EXPECT_TRUE(path->set_compensation(COMPENSATION_RIGHT));
  EXPECT_EQ(path->outline(), path->line);
  EXPECT_FALSE(path->set_compensation(COMPENSATION_RIGHT));
  EXPECT_STREQ(path->compensation_name(), "Right");
  EXPECT_STREQ(path->direction_text(), "CCW");

  pkPOLY_D open(make_poly({{500, 0}, {0, 0}, {0, 700}}, true), 5);
  EXPECT_STREQ(open.direction_text(), "Open");
  // An open path has no lead: it is cut from its first vertex to its last, or from its other end.
  EXPECT_EQ(path_cut_start(open), (lPOINT{500, 0}));
  EXPECT_EQ(path_cut_end(open), (lPOINT{0, 700}));
  EXPECT_TRUE(open.set_start_point(0, 700));
  EXPECT_EQ(path_cut_start(open), (lPOINT{0, 700}));
  EXPECT_STREQ(open.direction_text(), "Open");
  EXPECT_FALSE(open.set_lead(LEAD_STRAIGHT, 1, {0, 0}, {100, 100}));
}

TEST_F(RoutingPath, CompensationDoesNotDependOnTheStartVertex) {
  // Cut inside with a tool of 2076, this quadrilateral leaves about 1,865,155 square units; started
  // at its first vertex the outline once came back as a self-crossing pentagon of 1,322,910.
  const std::vector<lPOINT> ring = {{-3816, 3478}, {-73, -7321}, {3150, -6793}, {-376, -742}};
  nc_tool_table.set_size(12, 2076);
  for (size_t start = 0; start < ring.size(); ++start) {
    std::vector<lPOINT> pts;
    for (size_t k = 0; k < ring.size(); ++k) pts.push_back(ring[(start + k) % ring.size()]);
    lPOLY* line = make_poly(pts);
    const bool clockwise = line->get_orientation() == 1;
    pkPOLY_D path(line, 12);
    path.set_compensation(clockwise ? COMPENSATION_RIGHT : COMPENSATION_LEFT);
    const lPOLY* o = path.outline();
    ASSERT_NE(o, path.line) << start;
    EXPECT_NEAR(area(o), 1865155, 1865155 * 0.003) << start;
    EXPECT_EQ(o->signed_area() < 0, clockwise) << start;
  }
}

TEST_F(RoutingPath, LengthCountsLeadsAndOverlap) {
  auto path = square(10000, 6, 2000);
  path->set_compensation(COMPENSATION_RIGHT);
  const double perimeter = 4 * 10000 + 2 * M_PI * 1000;
  EXPECT_NEAR(path->length(), perimeter, 1);
  // The lead-in comes from outside, below the middle of the bottom edge.
  ASSERT_TRUE(path->set_lead(LEAD_STRAIGHT, 30, {5000, -1000}, {5000, -4000}));
  EXPECT_EQ(path->entry, (lPOINT{5000, -1000}));
  const double overlap = std::fmod(2000 * 30.0, perimeter);
  EXPECT_NEAR(path->length(), perimeter + path->lead_in.length() + path->lead_out.length() + overlap, 1);
  EXPECT_NEAR(path->lead_in.length(), 3000, 1);
  EXPECT_EQ(path_cut_start(*path), (lPOINT{5000, -4000}));
  // The box takes in the lead and, with the tool, half the tool more.
  EXPECT_EQ(path->bbox(false).ymin, -4000);
  EXPECT_EQ(path->bbox(true).ymin, -5000);
}

TEST_F(RoutingPath, ArcLeadIsTangentAtTheEntry) {
  auto path = square(100000, 7, 2000);
  ASSERT_TRUE(path->set_lead(LEAD_ARC, 0, {50000, 0}, {47000, -3000}));
  const lSEG& in = path->lead_in;
  ASSERT_TRUE(in.is_arc());
  // The centre lies on the outline's normal at the entry (the vertical through it).
  EXPECT_EQ(in.cx, 50000);
  EXPECT_EQ(path_cut_start(*path), (lPOINT{47000, -3000}));
  EXPECT_EQ(path->entry, (lPOINT{50000, 0}));
}

TEST_F(RoutingPath, EditsKeepTheCutOnItsSide) {
  auto path = square(10000, 8, 2000);
  path->set_compensation(COMPENSATION_RIGHT);
  {
    XFORM_SCOPE mirror;
    set_mirror_transform(true);
    path->mirror_in_place();
  }
  EXPECT_EQ(path->compensation(), COMPENSATION_LEFT);

  // The mirror turned the line clockwise; reversing it changes the direction text, and setting it
  // again changes nothing.
  EXPECT_STREQ(path->direction_text(), "CW");
  EXPECT_TRUE(path->set_orientation(false));
  EXPECT_STREQ(path->direction_text(), "CCW");
  EXPECT_FALSE(path->set_orientation(false));

  // The start point moves to the nearest outline point, snapped to a vertex within 2000 units.
  auto plain = square(10000, 9, 1000);
  EXPECT_TRUE(plain->set_start_point(10000, 1500));
  EXPECT_EQ(plain->entry, (lPOINT{10000, 0}));
  EXPECT_TRUE(plain->set_start_point(10000, 5000));
  EXPECT_EQ(plain->entry, (lPOINT{10000, 5000}));
  EXPECT_FALSE(plain->set_start_point(10000, 5000));
}

TEST_F(RoutingPath, LeadRecordRoundTrip) {
  for (const int32_t kind : {LEAD_STRAIGHT, LEAD_ARC}) {
    auto path = square(100000, 10, 4000);
    path->set_compensation(COMPENSATION_RIGHT);
    ASSERT_TRUE(path->set_lead(kind, 2.5, {30000, -2000}, {27000, -8000}));
    uint8_t record[PATH_LEAD_RECORD_BYTES];
    write_path_leads(*path, record);

    pkPOLY_D loaded(copy_poly_chain(path->line), 10, 0, path->flags);
    read_path_leads(loaded, record);
    EXPECT_TRUE(loaded.equals(*path)) << kind;
    EXPECT_EQ(loaded.entry, path->entry);
    EXPECT_EQ(path_cut_start(loaded), path_cut_start(*path));
    EXPECT_EQ(path_cut_end(loaded), path_cut_end(*path));
  }
  // The zero record of older files leaves the plain lead at the first vertex.
  auto path = square(10000, 11, 1000);
  const uint8_t zeros[PATH_LEAD_RECORD_BYTES] = {};
  read_path_leads(*path, zeros);
  EXPECT_EQ(path->lead.kind, LEAD_STRAIGHT);
  EXPECT_EQ(path->entry, (lPOINT{0, 0}));

  // A hostile record: an arc lead whose ends, taken from its centre, leave the 32-bit range, is
  // read as no lead (the path as the zero record leaves it), not computed with overflow.
  auto arc = square(100000, 10, 4000);
  ASSERT_TRUE(arc->set_lead(LEAD_ARC, 2.5, {30000, -2000}, {27000, -8000}));
  uint8_t record[PATH_LEAD_RECORD_BYTES];
  write_path_leads(*arc, record);
  for (const size_t word : {0, 16}) le::put_i32(record + word, -1673527296);  // x1 and cx of the lead-in
  ASSERT_EQ(le::get_u32(record + 32) & SEG_ARC, uint32_t{SEG_ARC});
  auto hostile = square(10000, 11, 1000);
  read_path_leads(*hostile, record);
  auto plain = square(10000, 11, 1000);
  read_path_leads(*plain, zeros);
  EXPECT_TRUE(hostile->equals(*plain));
  EXPECT_EQ(hostile->entry, plain->entry);
}
}  // namespace
