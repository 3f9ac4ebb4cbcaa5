// The query commands as command lines through the automation link, on a small job built here.

#include "analysis/query_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "analysis/automation.h"
#include "analysis/tests/command_answer.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/tests/model_test_support.h"
#include "model/units.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/progress.h"

namespace {

// Layer 1 "Top, copper": two round pads and a trace, one more pad selected.
// Layer 2 (hidden, negative, scratch): a trace drawn with an obround and an arc with a square.
// Layer 3: holes of a plated, a non-plated and an unmapped tool, a 3 x 2 repeat of a plated hole and
// a round pad. Layer 4: a closed and an open routing path. Layer 5: five round pads.
class QueryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_display = job_display;
    link.temp_folder = ::testing::TempDir() + "query_commands";
    std::filesystem::create_directories(link.temp_folder);
    const uint32_t round = round_aperture(10, 10000);
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_OBROUND, 20000));
    apertures[dcode_index(11)].shape.second_size = 10000;
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_SQUARE, 10000));

    layer_attrs[1].name = "Top, copper";
    add_pad(0, 1, 1, round, 0, 0);
    add_pad(0, 1, 1, round, 100000, 0);
    add_trace(0, 1, 1, round, 0, 50000, 100000, 50000);
    add_pad(1, 1, 1, round, 50000, 0);

    layer_attrs[2].cfg.state = LAYER_NEGATIVE | LAYER_SCRATCH;
    add_trace(0, 2, 1, dcode_index(11), 0, 0, 50000, 0);
    find_or_create_bucket({0, 2, 1}, EL_ARC, dcode_index(12));
    add_arc_record(ARC_WORDS{0, 10000, 10000, 0, 200000, 0, 10000, 0});

    hole(1, TOOL_PLATED, 20000, 0, 0);
    hole(1, TOOL_PLATED, 20000, 50000, 0);
    insert_sr_stack.push({3, 2, 10000, 10000, 0});
    hole(1, TOOL_PLATED, 20000, 0, 100000);
    insert_sr_stack.clear();
    hole(2, TOOL_NON_PLATED, 30000, 100000, 0);
    hole(3, TOOL_UNDEFINED, 40000, 200000, 0);
    add_pad(0, 3, 1, round, 300000, 0);

    nc_tool_table.size[5] = 2000;
    nc_tool_table.type[5] = TOOL_ROUT;
    find_or_create_bucket({0, 4, 1}, EL_PATH, 5);
    add_path_record(new pkPOLY_D(make_poly({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}), 5));
    add_path_record(new pkPOLY_D(make_poly({{0, 0}, {30000, 40000}}, true), 5));

    for (int i = 0; i < 5; ++i) add_pad(0, 5, 1, round, i * 10000, 0);
  }
  void TearDown() override {
    model_hooks::job_changed = saved_job_changed;
    set_units(UNIT_INCH);
    job_display = saved_display;
    for (int l = 1; l <= 9; ++l) reset_layer_attr(l);
    nc_tool_table.reset();
    insert_sr_stack.clear();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  static void set_units(int unit) {
    display_unit = static_cast<int8_t>(unit);
    set_unit_globals(unit);
  }
  static void hole(int tool, uint8_t type, int32_t size, int32_t x, int32_t y) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(100 + tool, s);
    add_pad(0, 3, 1, dcode_index(100 + tool), x, y);
  }
  std::string write_file(const std::string& name, const std::string& text) const {
    const std::string path = link.temp_folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
  // Everything a query may not change: the elements, the layers' attributes and the palette.
  static std::string job_state() {
    std::string out = dump_job();
    for (int l = 1; l <= 9; ++l) out += layer_attrs[l].to_text() + "\n";
    for (uint32_t c : job_display.colours) out += std::to_string(c) + " ";
    return out;
  }

  JOB_DISPLAY_STATE saved_display;
  void (*saved_job_changed)(bool, bool) = model_hooks::job_changed;
  QUOTE_DATA link;
};

struct QUERY_CASE {
  const char* line;
  const char* answer;
};

TEST_F(QueryCommands, AnswersAndLeavesTheJobAsItWas) {
  const QUERY_CASE cases[] = {
      // Other letter case finds the command.
      {"getunits", "inch\n"},
      {"GetF10LayerNames",
       "1, Top_ copper, SIG, Positive, Paint\n2, Layer2, SIG, Negative, Scratch\n3, Layer3, SIG, Positive, Paint\n"
       "4, Layer4, SIG, Positive, Paint\n5, Layer5, SIG, Positive, Paint\n"},
      {"GetLayerVisibility, 2, 5-7, 9", "2, Off\n5, On\n6, On\n7, On\n9, On\n"},
      {"GetLayerColors, 1-3", "1, 1\n2, 2\n3, 3\n"},
      {"GetElementCounts, False, False, All",
       "L1: Pads=3, Straights=1, Arcs=0, Polygons=0, Paths=0\nL2: Pads=0, Straights=1, Arcs=1, Polygons=0, Paths=0\n"
       "L3: Pads=11, Straights=0, Arcs=0, Polygons=0, Paths=0\nL4: Pads=0, Straights=0, Arcs=0, Polygons=0, Paths=2\n"
       "L5: Pads=5, Straights=0, Arcs=0, Polygons=0, Paths=0\n"},
      {"GetElementCounts, False, True, 1-4", "L1: Pads=1, Straights=0, Arcs=0, Polygons=0, Paths=0\n"},
      // The repeat counts each of its six copies.
      {"GetDrillInfo, 3", "T1, 0.02, 8, Plated\nT2, 0.03, 1, Non-plated\nT3, 0.04, 1, ?\n"},
      // "All" names layer 0, which holds no elements: nothing to count.
      {"GetDrillInfo, all", ""},
      {"GetDrillInfo, 1", ""},
      {"GetRoutInfo, All", ""},
      {"GetRoutInfo, 4", "T5, 0.002, 2, Rout, 0.45\n"},
      {"GetRoutPathStats, 1-4", "4, 0.05, 2\n4, 0.4, 4\n"},
      {"GetDimensions, 1, All, All, False", "1, -0.005, -0.005, 0.105, 0.055\n"},
      {"GetDimensions, 0, All, Centerline, False",
       "1, 0, 0, 0.1, 0.05\n2, 0, 0, 0.21, 0.01\n3, 0, 0, 0.3, 0.11\n4, 0, 0, 0.1, 0.1\n5, 0, 0, 0.04, 0\n"},
      // Visible: the hidden layer 2 is left out.
      {"GetDimensions, 0, Visible, Centerline, True",
       "1, 0, 0, 0.1, 0.05\n3, 0, 0, 0.3, 0.11\n4, 0, 0, 0.1, 0.1\n5, 0, 0, 0.04, 0\n"},
      // An empty layer has no extents to report.
      {"GetDimensions, 7, All, All, True", ""},
      {"OnlyNCTools, 3", "NotNC, 0.3, 0, 0.01\nUnmapped, 0.2, 0, 0.04\n"},
      {"OnlyNCTools, 3, Plated",
       "NotNC, 0.3, 0, 0.01\nUnmapped, 0.2, 0, 0.04\nPTH, 0, 0.1, 0.02\n"
       "PTH, 0.05, 0, 0.02\nPTH, 0, 0, 0.02\n"},
      {"OnlyNCTools, 3, N", "NotNC, 0.3, 0, 0.01\nUnmapped, 0.2, 0, 0.04\nNTH, 0.1, 0, 0.03\n"},
      {"DrawingWithUnsuportedAperture", "2, 12, Arc, 0.2, 0.01, 0.21, 0, 0.2, 0\n2, 11, Trace, 0, 0, 0.05, 0\n"},
      {"GetRGBColorPalette",
       "1, 0, 0, 143\n2, 0, 127, 0\n3, 0, 127, 127\n4, 127, 0, 0\n5, 127, 0, 127\n6, 127, 127, 0\n"
       "7, 79, 79, 79\n8, 192, 192, 192\n9, 0, 0, 255\n10, 0, 255, 0\n11, 0, 255, 255\n12, 255, 0, 0\n"
       "13, 255, 0, 255\n14, 255, 255, 0\n15, 255, 128, 128\n"},
  };
  const std::string before = job_state();
  for (const QUERY_CASE& c : cases) {
    const COMMAND_ANSWER a = send_command(link, c.line);
    EXPECT_EQ(a.status, 0) << c.line;
    EXPECT_EQ(a.text, c.answer) << c.line;
  }
  EXPECT_TRUE(box_texts().empty());
  EXPECT_EQ(job_state(), before);
}

TEST_F(QueryCommands, LengthsFollowTheDisplayUnit) {
  set_units(UNIT_MIL);
  EXPECT_EQ(send_command(link, "GetUnits").text, "mil\n");
  EXPECT_EQ(send_command(link, "GetDrillInfo, 3").text, "T1, 20, 8, Plated\nT2, 30, 1, Non-plated\nT3, 40, 1, ?\n");
  EXPECT_EQ(send_command(link, "GetRoutPathStats, 4").text, "4, 50, 2\n4, 400, 4\n");
}

// The layer controls are refreshed after every colour change; the view is redrawn only when a
// shown layer's colour changed.
std::vector<std::pair<bool, bool>> job_changes;
void record_job_change(bool layers_changed, bool redraw) { job_changes.emplace_back(layers_changed, redraw); }

TEST_F(QueryCommands, ColourCommandsSetThePaletteAndTheLayers) {
  job_changes.clear();
  model_hooks::job_changed = record_job_change;
  EXPECT_EQ(send_command(link, "MapColorIndexToRGB, 3, 1, 2, 3").status, 0);   // layer 3's colour
  EXPECT_EQ(send_command(link, "MapColorIndexToRGB, 13, 1, 2, 3").status, 0);  // no layer's colour
  EXPECT_EQ(send_command(link, "MapColorIndexToRGB, 13, 1, 2, 3").status, 0);  // no change
  EXPECT_EQ(job_display.colours[3], 0x030201u);
  EXPECT_EQ(send_command(link, "MapLayerToColorIndex, 7, 2, 5-6").status, 0);  // layer 2 is hidden
  EXPECT_EQ(send_command(link, "MapLayerToColorIndex, 7, 1").status, 0);
  model_hooks::job_changed = saved_job_changed;
  EXPECT_EQ(job_changes, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}, {true, true}, {true, true}}));
  EXPECT_EQ(send_command(link, "MapLayerToColorIndex, 1, 1").status, 0);
  EXPECT_EQ(send_command(link, "GetLayerColors, 1-6").text, "1, 1\n2, 7\n3, 3\n4, 4\n5, 7\n6, 7\n");

  const std::string good = write_file("colours.txt", "9, 1-2\n\n  10, 4\n");
  EXPECT_EQ(send_command(link, "MapLayerColorIndeces, colours.txt").status, 0);
  EXPECT_EQ(send_command(link, "GetLayerColors, 1-4").text, "1, 9\n2, 9\n3, 3\n4, 10\n");

  // A bad third line names the file and the line, and no line of the file takes effect.
  const std::string bad = write_file("bad_colours.txt", "11, 1\n12, 2\n16, 3\n");
  const COMMAND_ANSWER a = send_command(link, "MapLayerColorIndeces, bad_colours.txt");
  EXPECT_EQ(a.status, 5);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"MapLayerColorIndeces, bad_colours.txt\nError in file '" + bad + "':\n16, 3"});
  EXPECT_EQ(send_command(link, "GetLayerColors, 1-4").text, "1, 9\n2, 9\n3, 3\n4, 10\n");
}

TEST_F(QueryCommands, CountedLinesStopAtTheErrorLimit) {
  // Five pads on layer 5 that no NC tool drills; only two lines fit under the limit.
  link.error_limit = 2;
  for (const uint8_t go_on : {0, 1}) {
    link.continue_at_limit = go_on;
    const COMMAND_ANSWER a = send_command(link, "OnlyNCTools, 5");
    EXPECT_EQ(a.status, 0) << int{go_on};
    EXPECT_EQ(a.text, "NotNC, 0.04, 0, 0.01\nNotNC, 0.03, 0, 0.01\n") << int{go_on};
    const COMMAND_ANSWER b = send_command(link, "DrawingWithUnsuportedAperture");
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(std::count(b.text.begin(), b.text.end(), '\n'), 2);
  }
  link.error_limit = 1;
  link.continue_at_limit = 0;
  EXPECT_EQ(send_command(link, "DrawingWithUnsuportedAperture").text, "2, 12, Arc, 0.2, 0.01, 0.21, 0, 0.2, 0\n");
  // The walk unwound before the limit ended the command.
  EXPECT_TRUE(insert_sr_stack.empty());
}

TEST_F(QueryCommands, BadArgumentsAnswerFiveOnceAndChangeNothing) {
  const char* const lines[] = {
      "GetLayerColors",
      "GetLayerColors, 1-x",
      "GetLayerVisibility, 300",
      "MapColorIndexToRGB, 16, 1, 2, 3",
      "MapColorIndexToRGB, 1, 256, 0, 0",
      "MapColorIndexToRGB, 1, 2, 3",
      "MapLayerToColorIndex, 0, 1",
      "MapLayerToColorIndex, 3",
      "MapLayerColorIndeces",
      "GetDimensions, 1, All, Centerline",
      "GetDimensions, 1, All, Centerline, false",
      "GetDimensions, 256, All, All, True",
      "GetElementCounts, True, on, 1",
      "GetElementCounts, True, True",
      "GetDrillInfo",
      "GetDrillInfo, x",
      "GetRoutInfo, -1",
      "GetRoutPathStats",
      "OnlyNCTools",
      "OnlyNCTools, 0",
  };
  const std::string before = job_state();
  for (const char* line : lines) {
    platform::headless_ui().reset();
    const COMMAND_ANSWER a = send_command(link, line);
    EXPECT_EQ(a.status, 5) << line;
    EXPECT_EQ(a.text, "") << line;
    EXPECT_EQ(box_texts(), std::vector<std::string>{std::string(line) + "\nBad or missing arguments"}) << line;
  }
  EXPECT_EQ(job_state(), before);
}

TEST_F(QueryCommands, VersionNamesTheApplication) {
  const COMMAND_ANSWER a = send_command(link, "GetExeVersion");
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(std::regex_match(a.text, std::regex("[^,\n]+, Lumora Dudove\n"))) << a.text;
}

TEST_F(QueryCommands, ExtentsOfANegativeLayerComeFromItsPolygons) {
  // Layer 2 is negative: with the aperture its box is that of the outlines turned positive in their
  // box grown by the tolerance, not the centre lines.
  EXPECT_EQ(send_command(link, "GetDimensions, 2, All, All, False").text, "2, -0.011, -0.011, 0.216, 0.016\n");
  EXPECT_EQ(send_command(link, "GetDimensions, 2, All, Centerline, False").text, "2, 0, 0, 0.21, 0.01\n");

  // Esc while the outlines are built cancels the command rather than answering without the layer.
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  reset_progress_timer(-0.001);  // every progress step polls
  const COMMAND_ANSWER cancelled = send_command(link, "GetDimensions, 2, All, All, False");
  reset_progress_timer(2);
  platform::headless_cancel().reset();
  EXPECT_EQ(cancelled.status, 7);
  EXPECT_EQ(cancelled.text, "");
}

}  // namespace
