// The spacing and drill commands as command lines through the automation link.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/netlist_extraction.h"
#include "analysis/spacing_analyses.h"
#include "analysis/tests/command_answer.h"
#include "formats/import_dispatcher.h"
#include "geometry/outline_distance.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "view/blankouts.h"

namespace {

class DfmCommands : public ::testing::Test {
 protected:
  void TearDown() override {
    remove_all_blankouts();
    set_blankouts_shown(false);
    for (int l = 1; l <= 4; ++l) layer_attrs[l].cfg = {LAYER_VISIBLE, 0, 0};
    nc_tool_table.reset();
    insert_sr_stack.clear();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  using ANSWER = COMMAND_ANSWER;
  ANSWER run(const std::string& line) { return send_command(link, line); }
  // A round pad of the diameter (in database units) on layer 1 unless told.
  static void pad(int32_t x, int32_t y, int32_t diameter, int layer = 1) {
    set_dcode_shape(10 + diameter % 89, APERTURE_SHAPE(SHAPE_ROUND, diameter));
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10 + diameter % 89));
    add_pad_record(x, y);
  }
  static void hole(int tool, uint8_t type, int32_t size, int32_t x, int32_t y) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(100 + tool, s);
    find_or_create_bucket({0, 3, 1}, EL_PAD, dcode_index(100 + tool));
    add_pad_record(x, y);
  }
  static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

  QUOTE_DATA link;
};

}  // namespace

TEST_F(DfmCommands, MinimumSpacingWritesCountsAndSkips) {
  // Two 0.020" pads 0.004" apart.
  pad(0, 0, 20000);
  pad(24000, 0, 20000);
  const std::string gap_a = "1, 0.01, 0, 0.014, 0\n", gap_b = "1, 0.014, 0, 0.01, 0\n";
  auto is_gap = [&](const std::string& text, const char* word) {
    return text == std::string(word) + ", " + gap_a || text == std::string(word) + ", " + gap_b;
  };
  ANSWER a = run("MinimumSpacing, 0.003, 0.005, 1");
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(is_gap(a.text, "Error")) << a.text;
  EXPECT_EQ(link.result_count, 0u);  // 0.004 is not below the count limit
  a = run("MinimumSpacing, 0.005, 0.006, 1");
  EXPECT_TRUE(is_gap(a.text, "Error")) << a.text;
  EXPECT_EQ(link.result_count, 1u);
  EXPECT_TRUE(run("MinimumSpacing, 0.003, 0.004, 1").text.empty());  // 3998: not closer

  layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
  a = run("MinimumSpacing, 0.005, 0.006, 1");
  EXPECT_TRUE(is_gap(a.text, "Warning")) << a.text;
  EXPECT_EQ(link.result_count, 0u);
  layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_NEGATIVE);

  // A shown blank-out over the gap hides it; hidden areas do not.
  add_blankout_area({11000, -2000, 13000, 2000});
  set_blankouts_shown(true);
  EXPECT_TRUE(run("MinimumSpacing, 0.003, 0.005, 1").text.empty());
  set_blankouts_shown(false);
  EXPECT_TRUE(is_gap(run("MinimumSpacing, 0.003, 0.005, 1").text, "Error"));

  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.003, 1").status, 5);  // report below count
  EXPECT_EQ(run("MinimumSpacing, 0.005").status, 5);
}

TEST_F(DfmCommands, MinimumSpacingBridgesAndErrorLimit) {
  // A row of six 0.010" pads 0.002" apart: five counted gaps.
  for (int i = 0; i < 6; ++i) pad(i * 12000, 0, 10000);
  link.error_limit = 2;
  ANSWER a = run("MinimumSpacing, 0.003, 0.003, 1");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(lines(a.text), 3) << a.text;  // the line that meets the limit is written
  link.continue_at_limit = 1;
  EXPECT_EQ(lines(run("MinimumSpacing, 0.003, 0.003, 1").text), 3);
  link.error_limit = 50;
  link.continue_at_limit = 0;
  EXPECT_EQ(lines(run("MinimumSpacing, 0.003, 0.003, 1").text), 5);
  // Between two pads 0.030" apart a small pad bridges their gap.
  clear_database(true, false);
  pad(0, 0, 10000);
  pad(40000, 0, 10000);
  EXPECT_EQ(lines(run("MinimumSpacing, 0.04, 0.04, 1").text), 1);
  pad(20000, 0, 4000);
  EXPECT_EQ(lines(run("MinimumSpacing, 0.04, 0.04, 1").text), 2);  // both halves, never the bridged gap
}

TEST_F(DfmCommands, GetMinimumSpacingPerLayer) {
  pad(0, 0, 20000);
  pad(24000, 0, 20000);
  pad(100000, 0, 20000);
  pad(0, 0, 20000, 2);
  const ANSWER a = run("GetMinimumSpacing, 1-2");
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(a.text == "1, 0.01, 0, 0.014, 0\n2, 0,0,0,0\n" || a.text == "1, 0.014, 0, 0.01, 0\n2, 0,0,0,0\n")
      << a.text;
}

TEST_F(DfmCommands, MinimumDrillRegionsLines) {
  layer_attrs[3].cfg.type = 0;
  hole(1, TOOL_PLATED, 40000, 0, 0);
  pad(0, 0, 50000);
  ANSWER a = run("MinimumDrillRegions, 3, 0.006, 0.006, 1");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.text.rfind("1, PD, 1, 0.005, 0.04, 0, 0, ", 0), 0u) << a.text;
  EXPECT_EQ(lines(a.text), 1);
  EXPECT_TRUE(run("MinimumDrillRegions, 3, 0.006, 0.005, 1").text.empty());
  // The worst cases: the ring with its aperture's size.
  EXPECT_EQ(run("GetMinimumDrillRegions, 3, 1").text, "1, PD, 1, 0.005, 0.04, 0, 0\n");

  // A plane layer without copper at the hole: PD with distance 0 and no segment.
  pad(500000, 0, 1000, 2);
  layer_attrs[2].cfg.type = LAYER_TYPE_CPU;
  EXPECT_EQ(run("MinimumDrillRegions, 3, 0.006, 0.006, 2").text, "2, PD, 1, 0, 0.04, 0, 0\n");
}

// A plated hole whose edge crosses its pad's edge has no ring: the worst PD, never a silent pass.
TEST_F(DfmCommands, DrillRegionsReportBreakout) {
  hole(1, TOOL_PLATED, 40000, 0, 0);
  pad(10000, 0, 50000);
  EXPECT_EQ(run("MinimumDrillRegions, 3, 0.006, 0.006, 1").text, "1, PD, 1, 0, 0.04, 0, 0\n");
  // A thin but whole ring elsewhere does not hide it.
  hole(1, TOOL_PLATED, 40000, 200000, 0);
  pad(200000, 0, 48000);
  EXPECT_EQ(run("GetMinimumDrillRegions, 3, 1").text, "1, PD, 1, 0, 0.04, 0, 0\n");
}

// The three worst-case slots, in the order PD, CD, CVD, each from its own layer.
TEST_F(DfmCommands, GetMinimumDrillRegionsFillsEverySlot) {
  hole(1, TOOL_PLATED, 40000, 0, 0);  // in a 0.050" pad: ring 0.005
  pad(0, 0, 50000, 1);
  pad(0, 0, 46000, 2);                         // a thinner ring on layer 2 is the worst
  hole(2, TOOL_NON_PLATED, 20000, 300000, 0);  // 0.003" from a pad
  pad(323000, 0, 20000, 1);
  pad(321000, 0, 20000, 2);                    // 0.001" on layer 2
  hole(3, TOOL_NON_PLATED, 40000, 600000, 0);  // centred in a plane's 0.030" void, its edge in copper
  set_dcode_shape(90, custom_of({ring(200000, 30000)}));
  find_or_create_bucket({0, 4, 1}, EL_PAD, dcode_index(90));
  add_pad_record(610000, 0);
  EXPECT_EQ(run("GetMinimumDrillRegions, 3, 1-2, 4").text,
            "2, PD, 1, 0.003, 0.04, 0, 0\n"
            "2, CD, 2, 0.001, 0.02, 0.3, 0\n"
            "4, CVD, 3, 0, 0.04, 0.6, 0\n");
  // The plane alone: the far holes make its CD, no hole sits in copper.
  EXPECT_EQ(run("GetMinimumDrillRegions, 3, 4").text,
            "4, CD, 2, 0.2, 0.02, 0.3, 0\n"
            "4, CVD, 3, 0, 0.04, 0.6, 0\n");
  // The distance of each kind follows its best: a CD of 0.003 on layer 1 alone.
  EXPECT_EQ(run("GetMinimumDrillRegions, 3, 1").text,
            "1, PD, 1, 0.005, 0.04, 0, 0\n"
            "1, CD, 2, 0.003, 0.02, 0.3, 0\n");
}

TEST_F(DfmCommands, MinimumDrillRegionsAllowsErrorLimitLinesPerKind) {
  // Five non-plated holes each 0.003" from a pad: five CD places.
  for (int i = 0; i < 5; ++i) {
    hole(2, TOOL_NON_PLATED, 20000, i * 100000, 0);
    pad(i * 100000 + 23000, 0, 20000);
  }
  link.error_limit = 2;
  const ANSWER a = run("MinimumDrillRegions, 3, 0.010, 0.010, 1");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(lines(a.text), 2) << a.text;
  EXPECT_NE(a.text.find(", CD, 2, 0.003, 0.02, "), std::string::npos) << a.text;
  link.error_limit = 50;
  EXPECT_EQ(lines(run("MinimumDrillRegions, 3, 0.010, 0.010, 1").text), 5);
}

TEST_F(DfmCommands, HolePairCommands) {
  // Two 0.020" holes 0.0015" apart and a 0.135" hole 0.001" from the second.
  hole(1, TOOL_PLATED, 20000, 0, 0);
  hole(1, TOOL_PLATED, 20000, 21500, 0);
  hole(2, TOOL_PLATED, 135000, 21500 + 10000 + 1000 + 67500, 0);
  ANSWER a = run("HoleSpacing, 3, 0.135, 0.002");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(lines(a.text), 2) << a.text;
  EXPECT_EQ(a.text.find("0.135, 100000, 0, 0.135"), std::string::npos);
  EXPECT_NE(a.text.find("0.02, 0.0215, 0, 0.135, 0.1, 0\n"), std::string::npos) << a.text;
  EXPECT_EQ(lines(run("HoleSpacing, 3, 0.135, 0.0012").text), 1);
  EXPECT_TRUE(run("IntersectingHoles, 3").text.empty());
  // The pair in collection order (the newest flash of a tool comes first).
  EXPECT_EQ(run("GetHoleSpacing, 3").text, "0.02, 0.0215, 0, 0.02, 0, 0\n");

  // Edges that just touch are intersecting, listed once.
  clear_database(true, false);
  hole(1, TOOL_PLATED, 20000, 0, 0);
  hole(1, TOOL_PLATED, 20000, 20000, 0);
  EXPECT_EQ(lines(run("IntersectingHoles, 3").text), 1);

  // One hole: no pair, nothing written.
  clear_database(true, false);
  hole(1, TOOL_PLATED, 20000, 0, 0);
  a = run("GetHoleSpacing, 3");
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(a.text.empty()) << a.text;
}

TEST_F(DfmCommands, RepeatedHolesAreHolesOfTheirOwn) {
  insert_sr_stack.push({2, 1, 22000, 0, 0});
  hole(1, TOOL_PLATED, 20000, 0, 0);
  insert_sr_stack.clear();
  const ANSWER a = run("HoleSpacing, 3, 0.05, 0.003");
  EXPECT_TRUE(a.text == "0.02, 0.022, 0, 0.02, 0, 0\n" || a.text == "0.02, 0, 0, 0.02, 0.022, 0\n") << a.text;
}

// The smallest gap on real copper equals the smallest over all pairs of its pieces.
TEST_F(DfmCommands, RealCopperSmallestGapEqualsAllPairs) {
  const MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  for (const char* name : {"haskell-badge-copper-top.gbr", "haskell-badge-copper-bottom.gbr"}) {
    clear_database(true, false);
    const std::string path = std::string(ANALYSIS_TEST_DATA) + "/gerber-format-examples/" + name;
    ASSERT_TRUE(import_listed_file(path.c_str(), 1)) << name;
    LAYER_POLY_SET set(1, true);
    ASSERT_TRUE(prepare_from_layer(set, 1, false, 1000));
    std::vector<pkPOLY*> pieces;
    set.build_tree();
    pg_node::for_each(set.root, [&](PG_ENTRY& e) {
      e.item.prepare(true);
      if (!e.item.is_empty()) pieces.push_back(&e.item);
    });
    ASSERT_GT(pieces.size(), 10u) << name;
    uint32_t best = NO_DISTANCE;
    for (size_t i = 0; i < pieces.size(); ++i)
      for (size_t j = i + 1; j < pieces.size(); ++j)
        if (static_cast<uint32_t>(std::max(0, pieces[i]->outer_box()->distance_to_rect(*pieces[j]->outer_box()))) <
            best)
          best = std::min(best, distance_to(*pieces[i], *pieces[j]));
    EXPECT_EQ(closest_groups(set).distance, best) << name;
    // The command's segment has that length.
    const ANSWER a = run("GetMinimumSpacing, 1");
    ASSERT_EQ(a.status, 0);
    double x1, y1, x2, y2;
    int layer;
    ASSERT_EQ(std::sscanf(a.text.c_str(), "%d, %lf, %lf, %lf, %lf", &layer, &x1, &y1, &x2, &y2), 5) << a.text;
    EXPECT_NEAR(std::hypot(x2 - x1, y2 - y1) * 1e6, best, 1.5) << name;
  }
}
