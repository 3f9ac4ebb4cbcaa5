// Custom apertures: the record format and its checks against hostile blocks, the builder, list
// operations, transforms and scaling, the standard shapes as primitive lists and the placeholder.

#include <gtest/gtest.h>

#include "geometry/poly_builder.h"
#include "geometry/transform.h"
#include "model/custom_apertures.h"
#include "model/poly_ops.h"
#include "model/tests/model_test_support.h"
#include "utility/str_printf.h"

namespace {

class CustomApertureTest : public JobTest {};

// The records in a form two lists can be compared with.
std::vector<std::string> record_texts(const std::vector<uint8_t>& block) {
  std::vector<std::string> out;
  for (const PRIMITIVE& p : primitives_of(block)) {
    std::string s =
        str_printf("%d/%d w=%d h=%d %d,%d %d,%d", p.polarity, p.type, p.width, p.height, p.x1, p.y1, p.x2, p.y2);
    for (const lPOINT& q : p.points) s += str_printf(" %d,%d", q.x, q.y);
    if (p.type == PRIM_ARC_SQUARE || p.type == PRIM_ARC_ROUND)
      s += str_printf(" arc %d,%d %d,%d c=%d,%d r=%d q=%u", p.arc.x1, p.arc.y1, p.arc.x2, p.arc.y2, p.arc.cx, p.arc.cy,
                      p.arc.radius, p.arc.quadrants);
    for (const lPOLYGROUP* g = p.contours; g; g = g->next)
      for (const lPOLY* o = g->polygons; o; o = o->next) s += " " + poly_text(o);
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST_F(CustomApertureTest, EveryRecordTypeRoundTrips) {
  PRIMITIVE arc;
  arc.type = PRIM_ARC_ROUND, arc.width = 300;
  arc.arc = {0, 1000, 1000, 0, 50, 60, 1000, 0};
  PRIMITIVE contours;
  contours.type = PRIM_CONTOURS;
  POLY_BUILDER pb;
  pb.add_circle(0, 0, 5000, 0, false);
  contours.contours = new_polygroup(pb.make_polygon(0, 0), NO_NET);
  contours.contours->add_hole(make_poly({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}));
  PRIMITIVE ring;
  ring.type = PRIM_RING, ring.width = 800, ring.height = 500, ring.x1 = -3, ring.y1 = 4;
  const std::vector<PRIMITIVE> prims = {circle(100, 1, -5, 7),
                                        rect(30, 40, 1, 2, 0),
                                        line(PRIM_LINE_SQUARE, 10, 0, 0, 100, 50),
                                        line(PRIM_LINE_ROUND, 11, -1, -2, 3, 4, 0),
                                        ring,
                                        polygon({{0, 0}, {10, 0}, {10, 10}}),
                                        polygon({{0, 0}, {-10, 0}, {-10, -10}, {0, -10}}, 1, PRIM_POLYGON2),
                                        arc,
                                        contours};
  const std::vector<uint8_t> block = block_of(prims);
  ASSERT_TRUE(custom_block_valid(block));
  EXPECT_EQ(list_record_count(block), prims.size());
  const uint32_t contour_bytes =
      8 + 2 * 44 + 4 * (contours.contours->polygons->used + contours.contours->polygons->next->used);
  EXPECT_EQ(list_records_size(block), 16u + 20 + 24 + 24 + 20 + (4 + 24) + (4 + 32) + 40 + contour_bytes);
  EXPECT_EQ(record_texts(block), record_texts(block_of(primitives_of(block))));
  const std::vector<PRIMITIVE> back = primitives_of(block);
  ASSERT_EQ(back.size(), prims.size());
  EXPECT_EQ(back[1].polarity, 0);
  EXPECT_EQ(back[7].arc, arc.arc);
  EXPECT_TRUE(back[8].contours->equals(*contours.contours));
  EXPECT_EQ(list_polarity(block), 0);
  EXPECT_EQ(primitive_list_text(block), "primitives=9, paint+scratch");
}

TEST_F(CustomApertureTest, ListPolarityAndNames) {
  EXPECT_EQ(primitive_list_text(block_of({circle(100, 0)})), "primitives=1, scratch only");
  EXPECT_EQ(list_polarity(block_of({circle(100, 0)})), -1);
  EXPECT_EQ(primitive_list_text(block_of({circle(100, 1), circle(50, 1)})), "primitives=2, paint only");
  EXPECT_TRUE(PRIM_LIST_BUILDER("x", 2).finish().empty());
  for (const char* bad : {"", "<Round>", "a*b", "what?"}) EXPECT_FALSE(is_valid_aperture_name(bad)) << bad;
  for (const char* good : {"Pad1", "BOXR", "x"}) EXPECT_TRUE(is_valid_aperture_name(good)) << good;
  EXPECT_EQ(custom_block_name(block_of({circle(1, 1)}, "a name longer than thirty characters")),
            "a name longer than thirty cha");
}

TEST_F(CustomApertureTest, HostileBlocksAreRefused) {
  const std::vector<uint8_t> good = block_of({circle(100, 1), polygon({{0, 0}, {10, 0}, {10, 10}})});
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  const std::vector<std::vector<uint8_t>> bad = {
      with(44, {0xFF, 0xFF, 0, 0}),                           // records size beyond the block
      with(48, {3, 0, 0, 0}),                                 // more records than the bytes hold
      with(57, {99}),                                         // unknown record type
      with(72 + 2, {0xFF, 0x7F}),                             // a polygon that claims 32767 points
      with(72 + 2, {0x00, 0x80}),                             // a negative point count
      std::vector<uint8_t>(good.begin(), good.begin() + 40),  // shorter than a header
  };
  for (size_t k = 0; k < bad.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(custom_block_valid(bad[k]));
    APERTURE_SHAPE s(SHAPE_ROUND, 1234);
    EXPECT_FALSE(set_custom_primitives(s, bad[k]));
    EXPECT_EQ(s.type, SHAPE_ROUND);
    EXPECT_EQ(s.first_size, 1234);
    primitives_of(bad[k]);  // reading stops at the bad record
  }
}

TEST_F(CustomApertureTest, StandardShapesAsPrimitiveLists) {
  struct CASE {
    APERTURE_SHAPE shape;
    const char* name;
    std::vector<uint8_t> types;
  };
  APERTURE_SHAPE round(SHAPE_ROUND, 50000);
  round.second_size = 20000;
  APERTURE_SHAPE rect_shape(SHAPE_RECT, 30000);
  rect_shape.second_size = 20000;
  APERTURE_SHAPE obround(SHAPE_OBROUND, 40000);
  obround.second_size = 10000;
  APERTURE_SHAPE rounded(SHAPE_ROUNDED_RECT, 40000);
  rounded.second_size = 20000;
  rounded.first_word = 5000;
  const CASE cases[] = {
      {round, "<Round>", {PRIM_CIRCLE, PRIM_CIRCLE}},
      {APERTURE_SHAPE(SHAPE_SQUARE, 20000), "<Rectangle>", {PRIM_LINE_SQUARE}},
      {rect_shape, "<Rectangle>", {PRIM_LINE_SQUARE}},
      {obround, "<Obround>", {PRIM_LINE_ROUND}},
      {APERTURE_SHAPE(SHAPE_DIAMOND, 30000), "<Diamond>", {PRIM_POLYGON}},
      {APERTURE_SHAPE(SHAPE_OCTAGON, 30000), "<Octagon>", {PRIM_POLYGON}},
      {rounded, "<RdRect>", {PRIM_POLYGON, PRIM_CIRCLE, PRIM_CIRCLE, PRIM_CIRCLE, PRIM_CIRCLE}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const EXTENT extent = c.shape.extent(false);
    APERTURE_SHAPE s = c.shape;
    ASSERT_TRUE(convert_to_custom_aperture(s));
    EXPECT_EQ(s.type, SHAPE_CUSTOM);
    EXPECT_EQ(custom_block_name(s.data), c.name);
    std::vector<uint8_t> types;
    for (const PRIMITIVE& p : primitives_of(s.data)) types.push_back(p.type);
    EXPECT_EQ(types, c.types);
    // The sizes of the list equal the extent of the shape it draws.
    EXPECT_EQ(s.first_size, extent.w);
    EXPECT_EQ(s.second_size, extent.h);
  }
  APERTURE_SHAPE s = round;
  ASSERT_TRUE(convert_to_custom_aperture(s));
  const std::vector<PRIMITIVE> prims = primitives_of(s.data);
  EXPECT_EQ(prims[0].width, 50000);
  EXPECT_EQ(prims[1].width, 20000);
  EXPECT_EQ(prims[1].polarity, 0);
  // A rounded rectangle whose corner exceeds half its smaller side has no list.
  rounded.first_word = 15000;
  EXPECT_TRUE(aperture_primitive_list(rounded).empty());
}

TEST_F(CustomApertureTest, PlaceholderForAnUndefinedMacro) {
  APERTURE_SHAPE s(SHAPE_ROUND, 1);
  make_placeholder_custom(s, "LOST", 20000);
  ASSERT_EQ(s.type, SHAPE_CUSTOM);
  EXPECT_EQ(custom_block_name(s.data), "LOST");
  EXPECT_EQ(list_record_count(s.data), 5u);
  EXPECT_EQ(list_records_size(s.data), 116u);
  EXPECT_EQ(list_polarity(s.data), 0);
  const std::vector<PRIMITIVE> p = primitives_of(s.data);
  EXPECT_EQ(p[0].width, 20000);
  EXPECT_EQ(p[1].width, 1380);
  EXPECT_EQ(p[2].x1, -5000);
  EXPECT_EQ(s.first_size, 20000);
}

TEST_F(CustomApertureTest, ScalingAndTurning) {
  APERTURE_SHAPE s;
  ASSERT_TRUE(set_custom_primitives(
      s, block_of({rect(20000, 10000, 5000, 0), circle(2000, 0, 5000, 0), polygon({{0, 0}, {1000, 0}, {0, 1000}}),
                   line(PRIM_LINE_ROUND, 500, 0, 0, 1, 0)})));
  const std::vector<uint8_t> before = s.data;
  EXPECT_TRUE(scale_custom_primitives(s, 1.0));
  EXPECT_TRUE(scale_custom_primitives(s, 0));
  EXPECT_EQ(s.data, before);
  // Doubled; the 1-unit line ends coincide after halving and the line becomes a paint circle.
  ASSERT_TRUE(scale_custom_primitives(s, 2));
  EXPECT_EQ(s.first_size, 2 * 30000);
  ASSERT_TRUE(scale_custom_primitives(s, 0.25));
  const std::vector<PRIMITIVE> p = primitives_of(s.data);
  EXPECT_EQ(p[0].width, 10000);
  EXPECT_EQ(p[0].x1, 2500);
  EXPECT_EQ(p[3].type, PRIM_CIRCLE);
  // A quarter turn swaps the rectangle's sizes and turns its centre; a mirror keeps orientation.
  APERTURE_SHAPE t;
  ASSERT_TRUE(
      set_custom_primitives(t, block_of({rect(20000, 10000, 5000, 0), polygon({{0, 0}, {1000, 0}, {0, 1000}})})));
  {
    XFORM_SCOPE scope;
    set_rotation_transform(90);
    ASSERT_TRUE(rotate_custom_primitives(t));
  }
  std::vector<PRIMITIVE> q = primitives_of(t.data);
  EXPECT_EQ(q[0].width, 10000);
  EXPECT_EQ(q[0].height, 20000);
  EXPECT_EQ(lPOINT(q[0].x1, q[0].y1), lPOINT(0, 5000));
  {
    XFORM_SCOPE scope(xform::mirror_x);
    ASSERT_TRUE(rotate_custom_primitives(t));
  }
  q = primitives_of(t.data);
  ASSERT_EQ(q[1].points.size(), 3u);
  lPOLY* turned = make_poly(q[1].points);
  lPOLY* original = make_poly({{0, 0}, {1000, 0}, {0, 1000}});
  EXPECT_EQ(turned->get_orientation(), original->get_orientation());
  delete turned;
  delete original;
}

TEST_F(CustomApertureTest, MergeRoundLines) {
  const PRIMITIVE l = line(PRIM_LINE_SQUARE, 100, 0, 0, 1000, 0);
  const PRIMITIVE a = circle(100, 1, 0, 0), b = circle(100, 1, 1000, 0);
  for (const auto& order : std::vector<std::vector<PRIMITIVE>>{{l, a, b}, {a, l, b}, {b, a, l}}) {
    std::vector<uint8_t> block = block_of(order);
    merge_round_lines(block);
    EXPECT_EQ(record_texts(block), record_texts(block_of({line(PRIM_LINE_ROUND, 100, 0, 0, 1000, 0)})));
  }
  std::vector<uint8_t> other = block_of({l, a, circle(120, 1, 1000, 0)});
  const std::vector<uint8_t> kept = other;
  merge_round_lines(other);
  EXPECT_EQ(other, kept);
}

TEST_F(CustomApertureTest, SingleRectangle) {
  int32_t w = 0, h = 0;
  double angle = 1;
  EXPECT_TRUE(single_rectangle(block_of({rect(300, 200)}), w, h, angle));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(300, 200));
  EXPECT_EQ(angle, 0);
  EXPECT_TRUE(single_rectangle(block_of({line(PRIM_LINE_SQUARE, 100, -300, -300, 300, 300)}), w, h, angle));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(849, 100));
  EXPECT_NEAR(angle, M_PI / 4, 1e-12);
  EXPECT_FALSE(single_rectangle(block_of({rect(300, 200, 10, 0)}), w, h, angle));
  EXPECT_FALSE(single_rectangle(block_of({rect(300, 200), circle(10, 1)}), w, h, angle));
  EXPECT_FALSE(single_rectangle(block_of({circle(10, 1)}), w, h, angle));
}

TEST_F(CustomApertureTest, ShapesCompareByTheirPrimitives) {
  APERTURE_SHAPE a, b, c;
  ASSERT_TRUE(set_custom_primitives(a, block_of({circle(100, 1), rect(10, 20, 0, 0, 0)})));
  ASSERT_TRUE(set_custom_primitives(b, block_of({circle(100, 1), rect(10, 20, 0, 0, 0)}, "another name")));
  ASSERT_TRUE(set_custom_primitives(c, block_of({circle(100, 1), rect(10, 21, 0, 0, 0)})));
  EXPECT_TRUE(shapes_equal(a, b, 0.01));
  EXPECT_FALSE(shapes_equal(a, c, 0.01));
  set_min_primitive_width(c, 50);
  EXPECT_EQ(primitives_of(c.data)[1].width, 50);
  EXPECT_EQ(primitives_of(c.data)[1].height, 50);
}
