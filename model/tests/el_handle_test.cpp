// Element handles: loading, geometry, choosing a level, putting back, references and the guards.

#include <functional>
#include <new>
#include <string>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/render_walks.h"
#include "model/routing_path.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

using ElHandle = JobTest;

TEST_F(ElHandle, LoadingCopiesOrBorrows) {
  EL_HANDLE fresh(EL_PAD);
  EXPECT_EQ(fresh.net, 0);
  EXPECT_EQ(fresh.ordinal, -1);
  uint32_t ap = round_aperture(10, 10);
  add_pad(1, 3, 2, ap, 0, 0);
  auto* rec = static_cast<PAD_REC*>(current_element.record);
  rec->props = new CUST_PROP(nullptr, uint64_t{42});
  EL_HANDLE h;
  h.load(current_element, true);
  EXPECT_EQ(h.type, EL_PAD);
  EXPECT_EQ(h.net, NO_NET);
  EXPECT_EQ(h.database, 1);
  EXPECT_EQ(h.layer, 3);
  EXPECT_EQ(h.ordinal, 2);
  ASSERT_NE(h.props, nullptr);
  EXPECT_NE(h.props, rec->props);
  lRECT box;
  h.bbox(box);
  EXPECT_EQ(box, (lRECT{-10, -10, 10, 10}));  // the aperture's full extent on each side
  EL_HANDLE borrowed;
  borrowed.load(current_element, false);
  EXPECT_EQ(borrowed.props, rec->props);
  borrowed.reset();  // frees nothing of the stored element
  EXPECT_EQ(rec->props->value, 42u);
}

TEST_F(ElHandle, ArcGeometryAndReferencePoints) {
  uint32_t ap = round_aperture(10, 10);
  // Quarter arc of radius 100 about (1000, 0) from +x clockwise... stored from -y to +x, travelled back.
  ARC_WORDS a{100, 0, 0, -100, 1000, 0, 100, 0x01 | QUAD_REVERSED};
  find_or_create_bucket({0, 1, 1}, EL_ARC, ap);
  add_arc_record(a);
  DBP d = current_element;
  lPOINT p;
  dbp_start_point(d, p);
  EXPECT_EQ(p, (lPOINT{1000, -100}));  // bit 5: travel starts at the stored end
  dbp_anchor_point(d, p);
  EXPECT_EQ(p, (lPOINT{1100, 0}));
  int32_t e[4];
  dbp_end_points(d, e);
  EXPECT_EQ(e[0], 1100);
  EXPECT_EQ(e[3], -100);
  EL_HANDLE h;
  h.load(d, true);
  EXPECT_EQ(h.length(), 157);  // a quarter turn of radius 100
  h.picked_end = -1;
  h.offset_x = 5;
  h.pick_point(p);
  EXPECT_EQ(p, (lPOINT{1005, 0}));
}

TEST_F(ElHandle, ChoosingALevelStacksOnlyOverOverlaps) {
  uint32_t ap = round_aperture(10, 10);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(0, 1, 2, ap, 1000, 0);  // a scratch pad far to the right
  EL_HANDLE h(EL_PAD);
  h.layer = 1;
  h.aperture = ap;
  h.x1 = 0;
  EXPECT_EQ(h.choose_sublayer(0), 1);  // away from the scratch pad: no overlap
  h.x1 = 1000;
  EXPECT_EQ(h.choose_sublayer(0), 3);  // over the scratch pad: a new top level
  EXPECT_EQ(h.choose_sublayer(1), 2);  // scratch joins the top scratch level
  // On a negative layer a scratch request takes the odd levels.
  set_layer_state_bits(1, true, LAYER_NEGATIVE);
  EXPECT_EQ(h.choose_sublayer(1), 3);
  // An empty layer resolves on insertion.
  h.layer = 9;
  EXPECT_EQ(h.choose_sublayer(0), -1);
}

TEST_F(ElHandle, InsertingIntoTheInsertionLayers) {
  uint32_t ap = round_aperture(10, 10);
  EL_HANDLE h(EL_TRACE);
  h.aperture = ap;
  h.x2 = 50;
  model_hooks::insertion_layers = [](LAYER_SET& out) {
    out = LAYER_SET(false);
    out.set(2, true);
    out.set(4, true);
  };
  insert_element_command(h, false);
  EXPECT_EQ(apertures[ap].trace_count, 2u);
  EXPECT_TRUE(element_dbs[0].layers[4].has_sublayers());
  EXPECT_EQ(element_dbs[2].highest, 0);  // committed
  EXPECT_EQ(status_line_text, "2 elements inserted");
  model_hooks::insertion_layers = [](LAYER_SET& out) { out = LAYER_SET(false); };
  insert_element_command(h, false);
  EXPECT_EQ(last_error_number, 53);
  last_error_number = 0;
  platform::headless_ui().reset();
}

TEST_F(ElHandle, UpdatingMovesTheStoredElement) {
  uint32_t a10 = round_aperture(10, 10), a11 = round_aperture(11, 20);
  add_pad(0, 1, 1, a10, 0, 0);
  add_pad(0, 1, 1, a10, 5, 5);
  current_el_handle.load(current_element, true);
  EL_HANDLE edited(current_el_handle);
  edited.x1 = 7;
  edited.aperture = a11;
  update_element_from_handle(edited, false, 1);
  EXPECT_EQ(apertures[a10].pad_count, 1u);
  EXPECT_EQ(apertures[a11].pad_count, 1u);
  EL_HANDLE probe(EL_PAD);
  probe.layer = 1;
  probe.ordinal = 1;
  probe.aperture = a11;
  probe.x1 = 7;
  probe.y1 = 5;
  EXPECT_NE(find_stored_element(0, probe), nullptr);
  current_el_handle.reset();
}

TEST_F(ElHandle, AFailedUpdatePutsTheElementBack) {
  uint32_t a10 = round_aperture(10, 10), a11 = round_aperture(11, 20);
  add_pad(0, 1, 1, a10, 5, 5);
  current_el_handle.load(current_element, true);
  std::string before = dump_job_for_test();
  model_hooks::undo_record_changed = [](uint8_t, const void*) { throw std::bad_alloc(); };
  EL_HANDLE edited(current_el_handle);
  edited.x1 = 9;
  edited.aperture = a11;
  update_element_from_handle(edited, false, 1);
  EXPECT_EQ(dump_job_for_test(), before);
  EXPECT_EQ(current_element.record, nullptr);
  // The element is sound: the same edit goes through once the failure is gone.
  model_hooks::undo_record_changed = [](uint8_t, const void*) {};
  update_element_from_handle(edited, false, 1);
  EXPECT_EQ(apertures[a10].pad_count, 0u);
  EXPECT_EQ(apertures[a11].pad_count, 1u);
  current_el_handle.reset();
}

TEST_F(ElHandle, PuttingBackAPolygonKeepsItsProperties) {
  current_el_handle.layer = 1;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(box_group(0, 0, 10, 10), nullptr);
  target_database = 2;
  EL_BUCKET* b = element_dbs[0].layers[1].first->first;
  auto* rec = static_cast<POLY_REC*>(b->first);
  rec->props = new CUST_PROP(nullptr, uint64_t{1});
  EL_HANDLE h(EL_POLYGON);
  h.polygon = box_group(0, 0, 20, 20);
  h.polygon->net = 5 << 6;
  put_back_into_record(rec, EL_POLYGON, h);
  EXPECT_EQ(poly_box(rec->group.polygons), (lRECT{0, 0, 20, 20}));
  EXPECT_EQ(rec->group.net, 5 << 6);
  ASSERT_NE(rec->props, nullptr);
  current_el_handle.reset();
}

TEST_F(ElHandle, SelectionPairCountsUpToTwo) {
  uint32_t ap = round_aperture(10, 10);
  add_pad(1, 1, 1, ap, 0, 0);
  add_pad(1, 1, 1, ap, 1, 0);
  EXPECT_EQ(SELECTION_PAIR().count, 2);
  insert_sr_stack.push({5, 5, 1, 1, 0});
  add_pad(1, 2, 1, ap, 0, 0);
  insert_sr_stack.clear();
  SELECTION_PAIR three;
  EXPECT_EQ(three.count, -1);
  clear_database(true, false);
  insert_sr_stack.push({5, 5, 1, 1, 0});
  add_pad(1, 2, 1, round_aperture(10, 10), 0, 0);
  insert_sr_stack.clear();
  SELECTION_PAIR block;
  EXPECT_EQ(block.count, 1);  // the block is one entry
  EXPECT_EQ(block.first.bucket->type, EL_SR_BLOCK);
}

TEST_F(ElHandle, SnapshotRestoresTheCursorAndTheCurrentHandle) {
  uint32_t ap = round_aperture(10, 10);
  add_pad(0, 1, 1, ap, 3, 3);
  DBP where = current_element;
  current_el_handle.load(where, true);
  current_el_handle.props = new CUST_PROP(nullptr, uint64_t{9});
  CUST_PROP* props = current_el_handle.props;
  {
    EL_SNAPSHOT keep;
    current_el_handle.type = EL_TRACE;
    current_el_handle.x1 = 99;
    add_pad(0, 2, 1, ap, 8, 8);
  }
  EXPECT_EQ(current_element.record, where.record);
  EXPECT_EQ(current_el_handle.type, EL_PAD);
  EXPECT_EQ(current_el_handle.x1, 3);
  EXPECT_EQ(current_el_handle.props, props);
  current_el_handle.reset();
}

TEST_F(ElHandle, PickingSegmentsAndEndsInsideAnOutline) {
  EL_HANDLE h(EL_POLYGON);
  h.polygon = box_group(0, 0, 100, 100);
  h.pick_segment_near(50, -3, false, false);
  EXPECT_EQ(h.picked_index, 0);
  EXPECT_EQ(h.picked_end, 0);  // equally near: the start
  h.pick_segment_near(90, 2, false, false);
  EXPECT_EQ(h.picked_end, 1);
  h.pick_segment_near(90, 2, false, true);  // advancing moves on to the next segment's start
  EXPECT_EQ(h.picked_end, 0);
  lPOINT p;
  h.pick_point(p);
  EXPECT_EQ(p, (lPOINT{100, 0}));
  EXPECT_EQ(h.x2, 100);  // the cached ends: the segment up the right side
  EXPECT_EQ(h.y2, 100);
  // Equal distances to two segments: the first in vertex order.
  h.pick_segment_near(0, 50, false, false);
  EXPECT_EQ(h.picked_index, 6);
  h.pick_segment_near(-5, -5, false, false);
  EXPECT_EQ(h.picked_index, 0);

  // The closing edge of an open outline is never picked.
  EL_HANDLE open(EL_POLYGON);
  open.polygon = new_polygroup(make_poly({{0, 0}, {100, 0}, {100, 100}}, true), NO_NET);
  open.pick_segment_near(40, 60, false, false);
  EXPECT_NE(open.picked_index, 4);
}

TEST_F(ElHandle, CyclingPicksAndPathEnds) {
  EL_HANDLE a(EL_ARC);
  a.arc = ARC_WORDS{100, 0, 0, -100, 50, 50, 100, 0x01};
  a.offset_x = 1;
  EXPECT_TRUE(a.cycle_pick(true));
  lPOINT p;
  a.pick_point(p);
  EXPECT_EQ(p, (lPOINT{51, 50}));
  EXPECT_TRUE(a.cycle_pick(false));
  EXPECT_EQ(a.picked_end, 0);
  EL_HANDLE pad(EL_PAD);
  EXPECT_FALSE(pad.cycle_pick(true));

  EL_HANDLE path(EL_PATH);
  path.path = new pkPOLY_D(make_poly({{0, 0}, {100, 0}, {200, 0}}, true), 1);
  model_hooks::last_pick_point = [] { return lPOINT{150, 1}; };
  path.step_segment(true);  // the pick point is no vertex: the segment near it
  EXPECT_EQ(path.picked_index, 2);
  model_hooks::last_pick_point = [] { return lPOINT{100, 0}; };
  path.step_segment(true);  // at the segment's start: on to the next vertex, the end of the path
  EXPECT_EQ(path.picked_index, 4);
  EXPECT_EQ(status_line_text, "End of path ");
}

TEST_F(ElHandle, StretchingAnArcKeepsTheOtherEnd) {
  EL_HANDLE a(EL_ARC);
  lSEG s;
  s.x1 = 100, s.x2 = 0, s.y2 = -100, s.r = 100;
  s.flags = SEG_ARC | SEG_NORMALIZED;
  s.compute_quadrant_mask();
  set_arc_words(a.arc, s);
  a.picked_end = 1;
  move_delta = {0, -20};
  a.move_picked_point();
  move_delta = {};
  int32_t e[4];
  a.end_points(e);
  EXPECT_EQ(e[0], 100);  // the start stays
  EXPECT_EQ(e[1], 0);
  EXPECT_EQ(e[2], 0);
  EXPECT_EQ(e[3], -120);
}

namespace {
bool visit_element() { return true; }
ELEMENT_FN visit_every_type(uint8_t) { return visit_element; }
}  // namespace

// The walks fill the current handle with each element they visit: copies of a polygon or path, the
// stored property list borrowed. Whatever the handle held before (a borrowed element, a copy, a
// snapshot's parts, an earlier walk's element), the walks and a reset afterwards free nothing of a
// stored element, and nothing stays behind for the job's clearing to free again.
TEST_F(ElHandle, WalksTakeTheCurrentHandleWithoutFreeingWhatItDoesNotOwn) {
  const uint32_t ap = round_aperture(10, 100);
  add_pad(0, 1, 1, ap, 0, 0);
  const DBP pad = current_element;
  ASSERT_TRUE(set_property_from_token(static_cast<PAD_REC*>(pad.record)->props, "Ref=U1", true));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* group = box_group(1000, 0, 2000, 1000);
  add_polygon_record(group);
  const DBP polygon = current_element;
  ASSERT_TRUE(set_property_from_token(static_cast<POLY_REC*>(polygon.record)->props, "Area=2", true));
  nc_tool_table.set({5, 500, TOOL_ROUT});
  find_or_create_bucket({0, 1, 1}, EL_PATH, 5);
  add_path_record(new pkPOLY_D(make_poly({{3000, 0}, {4000, 0}, {4000, 1000}}, false), 5));
  const DBP path = current_element;
  ASSERT_TRUE(set_property_from_token(static_cast<pkPOLY_D*>(path.record)->props, "Cut=true", true));
  update_highest_layers(0x1);
  const std::string before = dump_job();
  auto stored_texts = [&] {
    return property_texts(static_cast<PAD_REC*>(pad.record)->props) + " | " +
           property_texts(static_cast<POLY_REC*>(polygon.record)->props) + " | " +
           property_texts(static_cast<pkPOLY_D*>(path.record)->props);
  };
  const std::string texts = stored_texts();
  ASSERT_EQ(texts, "Ref=U1 | Area=2 | Cut=True");

  auto walks = [] {
    SUBLAYER* level = element_dbs[0].layers[1].first;
    const lRECT everywhere{-100000, -100000, 100000, 100000};
    EXPECT_TRUE(walk_sublayer(level, visit_every_type, everywhere, false));
    const ELEMENT_FN table[5] = {visit_element, visit_element, visit_element, visit_element, visit_element};
    EXPECT_TRUE(enum_walk_layer(element_dbs[0].layers[1], table, 7));
    EXPECT_TRUE(walk_sublayer(level, visit_every_type, everywhere, false));
  };
  struct CASE {
    const char* held;
    std::function<void()> walk;
  } cases[] = {
      {"nothing", walks},
      {"the pad, borrowed", [&] { current_el_handle.load(pad, false), walks(); }},
      {"the polygon, borrowed", [&] { current_el_handle.load(polygon, false), walks(); }},
      {"the path, borrowed", [&] { current_el_handle.load(path, false), walks(); }},
      {"the path, copied", [&] { current_el_handle.load(path, true), walks(); }},
      {"a snapshot of the borrowed polygon",
       [&] {
         current_el_handle.load(polygon, false);
         EL_SNAPSHOT keep;
         walks();
       }},
      {"an earlier walk's element", [&] { walks(), walks(); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.held);
    c.walk();
    current_el_handle.reset();
    EXPECT_EQ(stored_texts(), texts);
    EXPECT_EQ(dump_job(), before);
    // What the handle holds after a walk is let go by loading another element as well.
    walks();
    current_el_handle.load(pad, true);
    current_el_handle.reset();
    EXPECT_EQ(stored_texts(), texts);
  }
  walks();
  clear_database(true, false);  // frees each list once
}
