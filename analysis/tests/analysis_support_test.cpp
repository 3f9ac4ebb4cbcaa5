/*
 * Checks the helpers that analysis commands share: reading limits, the layer polygon cache,
 * committing new elements, cancelling, visiting layers and looking up blank-out areas. Code that
 * needs a running command is put into support_body and started by sending a line with the name "T"
 * through process_cmd, so failures come back as a status; other tests call the helpers directly.
 * The job database, layer states and blank-outs are global, so the fixture's TearDown puts them
 * back before the next test.
 */
#include "analysis/analysis_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/automation.h"
#include "analysis/command_table.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "platform/cancel_port.h"
#include "platform/headless/headless_ui.h"
#include "view/blankouts.h"

namespace {

// The handler returned for "T" is a plain function that can capture nothing, so each test hands
// its code over through this variable.
std::function<void()> support_body;
void run_support_body() { support_body(); }

class AnalysisSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    extra_command_lookup = [](const std::string& name) -> COMMAND_HANDLER {
      return name == "T" ? run_support_body : nullptr;
    };
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  }
  // The body may hold references to a finished test's locals, so it is dropped here. Layer 1 gets
  // its plain visible state back because the cache test switches its negative bit.
  void TearDown() override {
    extra_command_lookup = nullptr;
    support_body = nullptr;
    remove_all_blankouts();
    set_blankouts_shown(false);
    layer_attrs[1].cfg.state = LAYER_VISIBLE;
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  int32_t run(const std::string& line) {
    DFM_RESPONSE r;
    r.command = line;
    link.process_cmd(&r);
    return r.status;
  }
  // Draws a horizontal trace at y = 0 with D-code 10 from SetUp. Database 0 takes it straight into
  // the job, while database 2 holds it until a commit.
  static void trace(int database, int layer, int32_t x1, int32_t x2) {
    find_or_create_bucket({database, layer, 1}, EL_TRACE, dcode_index(10));
    add_trace_record(x1, 0, x2, 0);
  }
  static double area_of(const LAYER_POLY_SET& set) {
    POLYGROUP_PTR_LIST groups;
    set.group_ptr_list(groups);
    double a = 0;
    for (const lPOLYGROUP* g : groups.items) {
      POLYGROUP_LIST one;
      one.init_from_group_copy(*g);
      a += one.area();
    }
    return a;
  }

  QUOTE_DATA link;
};

TEST_F(AnalysisSupport, TwoLimitsAreReadAndPulledInByTwoAboveTwenty) {
  struct CASE {
    const char* args;
    int32_t count, report;  // -1: bad arguments
  };
  // An inch is 1,000,000 units: 0.004 reads as 4000 and is pulled in to 3998, 0.000021 reads as 21
  // and becomes 19, while 20 stays as it is. Refused are a count limit above the report limit, a
  // value of 1, a missing second limit and a negative one.
  const std::vector<CASE> cases = {
      {"0.004, 0.005", 3998, 4998},
      {"0.00002, 0.00002", 20, 20},
      {"0.000021, 0.000021", 19, 19},
      {"0.000002, 0.000002", 2, 2},
      {"0.005, 0.004", -1, -1},
      {"0.000001, 0.00001", -1, -1},
      {"0.004", -1, -1},
      {"-0.004, 0.005", -1, -1},
  };
  for (const auto& c : cases) {
    // Cleared so that values left by the previous case cannot make this one pass.
    report_limit = count_limit = 0;
    support_body = [] { read_two_limits(); };
    const int32_t status = run(std::string("T, ") + c.args);
    if (c.count < 0) {
      EXPECT_EQ(status, 5) << c.args;
      continue;
    }
    EXPECT_EQ(status, 0) << c.args;
    EXPECT_EQ(count_limit, c.count) << c.args;
    EXPECT_EQ(report_limit, c.report) << c.args;
  }
}

// The cache prepares a layer once on an unchanged job; any change of the job's elements or layer
// states, by whatever road, prepares it again.
TEST_F(AnalysisSupport, CachePreparesOnceUntilTheJobChanges) {
  trace(0, 1, 0, 100000);
  struct CHANGE {
    const char* what;
    std::function<void()> apply;
  };
  const double one_trace = [] {
    LAYER_POLY_SET* r = get_cached_layer_polygons(1);
    return area_of(*r);
  }();
  ASSERT_GT(one_trace, 0);
  // The changes build on one another, so their order matters: the layer must be negative before it
  // can be turned positive again, and the deletion empties it.
  const std::vector<CHANGE> changes = {
      {"element added directly", [] { trace(0, 1, 0, 200000); }},
      {"layer made negative", [] { set_layer_state_bits(1, true, LAYER_NEGATIVE); }},
      {"layer positive again", [] { set_layer_state_bits(1, false, LAYER_NEGATIVE); }},
      {"elements committed",
       [] {
         trace(2, 1, 500000, 600000);
         show_and_commit_new_elements(false, false, false);
       }},
      {"NewQuote", [] {}},
      {"elements deleted", [] { element_dbs[0].layers[1].delete_all(false); }},  // last: an empty layer is never kept
  };
  for (const auto& c : changes) {
    const uint64_t before = layer_poly_preparations;
    LAYER_POLY_SET first(1, true);
    get_layer_polygons(first);
    get_cached_layer_polygons(1);
    LAYER_POLY_SET again(1, true);
    get_layer_polygons(again);
    // These requests on an unchanged job may cost one preparation between them, or none where the
    // cache still holds the layer from the end of the previous round.
    EXPECT_LE(layer_poly_preparations - before, 1u) << c.what;
    EXPECT_DOUBLE_EQ(area_of(first), area_of(again)) << c.what;
    EXPECT_DOUBLE_EQ(area_of(first), area_of(*get_cached_layer_polygons(1))) << c.what;
    // NewQuote has to go through the command link, so its apply is left empty.
    if (std::string(c.what) == "NewQuote") EXPECT_EQ(run("NewQuote"), 0);
    else c.apply();
    const uint64_t mid = layer_poly_preparations;
    LAYER_POLY_SET after(1, true);
    get_layer_polygons(after);
    EXPECT_EQ(layer_poly_preparations, mid + 1) << c.what << " did not prepare again";
  }
}

TEST_F(AnalysisSupport, CopiesAreTheCachesAndIndependentOfIt) {
  trace(0, 1, 0, 100000);
  trace(0, 2, 0, 300000);
  LAYER_POLY_SET a(1, true), b(2, true);
  get_layer_polygons(b);
  get_layer_polygons(a);
  EXPECT_EQ(last_layer_poly_set, &a);
  const double area_a = area_of(a);
  LAYER_POLY_SET* record = get_cached_layer_polygons(1);
  EXPECT_EQ(last_layer_poly_set, record);
  EXPECT_DOUBLE_EQ(area_of(*record), area_a);
  a.clear(true);  // freeing the copy leaves the record whole
  EXPECT_DOUBLE_EQ(area_of(*get_cached_layer_polygons(1)), area_a);
  // Layer 2's trace is three times as long, so a larger area shows that the two layers' records
  // are not mixed up.
  EXPECT_GT(area_of(*get_cached_layer_polygons(2)), area_a);
}

TEST_F(AnalysisSupport, CommittingCommandElementsInvalidatesOnlyWhenSomethingCame) {
  layer_poly_cache_invalid = false;
  EXPECT_FALSE(commit_command_elements("added"));
  EXPECT_FALSE(layer_poly_cache_invalid);
  // Stages a trace on layer 4 of database 2; the commit must move it to database 0 and leave
  // nothing behind.
  trace(2, 4, 0, 1000);
  EXPECT_TRUE(commit_command_elements("added"));
  EXPECT_TRUE(layer_poly_cache_invalid);
  EXPECT_TRUE(element_dbs[0].layers[4].has_sublayers());
  EXPECT_FALSE(element_dbs[2].layers[4].has_sublayers());
}

TEST_F(AnalysisSupport, CancelIsOfferedFromTheThreshold) {
  for (int i = 0; i < 3; ++i) trace(0, 1, 0, 1000 * (i + 1));
  trace(1, 2, 0, 1000);
  const LAYER_SET layers = LAYER_SET::from_text("1-2");
  EXPECT_EQ(count_elements_upto(layers, 100), 4u);
  // Counting stops at the cap, so 2 comes back although the layers hold 4 elements across
  // databases 0 and 1.
  EXPECT_EQ(count_elements_upto(layers, 2), 2u);
  for (uint32_t threshold : {4u, 5u}) {
    COMPUTE_SCOPE scope(layers, threshold);
    EXPECT_EQ(scope.with_cancel(), threshold <= 4) << threshold;
  }
}

// A Cancel that comes after the analysis last looked for one ends the command as cancelled all the
// same, and the next command runs to its end.
TEST_F(AnalysisSupport, ACancelAfterTheLastPollStillCancels) {
  trace(0, 1, 0, 1000);
  support_body = [] {
    COMPUTE_SCOPE scope(LAYER_SET::single(1), 1);
    add_result("done\n");
    platform::cancel_port().request_cancel();
  };
  EXPECT_EQ(run("T"), 7);
  // A request left over from the first run would be seen by this poll and end the command with 7.
  support_body = [] {
    COMPUTE_SCOPE scope(LAYER_SET::single(1), 1);
    check_user_cancel();
  };
  EXPECT_EQ(run("T"), 0);
}

TEST_F(AnalysisSupport, PerLayerDriverVisitsLayersWithDataUntilStopped) {
  for (int l : {2, 5, 9}) trace(0, l, 0, 1000);
  std::vector<int> seen;
  support_body = [&] {
    for_each_layer_with_progress(
        [](int layer, void* arg) {
          static_cast<std::vector<int>*>(arg)->push_back(layer);
          // Returning false at layer 5 ends the walk, so layer 9 stays unvisited although it holds
          // data.
          return layer < 5;
        },
        &seen);
  };
  EXPECT_EQ(run("T, 1-9"), 0);
  EXPECT_EQ(seen, (std::vector<int>{2, 5}));
}

// The index against every rectangle tested one by one, shown and hidden.
TEST_F(AnalysisSupport, BlankoutIndexAgreesWithEveryRectangle) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pos(-1000000, 1000000), size(0, 80000);
  for (int i = 0; i < 60; ++i) {
    const int32_t x = pos(rng), y = pos(rng);
    add_blankout_area({x, y, x + size(rng), y + size(rng)});
  }
  add_blankout_area({5, 5, 5, 5});  // a point
  // Edges count as part of both rectangles, so touching is overlapping.
  auto brute = [](const lRECT& probe) {
    for (const lRECT& r : job_display.blankouts)
      if (r.xmin <= probe.xmax && probe.xmin <= r.xmax && r.ymin <= probe.ymax && probe.ymin <= r.ymax) return true;
    return false;
  };
  {
    BLANKOUT_INDEX hidden;
    EXPECT_FALSE(hidden.active());
    EXPECT_FALSE(hidden.overlaps(job_display.blankouts.front()));
  }
  set_blankouts_shown(true);
  BLANKOUT_INDEX index;
  ASSERT_TRUE(index.active());
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    const int32_t x = pos(rng), y = pos(rng);
    const lRECT probe{x, y, x + size(rng) / 8, y + size(rng) / 8};
    const bool expected = brute(probe);
    hits += expected;
    ASSERT_EQ(index.overlaps(probe), expected) << i;
  }
  // Guards against probes that nearly all miss, where agreement would prove little.
  EXPECT_GT(hits, 20);
  const lRECT& first = job_display.blankouts.front();
  EXPECT_TRUE(index.overlaps({first.xmax, first.ymax, first.xmax + 10, first.ymax + 10}));   // touching
  EXPECT_TRUE(index.covers_segment({first.xmax + 10, first.ymin, first.xmin, first.ymin}));  // reversed
  EXPECT_TRUE(index.overlaps({5, 5, 5, 5}));
}

}  // namespace
