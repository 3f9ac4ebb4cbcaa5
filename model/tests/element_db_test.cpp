// Element databases: polarity levels, buckets, adders and their counters, the job reset, failures.

#include <algorithm>
#include <new>

#include "model/dump.h"
#include "model/nc_tools.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"

using ElementDb = JobTest;

TEST_F(ElementDb, NewLevelsFollowPolarityAndTheTopOfBothTables) {
  uint32_t ap = round_aperture(10, 1000);
  // Paint layer: dark, clear, dark again stacks 1, 2, 3.
  add_pad(0, 1, -1, ap, 0, 0);
  add_pad(0, 1, -2, ap, 0, 0);
  add_pad(0, 1, -1, ap, 0, 0);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  // A dark element joins the top dark level.
  add_pad(0, 1, -1, ap, 5, 5);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));

  // Top level 4 in the selected table and 3 in the unselected one: a dark element goes to 5.
  add_pad(1, 2, 4, ap, 0, 0);
  add_pad(0, 2, 3, ap, 0, 0);
  add_pad(0, 2, -1, ap, 0, 0);
  EXPECT_EQ(ordinals(0, 2), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(top_ordinal(2), 5);

  // A scratch layer starts clear.
  set_layer_state_bits(3, true, LAYER_SCRATCH);
  add_pad(0, 3, 1, ap, 0, 0);
  add_pad(0, 3, 2, ap, 0, 0);
  SUBLAYER* s = element_dbs[0].layers[3].first;
  EXPECT_TRUE(s->is_clear());
  EXPECT_FALSE(s->next->is_clear());
  EXPECT_TRUE(SUBLAYER_ID({0, 3, 0}).is_clear());  // ordinal 0 counts as odd
  EXPECT_FALSE(SUBLAYER_ID({0, 1, 0}).is_clear());
}

TEST_F(ElementDb, FindSublayerAndMissingLevelsKeepTheListSorted) {
  LAYER_DATA& l = element_dbs[2].layers[7];
  for (int32_t o : {1, 2, 5}) l.sublayer_for_ordinal(o);
  EXPECT_EQ(l.find_sublayer(3)->ordinal, 5);
  EXPECT_EQ(l.find_sublayer(0)->ordinal, 1);
  EXPECT_EQ(l.find_sublayer(6), nullptr);
  EXPECT_EQ(l.find_sublayer(-2), nullptr);  // the top level is odd
  EXPECT_EQ(l.find_sublayer(-1)->ordinal, 5);
  // Searched from either end of a longer list: the first level at or above the ordinal.
  LAYER_DATA& m = element_dbs[2].layers[12];
  const std::vector<int32_t> levels{1, 2, 5, 9, 10, 20, 21, 40};
  for (int32_t o : levels) m.sublayer_for_ordinal(o);
  for (int32_t k = 1; k <= 41; ++k) {
    const auto at_or_above = std::lower_bound(levels.begin(), levels.end(), k);
    SUBLAYER* found = m.find_sublayer(k);
    EXPECT_EQ(found ? found->ordinal : -1, at_or_above == levels.end() ? -1 : *at_or_above) << k;
  }
  SUBLAYER* three = l.sublayer_for_ordinal(3);
  EXPECT_EQ(three->ordinal, 3);
  EXPECT_EQ(ordinals(2, 7), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(l.sublayer_for_ordinal(-2)->ordinal, 6);  // above the odd top
  EXPECT_EQ(element_dbs[2].layers[8].sublayer_for_ordinal(-2)->ordinal, 2);
  EXPECT_EQ(l.count, 5u);
  EXPECT_EQ(l.last->ordinal, 6);
  EXPECT_EQ(l.first->prev, nullptr);
  EXPECT_EQ(l.last->next, nullptr);
}

TEST_F(ElementDb, ResolveOrdinalAgainstTheTopLevel) {
  struct CASE {
    int32_t top;
    int32_t ordinal;
    int32_t expected;
  };
  const CASE cases[] = {{0, -1, 1}, {0, -2, 2}, {0, 0, 1}, {0, 7, 7}, {3, -1, 3}, {3, -2, 4}, {4, -1, 5}, {4, -2, 4}};
  for (const CASE& c : cases) {
    clear_database(true, false);
    if (c.top) add_pad(0, 1, c.top, round_aperture(10, 1000), 0, 0);
    EXPECT_EQ(resolve_ordinal(1, c.ordinal), c.expected) << c.top << " " << c.ordinal;
  }
}

TEST_F(ElementDb, ZeroLengthAndOutOfRangeGeometryIsNotStored) {
  uint32_t ap = round_aperture(10, 1000);
  find_or_create_bucket({2, 1, 1}, EL_TRACE, ap);
  EXPECT_FALSE(add_trace_record(5, 5, 5, 5));
  EXPECT_TRUE(add_trace_record(5, 5, 6, 5));
  EXPECT_EQ(apertures[ap].trace_count, 1u);

  EL_HANDLE h(EL_TRACE);
  h.layer = 1;
  h.aperture = ap;
  h.x1 = h.x2 = 9;
  h.y1 = h.y2 = 9;
  target_database = 2;
  insert_element(h, true);
  h.type = EL_PAD;
  h.x1 = 1000000001;
  insert_element(h, true);
  EXPECT_EQ(apertures[ap].trace_count, 1u);
  EXPECT_EQ(apertures[ap].pad_count, 0u);
}

TEST_F(ElementDb, PolygonsShareOneBucketPerLevel) {
  current_el_handle.layer = 4;
  current_el_handle.ordinal = 1;
  target_database = 2;
  add_polygon_element(box_group(0, 0, 10, 10), nullptr);
  add_polygon_element(box_group(20, 0, 30, 10), nullptr);
  add_polygon_element(make_polygroup(make_poly({{0, 0}, {5, 0}})), nullptr);  // degenerate: freed
  SUBLAYER* s = element_dbs[2].layers[4].first;
  ASSERT_NE(s->first, nullptr);
  EXPECT_EQ(s->first->next, nullptr);
  EXPECT_EQ(records_in(s->first), 2);
  EXPECT_EQ(s->first->box, (lRECT{0, 0, 30, 10}));
  EXPECT_EQ(polygon_count, 2u);
  // Groups never share a bucket.
  EXPECT_EQ(find_bucket(s, EL_GROUP, NO_APERTURE), nullptr);
}

TEST_F(ElementDb, NestedStepAndRepeatCountsEveryInstance) {
  uint32_t ap = round_aperture(10, 1000);
  insert_sr_stack.push({3, 2, 100, 50, 1});
  insert_sr_stack.push({2, 2, 10, 10, 2});
  add_pad(2, 6, 1, ap, 0, 0);
  add_pad(2, 6, 1, ap, 1, 1);
  insert_sr_stack.clear();
  EXPECT_EQ(apertures[ap].pad_count, 48u);
  EXPECT_EQ(layer_counts[6].n[EL_PAD], 48u);
  // One outer block holding one inner block holding both pads.
  EL_BUCKET* outer = element_dbs[2].layers[6].first->first;
  ASSERT_EQ(outer->type, EL_SR_BLOCK);
  EXPECT_EQ(outer->next, nullptr);
  EXPECT_EQ(outer->sr_block()->params, (SR_PARAMS{3, 2, 100, 50, 1}));
  EL_BUCKET* inner = outer->first_in_block();
  ASSERT_EQ(inner->type, EL_SR_BLOCK);
  EXPECT_EQ(inner->sr_block()->params.id, 2);
  EXPECT_EQ(records_in(inner->first_in_block()), 2);
  EXPECT_EQ(inner->first_in_block()->layer(), 6);
  EXPECT_EQ(inner->first_in_block()->outermost_block(), outer);
}

TEST_F(ElementDb, ClearingTheDatabaseStartsANewJob) {
  uint32_t ap = round_aperture(15, 2000);
  add_pad(0, 3, 1, ap, 0, 0);
  layer_attrs[3].set_name("top.gbr");
  layer_attrs[3].set_colour(9);
  nc_tool_table.set({2, 50000, TOOL_PLATED});
  next_sr_block_id();

  clear_database(true, true);
  EXPECT_EQ(layer_attrs[3].name, "top.gbr");  // the setup survives
  EXPECT_EQ(layer_attrs[3].colour, 9);

  clear_database(true, false);
  EXPECT_EQ(dcode_count, 1);
  EXPECT_EQ(lowest_dcode(), 10);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_UNDEFINED);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 10000);
  EXPECT_EQ(highest_used_layer(), 0);
  EXPECT_EQ(layer_attrs[3].name, "");
  EXPECT_EQ(nc_tool_table.size[2], 40000u);
  EXPECT_EQ(next_sr_block_id(), 1);
  EXPECT_EQ(dump_job(), "UNITS inch display=inch\nAPERTURE D10 ? size=10000,0 word=0 rot=0 uses=0,0,0\n");
  reset_sr_block_ids();
}

TEST_F(ElementDb, FailedInsertLeavesCommittedTablesAndEmptiesStaging) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(1, 2, 1, ap, 1, 1);
  std::string committed = dump_job();

  struct CASE {
    uint64_t requested;
    int error;
    const char* text;
  };
  const CASE cases[] = {{0, 43, "Insufficient memory"}, {1536, 101, "Trying to allocate 1.50 KBytes"}};
  for (const CASE& c : cases) {
    try {
      add_pad(2, 1, 1, ap, 5, 5);
      add_pad(3, 4, 1, ap, 6, 6);
      throw std::bad_alloc();
    } catch (...) {
      report_database_exception(c.requested);
    }
    EXPECT_EQ(element_dbs[2].highest, 0);
    EXPECT_EQ(element_dbs[3].highest, 0);
    EXPECT_EQ(dump_job(), committed);  // use counts back to the two committed pads
    EXPECT_EQ(last_error_number, c.error);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.text), std::string::npos);
    last_error_number = 0;
  }
}

TEST_F(ElementDb, EmptyBucketsAndTheirLevelsAreRemoved) {
  uint32_t ap = round_aperture(10, 1000);
  find_or_create_bucket({0, 9, 1}, EL_PAD, ap);
  EXPECT_EQ(element_dbs[0].highest, 9);
  EXPECT_TRUE(drop_current_bucket_if_empty());
  EXPECT_EQ(current_element.bucket, nullptr);
  EXPECT_FALSE(element_dbs[0].layers[9].has_sublayers());
  EXPECT_EQ(element_dbs[0].highest, 0);
  add_pad(0, 9, 1, ap, 0, 0);
  EXPECT_FALSE(remove_bucket_if_empty(current_element.bucket));
}

TEST_F(ElementDb, ElementsWithoutAnApertureCountNowhere) {
  add_pad(2, 1, 1, NO_APERTURE, 0, 0);
  add_pad(2, 1, 1, 123456, 0, 0);
  EXPECT_EQ(aperture_at(NO_APERTURE).pad_count, 0u);  // the guard record stays unused
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 2u);
}

TEST_F(ElementDb, BucketSizesUseTheRecordSizesOfTheSystem) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(2, 1, 1, ap, 0, 0);
  add_pad(2, 1, 1, ap, 1, 0);
  add_trace(2, 1, 1, ap, 0, 0, 1, 1);
  EL_BUCKET* traces = current_element.bucket;
  EXPECT_EQ(traces->size(), BUCKET_BYTES + TRACE_REC_BYTES);
  EXPECT_EQ(traces->next->size(), BUCKET_BYTES + 2 * PAD_REC_BYTES);
}

TEST_F(ElementDb, LayerNumbersOutsideTheTableAreRefused) {
  uint32_t ap = round_aperture(10, 1000);
  for (int layer : {0, 256, -3}) {
    EXPECT_THROW(find_or_create_bucket({2, layer, 1}, EL_PAD, ap), QTR_EXCEPTION);
    EXPECT_EQ(last_error_number, 158);
    last_error_number = 0;
  }
  EXPECT_EQ(find_sublayer_by_id({2, 300, 1}), nullptr);
  platform::headless_ui().reset();
}

TEST_F(ElementDb, SublayerIdsVisitEveryLevelRoundRobin) {
  uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 2, 1, ap, 0, 0);
  add_pad(0, 2, 3, ap, 0, 0);
  add_pad(1, 5, 2, ap, 0, 0);
  add_pad(2, 4, 1, ap, 0, 0);  // staging is not visited
  SUBLAYER_ID id{0, 2, 1};
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    id.advance();
    seen.push_back(std::to_string(id.database) + ":" + std::to_string(id.layer) + ":" + std::to_string(id.ordinal));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:2:3", "1:5:2", "0:2:1", "0:2:3"}));
  EXPECT_TRUE(id.is_valid());
  clear_database(true, false);
  SUBLAYER_ID none{0, 2, 1};
  none.advance();  // both tables empty: nothing moves
  EXPECT_EQ(none.layer, 2);
}

// The current element outlives the walk that set it (dialogs read it as "the current" element): once
// its bucket is freed it names nothing, whichever way the bucket went.
TEST_F(ElementDb, TheCurrentElementForgetsAFreedBucket) {
  const uint32_t d10 = round_aperture(10, 1000);
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    add_pad(selected ? 1 : 0, 1, 1, d10, 0, 0);
    const DBP pad = current_element;
    ASSERT_NE(pad.bucket, nullptr);
    add_trace(0, 2, 1, d10, 0, 0, 100, 0);
    const DBP trace = current_element;
    current_element = pad;
    element_dbs[selected ? 1 : 0].layers[1].delete_all(true);
    EXPECT_EQ(current_element, DBP{});
    current_element = trace;
    clear_database(true, false);
    EXPECT_EQ(current_element, DBP{});
  }
}
