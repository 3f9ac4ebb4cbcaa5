// The contour commands as command lines through the automation link.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_records.h"
#include "analysis/tests/command_answer.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

constexpr int32_t MIL = 1000;

class ContourCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    install_selection_filter();
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10 * MIL));
    char pattern[] = "/tmp/contour-commands-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    selection_filter.restore_defaults();
    model_hooks::reset_all();
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  using ANSWER = COMMAND_ANSWER;
  ANSWER run(const std::string& line) { return send_command(link, line); }
  static EL_REC* pad(int layer, int32_t x, int32_t y) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10));
    add_pad_record(x, y);
    return b->first;
  }
  static EL_REC* trace(int layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(10));
    add_trace_record(x1, y1, x2, y2);
    return b->first;
  }
  static void plane(int layer, const lRECT& box) {
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new lPOLYGROUP(lPOLY(box));
    add_polygon_record(g);
  }
  static std::vector<EL_REC*> selected(int layer) {
    std::vector<EL_REC*> out;
    for (uint8_t type = EL_PAD; type <= EL_PATH; ++type)
      for (const DBP& d : layer_records(1, layer, type)) out.push_back(static_cast<EL_REC*>(d.record));
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<EL_REC*> sorted(std::vector<EL_REC*> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string pads_file(const std::string& text) {
    const std::string path = folder + "/pads.txt";
    std::ofstream(path) << text;
    return path;
  }
  static std::string shown_text() {
    std::string out;
    for (const auto& b : platform::headless_ui().boxes()) out += b.text + "\n";
    return out;
  }

  QUOTE_DATA link;
  std::string folder;
};

}  // namespace

TEST_F(ContourCommands, SelectElementsDelimitedByAContour) {
  plane(9, {0, 0, 100 * MIL, 100 * MIL});  // the contour
  EL_REC* in = pad(1, 50 * MIL, 50 * MIL);
  EL_REC* out = pad(1, 300 * MIL, 50 * MIL);
  EL_REC* crossing = trace(1, 50 * MIL, 20 * MIL, 200 * MIL, 20 * MIL);
  EL_REC* outside_trace = trace(1, 150 * MIL, 80 * MIL, 250 * MIL, 80 * MIL);
  EL_REC* other_layer = pad(2, 50 * MIL, 50 * MIL);
  struct CASE {
    const char* line;
    std::vector<EL_REC*> expected;
  };
  const CASE cases[] = {
      {"SelectElementsDelimitedBy, 9, Yes, Any, No, 1", {in, crossing}},
      {"SelectElementsDelimitedBy, 9, No, Any, No, 1", {out, crossing, outside_trace}},
      {"SelectElementsDelimitedBy, 9, No, Traces, No, 1", {crossing, outside_trace}},
      {"SelectElementsDelimitedBy, All, Yes, Any, No, 1", {in, out, crossing, outside_trace}},
      {"SelectElementsDelimitedBy, All, No, Pads, No, 1-2", {in, out, other_layer}},
  };
  for (const CASE& c : cases) {
    const ANSWER a = run(c.line);
    ASSERT_EQ(a.status, 0) << c.line;
    std::vector<EL_REC*> got = selected(1);
    const std::vector<EL_REC*> layer2 = selected(2);
    got.insert(got.end(), layer2.begin(), layer2.end());
    EXPECT_EQ(sorted(got), sorted(c.expected)) << c.line;
    EXPECT_EQ(selection_filter.type_row, 0) << "the type row goes back";
  }
}

TEST_F(ContourCommands, SelectElementsDelimitedByRefusesAnUnknownType) {
  pad(1, 0, 0);
  const ANSWER a = run("SelectElementsDelimitedBy, All, Yes, Doughnuts, No, 1");
  EXPECT_EQ(a.status, QUOTE_ERROR);
  EXPECT_TRUE(selected(1).empty());
  EXPECT_EQ(selection_filter.all_dcodes, 1);
}

TEST_F(ContourCommands, ValidateSwollenPadsFindsCopperAndOtherPadsInReach) {
  // Plane A with a 20-mil square hole, plane B 20 mils to its right.
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* a = new lPOLYGROUP(lPOLY(lRECT{0, 0, 100 * MIL, 100 * MIL}));
  a->add_copy(lPOLY(lRECT{40 * MIL, 40 * MIL, 60 * MIL, 60 * MIL}));
  add_polygon_record(a);
  plane(1, {120 * MIL, 0, 220 * MIL, 100 * MIL});
  // List 0: a pad on copper, one in the middle of the hole (10 mils from its edge). List 1: a pad on
  // each plane, 5 mils from the gap, 30 mils apart.
  const std::string file = pads_file(
      "Pad, No, 0.010, X0.01, Y0.01\n"
      "Pad, No, 0.010, X0.05, Y0.05\n"
      "Pad, Yes, 0.010, X0.095, Y0.05\n"
      "Pad, Yes, 0.010, X0.125, Y0.05\n");
  const std::string on_copper = "ToBlob, 0.01, 0.01, 0.01, 0.01\n", in_hole = "ToBlob, 0.05, 0.05, 0.05, 0.05\n";
  const std::string pads_meet = "ToPad, 0.095, 0.05, 0.125, 0.05\nToPad, 0.125, 0.05, 0.095, 0.05\n";
  const std::string planes_reached = "ToBlob, 0.095, 0.05, 0.12, 0.05\nToBlob, 0.125, 0.05, 0.1, 0.05\n";
  struct CASE {
    const char* swell;
    std::string expected;
  };
  const CASE cases[] = {
      {"0.004", on_copper},
      {"0.006", on_copper + in_hole},
      {"0.011", on_copper + in_hole + pads_meet},
      {"0.020", on_copper + in_hole + planes_reached + pads_meet},
  };
  for (const CASE& c : cases) {
    const ANSWER answer = run(std::string("ValidateSwollenPads, 1, ") + c.swell + ", " + file);
    ASSERT_EQ(answer.status, 0) << c.swell << shown_text();
    EXPECT_EQ(answer.text, c.expected) << c.swell;
  }
}

// A pad standing in a pour's clearance is copper under a swollen pad at its centre, whichever of the
// two the layer holds first: the pour's outline around the centre does not hide the pad.
TEST_F(ContourCommands, ValidateSwollenPadsSeesAPadInAPoursClearance) {
  const std::string file = pads_file("Pad, No, 0.004, X0.05, Y0.05\n");
  for (bool pour_first : {true, false}) {
    SCOPED_TRACE(pour_first);
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10 * MIL));
    auto pour = [] {
      find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{0, 0, 100 * MIL, 100 * MIL}));
      g->add_copy(lPOLY(lRECT{30 * MIL, 30 * MIL, 70 * MIL, 70 * MIL}));
      add_polygon_record(g);
    };
    if (pour_first) pour();
    pad(1, 50 * MIL, 50 * MIL);
    if (!pour_first) pour();
    const ANSWER answer = run("ValidateSwollenPads, 1, 0.001, " + file);
    ASSERT_EQ(answer.status, 0) << shown_text();
    EXPECT_EQ(answer.text, "ToBlob, 0.05, 0.05, 0.05, 0.05\n");
  }
}

TEST_F(ContourCommands, ValidateSwollenPadsRejectsBadFiles) {
  plane(1, {0, 0, 100 * MIL, 100 * MIL});
  struct CASE {
    const char* text;
    const char* message;
  };
  const CASE cases[] = {
      {"Pad, Yes, 0.010, X0.5, Y0.5\n", "Pads don't match original data"},
      {"Hole, No, 0.010, X0.05, Y0.05\n", "Error in file"},
      {"Pad, No, 0.010, 0.05, 0.05\n", "Error in file"},
  };
  for (const CASE& c : cases) {
    platform::headless_ui().reset();
    const ANSWER a = run("ValidateSwollenPads, 1, 0.006, " + pads_file(c.text));
    EXPECT_EQ(a.status, QUOTE_ERROR) << c.text;
    EXPECT_TRUE(a.text.empty()) << c.text;
    EXPECT_NE(shown_text().find(c.message), std::string::npos) << c.text << shown_text();
  }
}

TEST_F(ContourCommands, ClipToPolyCutsIntoTheTargetAndItIsMeasuredFresh) {
  plane(9, {0, 0, 100 * MIL, 100 * MIL});
  trace(1, 50 * MIL, 50 * MIL, 300 * MIL, 50 * MIL);
  pad(1, 20 * MIL, 20 * MIL);
  pad(1, 500 * MIL, 500 * MIL);
  plane(3, {2000 * MIL, 0, 2100 * MIL, 100 * MIL});
  ASSERT_EQ(run("GetMinimumSpacing, 3").text, "3, 0,0,0,0\n");
  const ANSWER a = run("ClipToPoly, Yes, 0, 9, 1, 3");
  ASSERT_EQ(a.status, 0) << shown_text();
  // Inside (unselected): the pad and the trace's inner piece; outside (selected): the far pad and the
  // trace's outer piece; the old plane stays.
  EXPECT_EQ(layer_records(0, 3, EL_PAD).size(), 1u);
  EXPECT_EQ(layer_records(0, 3, EL_POLYGON).size(), 2u);
  EXPECT_EQ(layer_records(1, 3, EL_PAD).size(), 1u);
  EXPECT_EQ(layer_records(1, 3, EL_POLYGON).size(), 1u);
  EXPECT_EQ(layer_records(0, 1, EL_TRACE).size(), 1u) << "the data layer keeps its elements";
  const ANSWER spacing = run("GetMinimumSpacing, 3");
  EXPECT_NE(spacing.text, "3, 0,0,0,0\n") << "the clipped copper was measured";
}

// A layer of long slivers, all in the top cell of the layer's tree (each crosses its centre line):
// the pads are found among them by the set's index, a few entries per pad, with the answers a scan
// of every sliver gives. Slivers 2 mils high every 6 mils; list 0 pads 0.002 across at offsets
// above a sliver (on it, or between it and the next one: no copper holds the centre); list 1 pads
// 0.009 across on a sliver, reaching the next one up and not the one below.
TEST_F(ContourCommands, ValidateSwollenPadsAmongLongSlivers) {
  constexpr int SLIVERS = 1000, PADS = 200;
  constexpr int32_t HALF = MIL / 2, PITCH = 6 * MIL, LENGTH = 2000 * MIL;
  for (int k = 0; k < SLIVERS; ++k) plane(1, {0, k * PITCH, LENGTH, k * PITCH + 2 * MIL});
  auto inch = [](int32_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v / 1e6);
    return std::string(text);
  };
  const int32_t offsets[] = {MIL, 2 * MIL + HALF, 3 * MIL, 4 * MIL, 6 * MIL - 3 * HALF};
  std::string first, second, first_found, second_found;
  for (int i = 0; i < PADS; ++i) {
    const int32_t x = 20 * MIL + (i % 90) * 20 * MIL;
    const int32_t offset = offsets[i % std::size(offsets)], y0 = (i * 4 % SLIVERS) * PITCH + offset;
    first += "Pad, No, 0.002, X" + inch(x) + ", Y" + inch(y0) + "\n";
    if (offset == MIL) first_found += "ToBlob, " + format_segment({x, y0, x, y0}) + "\n";
    const int32_t k = (i * 3 + 1) % (SLIVERS - 1), y1 = k * PITCH + 3 * HALF;
    second += "Pad, Yes, 0.009, X" + inch(x) + ", Y" + inch(y1) + "\n";
    second_found += "ToBlob, " + format_segment({x, y1, x, (k + 1) * PITCH}) + "\n";
  }
  struct CASE {
    const char* what;
    int pads;
    std::string file, expected;
  };
  const CASE cases[] = {{"list 0", PADS, first, first_found},
                        {"both lists", 2 * PADS, first + second, first_found + second_found}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = layer_poly_entries_tested;
    const ANSWER answer = run("ValidateSwollenPads, 1, 0.0005, " + pads_file(c.file));
    ASSERT_EQ(answer.status, 0) << shown_text();
    EXPECT_EQ(answer.text, c.expected);
    const uint64_t tested = layer_poly_entries_tested - before;
    EXPECT_GT(tested, 0u) << "the searches run through the set";
    EXPECT_LT(tested, uint64_t(c.pads) * SLIVERS / 8) << "a scan tests every sliver for every pad";
  }
}
