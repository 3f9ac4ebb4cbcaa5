// Outlines of stored elements, the touch test, reference sets and polygons placed into new layers.

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/boolean_engine.h"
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

TEST_F(ElementOutlines, CallbacksFillASetAndFollowTheModeWord) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 400));
  add_pad(0, 1, 1, round, 0, 0);
  add_trace(0, 1, 1, round, 5000, 0, 9000, 0);
  add_pad(1, 1, 1, round, 0, 5000);  // the selected database counts too
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(20000, 0, 21000, 1000);
  add_polygon_record(g);

  // The kinds choose the entries; the answer is 3 only with the mode bit, never for polygons.
  const OUTLINE_CALLBACK_TABLE pads_only = outline_callbacks(OUTLINE_FLASHES);
  EXPECT_NE(pads_only[EL_PAD], nullptr);
  EXPECT_EQ(pads_only[EL_TRACE], nullptr);
  LAYER_POLY_SET set(1, true);
  {
    OUTLINE_SCOPE scope;
    outline_current_set = &set;
    const OUTLINE_CALLBACK_TABLE all = outline_callbacks(OUTLINE_ALL_KINDS);
    element_outline_options = OUTLINE_MODE_ANSWER_3 | OUTLINE_MODE_TAG_SOURCE;
    current_element = first_record(1, EL_TRACE);
    EXPECT_EQ(all[EL_TRACE](), 3u);
    current_element = first_record(1, EL_POLYGON);
    EXPECT_EQ(all[EL_POLYGON](), 0u);
    ASSERT_EQ(set.count, 2);
    // Each polygon remembers the record it came from.
    EXPECT_EQ(outline_source(*set.groups.first->polygons).record, first_record(1, EL_POLYGON).record);
    EXPECT_EQ(outline_source(*set.groups.first->next->polygons).record, first_record(1, EL_TRACE).record);
    element_outline_options = 0;
    outline_current_set = nullptr;
    current_element = {};
  }
  set.clear(true);
  // A whole layer: four groups covering the analytic areas.
  EXPECT_EQ(fill_set_from_layer(set, OUTLINE_ALL_KINDS), 4);
  EXPECT_NEAR(chain_area(set.groups.first), 2 * M_PI * 200 * 200 + (4000.0 * 400 + M_PI * 200 * 200) + 1e6, 2e3);
  set.clear(true);
  EXPECT_EQ(fill_set_from_layer(set, OUTLINE_TRACES), 1);
}

TEST_F(ElementOutlines, ReferenceOperationsByType) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 100));
  const uint32_t rect = aperture(11, shape(SHAPE_RECT, 10, 20));
  const uint32_t oval = aperture(12, shape(SHAPE_OBROUND, 300, 100));
  add_pad(0, 1, 1, round, 1000, 1000);
  add_pad(0, 2, 1, rect, 0, 0);
  add_pad(0, 3, 1, oval, 500, 0);
  add_trace(0, 4, 1, round, 0, 0, 1000, 0);
  find_or_create_bucket({0, 5, 1}, EL_ARC, round);
  add_arc_record(ARC_WORDS{0, 1000, 1000, 0, 0, 0, 1000, 0});  // a quarter of radius 1000 about the origin
  find_or_create_bucket({0, 6, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* l_shape = make_polygroup(make_poly({{0, 0}, {1000, 0}, {1000, 100}, {100, 100}, {100, 1000}, {0, 1000}}));
  add_polygon_record(l_shape);

  const DBP pad = first_record(1, EL_PAD), small = first_record(2, EL_PAD), obround = first_record(3, EL_PAD);
  const DBP trace = first_record(4, EL_TRACE), arc = first_record(5, EL_ARC), poly = first_record(6, EL_POLYGON);
  struct CASE {
    const char* name;
    DBP dbp;
    lPOINT inner;
    lPOINT probe;
    uint32_t distance, centre_distance;
  } cases[] = {
      {"pad", pad, {1000, 1000}, {1300, 1400}, 450, 500},
      {"trace", trace, {500, 0}, {500, 30}, 30, 30},
      {"arc", arc, {707, 707}, {0, 0}, 1000, 1000},
      // the centre of the box lies outside the L: a point 10 inward from a vertex
      {"polygon", poly, {10, 10}, {500, 500}, 400, 400},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    lPOINT inner;
    dbp_inner_point(c.dbp, inner);
    EXPECT_LE(std::abs(inner.x - c.inner.x) + std::abs(inner.y - c.inner.y), 2);
    EXPECT_EQ(dbp_distance(c.dbp, c.probe.x, c.probe.y, false), c.distance);
    EXPECT_EQ(dbp_distance(c.dbp, c.probe.x, c.probe.y, true), c.centre_distance);
  }
  EXPECT_EQ(dbp_distance({}, 0, 0, false), 0xFFFFFFFFu);
  EXPECT_EQ(dbp_aperture_min_size(small), 10);
  EXPECT_EQ(dbp_aperture_min_size(poly), 0);

  // Frames: a circle for round apertures, the straight part of an obround, else the aperture box.
  APERTURE_FRAME frame;
  dbp_aperture_frame_here(pad, frame);
  EXPECT_TRUE(frame.circle);
  EXPECT_EQ(frame.radius, 50);
  EXPECT_EQ(frame.box.as_pair(), (POINT_PAIR{950, 950, 1050, 1050}));
  dbp_aperture_frame_here(obround, frame);
  EXPECT_FALSE(frame.circle);
  EXPECT_EQ(frame.box.as_pair(), (POINT_PAIR{400, 0, 600, 0}));
  dbp_aperture_frame(small, frame, 100, 100);
  EXPECT_EQ(frame.box.as_pair(), (POINT_PAIR{95, 90, 105, 110}));

  // List boxes, with and without the aperture; an empty list gives the empty box.
  CListE<DBP> list;
  lRECT box;
  dbp_list_bbox(list, box, true);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1}));
  list.AddTail(pad);
  list.AddTail(trace);
  dbp_list_bbox(list, box, true);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{-50, -50, 1050, 1050}));
}

TEST_F(ElementOutlines, TraceReferencesAndRestoredCopies) {
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, 100));
  add_trace(0, 1, 1, round, 0, 0, 100, 0);
  add_trace(0, 1, 1, round, 0, 10, 100, 10);
  add_trace(0, 1, 2, round, 0, 20, 100, 20);  // scratch level: left out
  add_pad(0, 1, 1, round, 0, 0);
  find_or_create_bucket({0, 2, 1}, EL_ARC, round);
  add_arc_record(ARC_WORDS{0, 1000, 1000, 0, 0, 0, 1000, 0});
  CListE<DBP> refs;
  collect_visible_trace_refs(refs, 0);
  EXPECT_EQ(refs.count, 3);

  // A copy goes into the target database at the same place; the original stays.
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 2;
  EXPECT_TRUE(dbp_restore_into_target(refs.head->item));
  restore_database_bytes(saved);
  const EL_BUCKET* copy = element_dbs[2].layers[refs.head->item.bucket->layer()].first->first;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, refs.head->item.bucket->type);
  EXPECT_EQ(records_in(copy), 1);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(100), 4u);
  drop_staging();
}
