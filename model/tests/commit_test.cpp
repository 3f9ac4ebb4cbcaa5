// Commits, moves between databases, unlinking, boxes and moves of stored elements.

#include "geometry/transform.h"
#include "model/dump.h"
#include "model/model_hooks.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"
#include "utility/numbered_messages.h"

using Commit = JobTest;

TEST_F(Commit, RenumberingLetsNeighbouringLevelsOfOneParityShare) {
  LAYER_DATA& l = element_dbs[2].layers[1];
  for (int32_t o : {1, 3, 4}) l.sublayer_for_ordinal(o);
  EXPECT_TRUE(l.renumber_ordinals(1));
  EXPECT_EQ(ordinals(2, 1), (std::vector<int32_t>{1, 1, 2}));
  EXPECT_FALSE(l.renumber_ordinals(1));
  EXPECT_EQ(l.count_polarity_changes(10), 1);
  EXPECT_TRUE(l.has_even_sublayer());
}

TEST_F(Commit, ByPolarityJoinsTheTopLevelOrStacksAboveIt) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  // Staged: a dark and a clear level.
  add_pad(2, 1, 1, ap, 1, 1);
  add_pad(2, 1, 2, ap, 2, 2);
  EXPECT_EQ(commit_new_elements_quiet(false, true), 2u);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(records_in(element_dbs[0].layers[1].first->first), 2);  // joined the dark top
  // Now the top is clear: a staged dark level goes above it.
  add_pad(2, 1, 1, ap, 3, 3);
  commit_new_elements_quiet(false, true);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  // Without polarity the staged ordinal is kept.
  add_pad(2, 1, 1, ap, 4, 4);
  commit_new_elements_quiet(false, false);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(records_in(element_dbs[0].layers[1].first->first), 3);
  EXPECT_EQ(apertures[ap].pad_count, 5u);
  EXPECT_EQ(element_dbs[2].highest, 0);
  EXPECT_TRUE(full_redraw);
}

TEST_F(Commit, StagedSelectedElementsGoToTheSelectedTable) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(2, 3, 1, ap, 0, 0);
  add_pad(3, 5, 1, ap, 0, 0);
  EXPECT_EQ(commit_new_elements(true, false, false), 2u);
  EXPECT_TRUE(element_dbs[1].layers[3].has_sublayers());
  EXPECT_TRUE(element_dbs[1].layers[5].has_sublayers());
  EXPECT_EQ(element_dbs[1].highest, 5);
  EXPECT_EQ(element_dbs[0].highest, 0);
}

TEST_F(Commit, SelectAllHandsOverWholeLayersOrMergesLevelByLevel) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 2, 1, ap, 0, 0);
  add_pad(0, 4, 1, ap, 0, 0);
  add_pad(0, 4, 2, ap, 0, 0);
  SUBLAYER* level = element_dbs[0].layers[4].first;
  EXPECT_EQ(select_all_elements(true), 3u);
  EXPECT_EQ(element_dbs[1].layers[4].first, level);  // the very same level, handed over
  EXPECT_EQ(element_dbs[1].highest, 4);
  EXPECT_EQ(element_dbs[0].highest, 0);

  add_pad(0, 4, 1, ap, 7, 7);
  EXPECT_EQ(select_all_elements(true), 1u);
  EXPECT_EQ(ordinals(1, 4), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(records_in(element_dbs[1].layers[4].first->first), 2);
  EXPECT_EQ(apertures[ap].pad_count, 4u);  // moves leave the counters alone
  EXPECT_EQ(select_all_elements(false), 4u);
  EXPECT_EQ(element_dbs[1].highest, 0);
}

TEST_F(Commit, BoxesWithAperturesAndStepAndRepeatSpread) {
  uint32_t ap = round_aperture(11, 5);
  add_pad(0, 1, 1, ap, 100, 200);
  lRECT r = lRECT::empty();
  bucket_bbox(current_element.bucket, r, false, false);
  EXPECT_EQ(r, (lRECT{100, 200, 100, 200}));
  bucket_bbox(current_element.bucket, r, true, false);
  EXPECT_EQ(r, (lRECT{97, 197, 103, 203}));  // half of 5, rounded up

  insert_sr_stack.push({3, 1, -100, 0, 0});
  add_pad(0, 2, 1, ap, 0, 0);
  insert_sr_stack.clear();
  EL_BUCKET* block = element_dbs[0].layers[2].first->first;
  bucket_bbox(block, r, false, false);
  EXPECT_EQ(r, (lRECT{-200, 0, 0, 0}));

  all_elements_bbox(r, false, false, true, 0);
  EXPECT_EQ(r, (lRECT{-200, 0, 100, 200}));
  // Hidden layers drop out of visible boxes.
  set_layer_state_bits(2, false, LAYER_VISIBLE);
  all_elements_bbox(r, false, true, true, 0);
  EXPECT_EQ(r, (lRECT{100, 200, 100, 200}));
}

TEST_F(Commit, UnlinkingTheLastRecordUncountsAndRemovesItsBucket) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(0, 1, 1, ap, 5, 5);
  add_pad(1, 1, 1, ap, 8, 8);
  EL_HANDLE h(EL_PAD);
  h.layer = 1;
  h.ordinal = 1;
  h.aperture = ap;
  h.x1 = h.y1 = 8;
  EXPECT_FALSE(unlink_element(h, 1, false));  // not in database 0
  EXPECT_TRUE(unlink_element(h, 3, false));
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  EXPECT_EQ(static_cast<PAD_REC*>(rec)->x, 8);
  free_record(EL_PAD, rec);
  EXPECT_EQ(apertures[ap].pad_count, 2u);
  EXPECT_FALSE(element_dbs[1].layers[1].has_sublayers());
  EXPECT_EQ(element_dbs[1].highest, 0);

  h.x1 = h.y1 = 5;
  EL_REC** link = find_stored_element(0, h);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(*link, current_element.record);
  EXPECT_EQ(cursor_database, 0);
  h.type = EL_NONE;
  EXPECT_FALSE(unlink_element(h, 3, false));
}

TEST_F(Commit, CopiedBucketListsComeOutReversed) {
  uint32_t ap = round_aperture(10, 1000);
  for (int i = 0; i < 3; ++i) add_pad(2, 1, 1, ap, i, 0);
  SUBLAYER target;
  copy_bucket_list(&target, element_dbs[2].layers[1].first);
  std::vector<int32_t> xs;
  for (EL_REC* r = target.first->first; r; r = r->next) xs.push_back(static_cast<PAD_REC*>(r)->x);
  EXPECT_EQ(xs, (std::vector<int32_t>{0, 1, 2}));  // the source lists the newest (2) first
  EXPECT_EQ(target.first->box, (lRECT{0, 0, 2, 0}));
  target.first->free_contents();
  delete target.first;
}

TEST_F(Commit, MovesShiftRecordsAndBoxesOfBothTables) {
  uint32_t ap = round_aperture(10, 1000);
  add_trace(0, 6, 1, ap, 0, 0, 10, 0);
  insert_sr_stack.push({2, 1, 50, 0, 0});
  add_pad(1, 6, 1, ap, 1, 1);
  insert_sr_stack.clear();
  move_delta = {100, -5};
  EXPECT_EQ(move_layer(6), 2u);
  move_delta = {};
  lRECT r = lRECT::empty();
  all_elements_bbox(r, false, false, true, 6);
  EXPECT_EQ(r, (lRECT{100, -5, 151, -4}));
}

TEST_F(Commit, WalksReachEveryRecordOnceAndClearNets) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  static_cast<PAD_REC*>(current_element.record)->net = 7 << 6;
  insert_sr_stack.push({4, 4, 10, 10, 0});
  add_pad(1, 2, 1, ap, 0, 0);
  static_cast<PAD_REC*>(current_element.record)->net = 9 << 6;
  insert_sr_stack.clear();
  int visits = 0;
  for_each_element([](void* n) { return ++*static_cast<int*>(n), true; }, &visits);
  EXPECT_EQ(visits, 2);
  clear_net_numbers(LAYER_SET(true));
  int32_t nets = 0;
  for_each_element(
      [](void* a) {
        *static_cast<int32_t*>(a) +=
            *element_net_field(current_element.bucket->type, static_cast<EL_REC*>(current_element.record));
        return true;
      },
      &nets);
  EXPECT_EQ(nets, 2 * NO_NET);
}

TEST_F(Commit, StagingLayersForEditMovesTheirUnselectedLevels) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(1, 1, 1, ap, 1, 0);
  add_pad(0, 2, 1, ap, 0, 0);
  static LAYER_SET seen;
  model_hooks::run_edit_on_staged = [](const LAYER_SET& s) { seen = s; };
  LAYER_SET set(false);
  EXPECT_EQ(stage_layers_for_edit(set), -1);
  set.set(1, true);
  EXPECT_EQ(stage_layers_for_edit(set), 0);
  EXPECT_TRUE(seen.contains(1));
  EXPECT_EQ(records_in(element_dbs[3].layers[1].first->first), 2);  // the selected pad was deselected first
  EXPECT_FALSE(element_dbs[0].layers[1].has_sublayers());
  EXPECT_TRUE(element_dbs[0].layers[2].has_sublayers());
  EXPECT_EQ(element_dbs[3].highest, 1);
  EXPECT_EQ(element_dbs[0].highest, 2);
}

TEST_F(Commit, DroppingStagingUncountsTheStagedElements) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(2, 1, 1, ap, 1, 1);
  add_pad(3, 1, 1, ap, 2, 2);
  drop_staging_aborted();
  EXPECT_EQ(apertures[ap].pad_count, 1u);
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 1u);
  EXPECT_EQ(last_error_number, -1);
  last_error_number = 0;
}

TEST_F(Commit, TransformsTurnRecordsAndDropDegeneratePolygons) {
  uint32_t ap = round_aperture(10, 10);
  add_pad(0, 1, 1, ap, 10, 0);
  add_trace(0, 1, 1, ap, 0, 0, 10, 0);
  lSEG quarter;
  quarter.x1 = 100, quarter.x2 = 0, quarter.y2 = -100, quarter.r = 100;
  quarter.flags = SEG_ARC | SEG_NORMALIZED;
  quarter.compute_quadrant_mask();
  ARC_WORDS w;
  set_arc_words(w, quarter);
  find_or_create_bucket({0, 2, 1}, EL_ARC, ap);
  add_arc_record(w);
  DBP arc = current_element;
  current_el_handle.layer = 3;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(box_group(0, 0, 10, 10), nullptr);
  target_database = 2;
  {
    XFORM_SCOPE turn;
    set_rotation_transform(90);
    element_dbs[0].layers[1].transform_all();
  }
  lRECT r;
  all_elements_bbox(r, false, false, true, 1);
  EXPECT_EQ(r, (lRECT{0, 0, 0, 10}));
  {
    XFORM_SCOPE mirror;
    set_mirror_transform(true);
    element_dbs[0].layers[2].transform_all();
  }
  const ARC_WORDS& m = static_cast<ARC_REC*>(arc.record)->arc;
  EXPECT_EQ((lPOINT{m.x1, m.y1}), (lPOINT{0, -100}));  // still stored clockwise
  EXPECT_EQ((lPOINT{m.x2, m.y2}), (lPOINT{-100, 0}));
  lPOINT start;
  dbp_start_point(arc, start);
  EXPECT_EQ(start, (lPOINT{-100, 0}));  // travel starts at the mirrored start
  {
    XFORM_SCOPE collapse([](dPOINT* p) { p->x = p->y = 0; });
    element_dbs[0].layers[3].transform_all();
  }
  EXPECT_EQ(polygon_count, 0u);
  EXPECT_EQ(layer_counts[3].n[EL_POLYGON], 0u);
}
