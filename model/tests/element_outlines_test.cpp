// Outlines of stored elements, the touch test, reference sets and polygons placed into new layers.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/intersection_tests.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"

namespace {

double chain_area(const lPOLYGROUP* chain) {
  double a = 0;
  for (const lPOLYGROUP* g = chain; g; g = g->next) a += std::fabs(g->area());
  return a;
}

DBP first_record(int layer, uint8_t type) {
  for (EL_BUCKET* b = element_dbs[0].layers[layer].first ? element_dbs[0].layers[layer].first->first : nullptr; b;
       b = b->next)
    if (b->type == type) return {b, b->first};
  return {};
}

uint32_t aperture(int32_t dcode, const APERTURE_SHAPE& s) {
  set_dcode_shape(dcode, s);
  return dcode_index(dcode);
}

}  // namespace

class ElementOutlines : public JobTest {};

TEST_F(ElementOutlines, EachTypeCoversItsSweptArea) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 400));
  const uint32_t rect = aperture(11, shape(SHAPE_RECT, 400, 200));
  const uint32_t zero = aperture(12, shape(SHAPE_ROUND, 0));
  add_pad(0, 1, 1, round, 1000, 2000);
  add_trace(0, 2, 1, round, 0, 0, 3000, 4000);
  add_trace(0, 3, 1, rect, 0, 0, 3000, -1000);
  find_or_create_bucket({0, 4, 1}, EL_ARC, round);
  add_arc_record(ARC_WORDS{0, 5000, 5000, 0, 100, 100, 5000, 0});
  add_trace(0, 5, 1, zero, 0, 0, 1000, 0);
  struct CASE {
    int layer;
    uint8_t type;
    double area;
  } cases[] = {
      {1, EL_PAD, M_PI * 200 * 200},
      {2, EL_TRACE, 5000.0 * 400 + M_PI * 400 * 400 / 4},
      {3, EL_TRACE, 400.0 * 200 + 3000.0 * 200 + 1000.0 * 400},
      {4, EL_ARC, M_PI / 2 * 5000 * 400 + M_PI * 400 * 400 / 4},
  };
  OUTLINE_SCOPE no_prepared_flash;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.layer);
    const DBP dbp = first_record(c.layer, c.type);
    ASSERT_NE(dbp.record, nullptr);
    POLYGROUP_PTR outline(dbp_outline(dbp));
    ASSERT_NE(outline, nullptr);
    EXPECT_NEAR(chain_area(outline.get()), c.area, c.area * 1e-3);
    for (const lPOLYGROUP* g = outline.get(); g; g = g->next) EXPECT_FALSE(is_self_intersecting(*g, false));
  }
  // A flash is placed at its position; a zero-size aperture has no outline but still touches by its
  // centre line.
  POLYGROUP_PTR pad(dbp_outline(first_record(1, EL_PAD)));
  lRECT box;
  bbox_of_polygroups(box, pad.get());
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{800, 1800, 1200, 2200}));
  const DBP zero_trace = first_record(5, EL_TRACE);
  EXPECT_EQ(dbp_outline(zero_trace), nullptr);
  POLYGROUP_PTR across(box_group(400, -100, 600, 100));
  POLYGROUP_PTR beside(box_group(400, 100, 600, 300));
  EXPECT_TRUE(dbp_touches(zero_trace, *across));
  EXPECT_FALSE(dbp_touches(zero_trace, *beside));
  // A wide trace touches what its outline reaches.
  POLYGROUP_PTR near_trace(box_group(1000, 1200, 1400, 1300));
  EXPECT_TRUE(dbp_touches(first_record(2, EL_TRACE), *near_trace));
}

TEST_F(ElementOutlines, PreparedBucketsAndHandlesShareTheFlashOutline) {
  const uint32_t square = aperture(10, shape(SHAPE_SQUARE, 100));
  const uint32_t zero = aperture(11, shape(SHAPE_SQUARE, 0));
  add_pad(0, 1, 1, square, 500, 500);
  const DBP pad = first_record(1, EL_PAD);
  {
    OUTLINE_SCOPE scope;
    EXPECT_TRUE(bucket_outline_prepare(pad.bucket));
    EXPECT_NE(flash_outline_result.first, nullptr);
    POLYGROUP_PTR prepared(dbp_outline(pad));
    EL_HANDLE h;
    h.load(pad, true);
    POLYGROUP_PTR from_handle;
    outline_of_handle(from_handle, h);
    ASSERT_TRUE(prepared && from_handle);
    EXPECT_TRUE(prepared->equals(*from_handle));
    EXPECT_FALSE(bucket_outline_prepare_for(pad.bucket, aperture_at(zero).shape));
  }
  EXPECT_EQ(flash_outline_result.first, nullptr);
}

TEST_F(ElementOutlines, DegeneratePolygonsAreStillReturned) {
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* flat = new_polygroup(make_poly({{0, 0}, {100, 0}, {200, 0}}), NO_NET);
  add_polygon_record(flat);
  const DBP dbp = first_record(1, EL_POLYGON);
  ASSERT_NE(dbp.record, nullptr);
  POLYGROUP_PTR outline(dbp_outline(dbp));  // no crash; whatever is left is well formed
  for (const lPOLYGROUP* g = outline.get(); g; g = g->next) EXPECT_FALSE(is_self_intersecting(*g, false));
}

TEST_F(ElementOutlines, ReferenceSetsFindTheirMembersByBisection) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 100));
  for (int k = 0; k < 50; ++k) add_pad(0, 1, 1, round, k * 300, 0);
  EL_BUCKET* b = element_dbs[0].layers[1].first->first;
  DBP_SET set;
  int k = 0;
  std::vector<DBP> outside;
  for (EL_REC* r = b->first; r; r = r->next, ++k)
    if (k % 2) set.add({b, r});
    else outside.push_back({b, r});
  EXPECT_EQ(set.sort(), 25u);
  for (const DBP& d : set.items()) EXPECT_TRUE(set.contains(d));
  for (const DBP& d : outside) EXPECT_FALSE(set.contains(d));
}

TEST_F(ElementOutlines, PolygonsGoIntoNewLayersAboveTheJob) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 100));
  add_pad(0, 7, 1, round, 0, 0);
  POLYGROUP_PTR g(box_group(0, 0, 100, 100));
  EXPECT_TRUE(place_polygon_in_new_layer(*g, 0, true));
  EXPECT_TRUE(element_dbs[0].layers[9].has_sublayers());
  EXPECT_TRUE(layer_attrs[9].cfg.state & LAYER_SCRATCH);
  // The base is kept: a later call with another layer above places next to it.
  add_pad(0, 20, 1, round, 0, 0);
  EXPECT_TRUE(place_polygon_in_new_layer(*g, 1, false));
  EXPECT_TRUE(element_dbs[0].layers[10].has_sublayers());
  // A degenerate group places nothing and leaves no empty bucket.
  POLYGROUP_PTR flat(new_polygroup(make_poly({{0, 0}, {10, 0}}), NO_NET));
  EXPECT_FALSE(place_polygon_in_new_layer(*flat, 2, false));
  EXPECT_FALSE(element_dbs[0].layers[11].has_sublayers());
  reset_layer_attr(9);
}
