// The NC tool table as the user edits it: rows, editing, the tool a D code maps to, renumbering and
// the layer choices of the tool pages. The job is in inches (1,000,000 database units per inch).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/nc_tools_setup.h"
#include "edit/tests/edit_test_support.h"
#include "model/dcode_table.h"
#include "model/routing_path.h"
#include "utility/numbered_messages.h"

namespace {

// Exercises editing, sorting, mapping and renumbering of the NC tools, whose state is spread over
// nc_tool_table, the D codes that refer to a tool, and the paths with their counts. The helpers
// build these pieces separately, so a test can have a tool that is defined but unused, or used but
// undefined. Renumbering takes two steps: one function builds a map from new number to old, and
// transcode_tools() applies it to all three places together. Hooks and globals touched on the way
// are put back in TearDown.
class NcToolsSetup : public EditTest {
 protected:
  void TearDown() override {
    // The hooks and the three settings below are global and outlive the fixture, so a callback or
    // sort order left by one test would act in the next.
    nc_tool_hooks::reset_all();
    transcode_order = ORDER_ASCENDING;
    padmaster_layer = 1;
    last_error_number = 0;
    EditTest::TearDown();
  }

  // D<dcode> as an NC-tool shape of the tool, flashed `pads` times.
  static APERTURE& tool_dcode(int dcode, int tool, int32_t size, int pads) {
    set_dcode_shape(dcode, shape(SHAPE_NC_TOOL, size, tool));
    APERTURE& a = *aperture_by_dcode(dcode);
    // The count is written directly, without any pad records. It is what the usage figures are
    // based on.
    a.pad_count = static_cast<uint32_t>(pads);
    return a;
  }

  // A defined tool used by one flash of a D code of its own (D100 + tool).
  static void used_tool(int tool, int32_t size, int type = TOOL_PLATED) {
    tool_dcode(100 + tool, tool, size, 1);
    nc_tool_table.set({tool, size, static_cast<uint32_t>(type)});
  }

  // Adds an open path with three points that is routed with the given tool. The returned pointer
  // is the record held by the job, so a test can watch its tool number change during renumbering.
  static pkPOLY_D* add_path(int layer, int tool) {
    auto* path = new pkPOLY_D(make_poly({{0, 0}, {50000, 0}, {50000, 50000}}, true), static_cast<uint32_t>(tool));
    // The bucket is keyed by the layer and the tool, and is made ready before the record goes in.
    find_or_create_bucket({0, layer, 1}, EL_PATH, static_cast<uint32_t>(tool));
    add_path_record(path);
    return path;
  }

  static std::vector<int> sizes(std::initializer_list<int> tools) {
    std::vector<int> out;
    for (int t : tools) out.push_back(static_cast<int>(nc_tool_table.size[t]));
    return out;
  }
};

}  // namespace

TEST_F(NcToolsSetup, RowTextsAndTypeNames) {
  tool_dcode(20, 3, 32000, 4);
  // This adds D103 with one flash to the four of D20, so T3 is used five times.
  used_tool(3, 32000, TOOL_VIA);
  // 32000 units at 1,000,000 per inch are shown as 0.032, with trailing zeros dropped. The unused
  // tool on the next line has a blank count rather than 0.
  EXPECT_EQ(tool_row_texts(3), (std::array<std::string, 4>{"T3", "Via", "0.032", "5"}));
  EXPECT_EQ(tool_row_texts(9), (std::array<std::string, 4>{"T9", "?", "0.04", ""})) << "a new job's tool";
  EXPECT_EQ(tool_type_items(), "Plated, Non-plated, Tooling, Via, ?, Rout");
  EXPECT_EQ(tool_subject(4, false), "T4");
  EXPECT_EQ(tool_subject(4, true), "for selected tools");

  struct {
    const char* text;
    int type;
  } typed[] = {{"Plated", TOOL_PLATED}, {"non-PLATED", TOOL_NON_PLATED}, {"Rout", TOOL_ROUT},
               {"?", TOOL_UNDEFINED},   {"xyz", TOOL_UNDEFINED},         {"Plated ", TOOL_UNDEFINED}};
  // Case does not matter, but the rest must match exactly: "Plated " with its trailing blank is
  // not recognised and gives the undefined type.
  for (const auto& c : typed) EXPECT_EQ(tool_type_from_text(c.text), c.type) << c.text;
}

TEST_F(NcToolsSetup, ColumnSortTurnsRoundWhenAlreadyAscending) {
  used_tool(1, 30000);
  used_tool(2, 10000);
  used_tool(3, 20000);
  std::vector<int> rows = {1, 2, 3};
  // The direction comes from comparing the first and last rows as they stand. Here 30000 is above
  // 20000, so the rows are sorted ascending.
  sort_tool_rows(rows, TOOL_COLUMN_DIAMETER);
  EXPECT_EQ(rows, (std::vector<int>{2, 3, 1})) << "first row after the last: ascending";
  sort_tool_rows(rows, TOOL_COLUMN_DIAMETER);
  EXPECT_EQ(rows, (std::vector<int>{1, 3, 2})) << "first row before the last: descending";
  // No earlier column or direction is remembered. The rows are now 1, 3, 2, and since 1 is below 2
  // in the number column, even the first sort by number runs descending.
  sort_tool_rows(rows, TOOL_COLUMN_NUMBER);
  EXPECT_EQ(rows, (std::vector<int>{3, 2, 1}));
}

TEST_F(NcToolsSetup, SetToolRedrawsOnlyForAUsedToolAndCopiesToTheSelection) {
  // Static, so that the lambdas below can count without capturing anything.
  static int redraws, changes;
  // Statics keep their values when the test is repeated in one process, so they are cleared by
  // hand.
  redraws = changes = 0;
  nc_tool_hooks::aperture_shapes_changed = [] { ++redraws; };
  nc_tool_hooks::job_data_changed = [] { ++changes; };
  used_tool(2, 20000);
  // No D code refers to T5, so changing it affects nothing that is drawn. T2 below has a flash,
  // and its change asks for a redraw.
  EXPECT_TRUE(set_tool(5, 50000, tool_type_from_text("xyz")));
  EXPECT_EQ(nc_tool_table.type[5], TOOL_UNDEFINED);
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(set_tool(2, 25000, TOOL_VIA));
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(aperture_by_dcode(102)->shape.first_size, 25000) << "the registered D code follows";
  // Tool numbers end at 255; the next call is refused for its size instead.
  EXPECT_FALSE(set_tool(256, 1000, TOOL_PLATED));
  EXPECT_FALSE(set_tool(6, 1000000001, TOOL_PLATED));
  EXPECT_EQ(changes, 4) << "the job is reported changed in every case";

  // The source is part of its own selection and keeps its values, while 7 and 8 take over both
  // size and type.
  copy_tool_to(2, {2, 7, 8});
  EXPECT_EQ(sizes({7, 8}), (std::vector<int>{25000, 25000}));
  EXPECT_EQ(nc_tool_table.type[8], TOOL_VIA);
}

TEST_F(NcToolsSetup, MapModeFindsOrDefinesTheToolOfTheSize) {
  const uint32_t d10 = round_aperture(10, 50000);  // 0.05"
  bool changed = false;
  used_tool(1, 30000);
  NC_TOOL t = initial_map_tool(apertures[d10], changed);
  // T1 is defined with another size, so the search moves on to T2 and defines it there as plated
  // with 50000.
  EXPECT_EQ(t.tool, 2) << "the first free tool";
  EXPECT_EQ(t.size, 50000);
  EXPECT_EQ(t.type, TOOL_PLATED);
  EXPECT_TRUE(changed);

  // Cleared again, so that the check below shows this call left it false.
  changed = false;
  t = initial_map_tool(apertures[d10], changed);
  EXPECT_EQ(t.tool, 2) << "now a defined tool of that size";
  EXPECT_FALSE(changed);

  // No free tool: the first tool without registered D codes, and nothing changes.
  for (int tool = 1; tool <= 255; ++tool) nc_tool_table.set({tool, 1000 + tool, TOOL_PLATED});
  // Zero flashes are enough: a registered D code alone makes T1 unsuitable, and the choice falls
  // on T2 with its own size of 1002.
  tool_dcode(20, 1, 1001, 0);
  const uint32_t d11 = round_aperture(11, 77000);
  changed = false;
  t = initial_map_tool(apertures[d11], changed);
  EXPECT_EQ(t.tool, 2);
  EXPECT_EQ(t.size, 1002);
  EXPECT_FALSE(changed);

  // A shape that is already a tool keeps it.
  EXPECT_EQ(initial_map_tool(*aperture_by_dcode(20), changed).tool, 1);
}

TEST_F(NcToolsSetup, ClaimFreeToolTakesOnlyFreeToolsForADefinedDescriptor) {
  used_tool(3, 30000);
  struct {
    NC_TOOL descriptor;
    int tool;
    bool claimed;
  } cases[] = {{{0, 40000, TOOL_PLATED}, 5, true},
               {{0, 40000, TOOL_UNDEFINED}, 6, false},
               {{0, 40000, TOOL_PLATED}, 3, false},
               {{0, 40000, TOOL_PLATED}, 0, false}};
  // A claim needs a defined type in the descriptor and a free tool number. T3 is taken, 0 is not a
  // tool, and the undefined descriptor is refused although T6 is free.
  for (const auto& c : cases) EXPECT_EQ(claim_free_tool(c.descriptor, c.tool), c.claimed) << c.tool;
  EXPECT_EQ(nc_tool_table.type[5], TOOL_PLATED);
  EXPECT_EQ(nc_tool_table.size[5], 40000u);
  EXPECT_EQ(nc_tool_table.type[6], TOOL_UNDEFINED);
}

TEST_F(NcToolsSetup, TranscodeSelectedMapsTheRange) {
  struct CASE {
    std::vector<int> selected;
    int start;
    std::vector<std::pair<int, int>> moved;  // new, old (all others identity); empty: no map
    int error;
  } cases[] = {
      {{3, 7}, 1, {{1, 3}, {2, 7}, {3, 1}, {7, 2}}, 0},
      {{1, 2}, 1, {}, 0},
      {{2, 9}, 9, {{9, 2}, {10, 9}, {2, 10}}, 0},
      {{5}, 255, {{255, 5}, {5, 255}}, 0},
      {{5, 6}, 255, {}, 68},
  };
  // Selected tools go to consecutive numbers from start, and the tools they displace fill the
  // vacated ones. With {3, 7} from 1, T3 becomes 1 and T7 becomes 2, while T1 and T2 go to 3 and
  // 7. With {2, 9} from 9, T9 moves on to 10, so it is T10 that ends up at 2.
  for (const CASE& c : cases) {
    last_error_number = 0;
    const std::vector<int> map = transcode_selected_map(c.selected, c.start);
    EXPECT_EQ(last_error_number, c.error) << c.start;
    // An empty map stands for two outcomes: the tools are already in place, or the range is
    // invalid. The error number tells them apart.
    if (c.moved.empty()) {
      EXPECT_TRUE(map.empty()) << c.start;
      continue;
    }
    ASSERT_EQ(map.size(), 256u);
    std::vector<int> expected(256);
    for (int i = 0; i < 256; ++i) expected[i] = i;
    for (auto [to, from] : c.moved) expected[to] = from;
    EXPECT_EQ(map, expected) << c.start;
  }
  last_error_number = 0;
  transcode_selected_map({5, 6}, 255);
  // Must stop the test when it fails, since the next check dereferences the pointer.
  ASSERT_NE(recorded_error(), nullptr);
  EXPECT_NE(recorded_error()->text.find("Transcoding range T255-T256 is invalid.\nLargest legal tool code is 255"),
            std::string::npos);
}

TEST_F(NcToolsSetup, TranscodeMovesListSizeTypeAndPathsTogetherAndRenumbersPaths) {
  used_tool(3, 30000, TOOL_VIA);
  used_tool(7, 70000);
  used_tool(1, 10000, TOOL_ROUT);
  pkPOLY_D* path = add_path(2, 1);
  ASSERT_EQ(path_counts[1], 1u);
  used_tool(5, 50000);
  add_path(2, 5);

  // The map is 1 from 3, 2 from 7, 3 from 1 and 7 from 2. Three defined tools move; the free T2
  // goes along but is not counted, and its default size of 40000 turns up at T7.
  EXPECT_EQ(transcode_tools(transcode_selected_map({3, 7}, 1), 255), 3);
  EXPECT_EQ(sizes({1, 2, 3, 5, 7}), (std::vector<int>{30000, 70000, 10000, 50000, 40000}));
  EXPECT_EQ(nc_tool_table.type[1], TOOL_VIA);
  EXPECT_EQ(nc_tool_table.type[3], TOOL_ROUT);
  EXPECT_EQ(nc_tool_table.type[7], TOOL_UNDEFINED) << "old T2 was free";
  EXPECT_EQ(aperture_by_dcode(103)->shape.tool_number(), 1);
  EXPECT_EQ(aperture_by_dcode(107)->shape.tool_number(), 2);
  EXPECT_EQ(aperture_by_dcode(101)->shape.tool_number(), 3);
  EXPECT_EQ(path->tool, 3u);
  EXPECT_EQ(path_counts[3], 1u);
  EXPECT_EQ(path_counts[1], 0u);
  EXPECT_EQ(path_counts[5], 1u) << "a tool that keeps its number keeps its paths";
  // One flash of D101 plus one path, both of which came over from T1.
  EXPECT_EQ(tool_usage_count(3), 2u);
  EXPECT_EQ(status_line_text, "3 tools transcoded");

  EXPECT_EQ(transcode_tools(transcode_selected_map({1, 2}, 5), 255), 3) << "free T6 moving to 2 is no move";
  // A map that names 0 as the source everywhere moves no tool.
  EXPECT_EQ(transcode_tools(std::vector<int>(256, 0), 255), 0);
  EXPECT_EQ(status_line_text, "Nothing transcoded");
}

// An undefined tool whose D codes move to a number that was unused: the D codes must land on a
// tool of their own size, not keep the number's old size.
TEST_F(NcToolsSetup, TranscodeKeepsTheDcodesOfAnUndefinedToolOnTheirSize) {
  APERTURE& d20 = tool_dcode(20, 4, 33000, 2);
  nc_tool_table.type[4] = TOOL_UNDEFINED;
  // A leftover size on the unused target number, different on purpose from the 33000 of the D
  // code.
  nc_tool_table.set_size(9, 90000);
  std::vector<int> map(256);
  for (int i = 0; i < 256; ++i) map[i] = i;
  map[9] = 4;
  map[4] = 9;
  // T4 counts as moved because D codes refer to it, although its type is undefined. T9 has none
  // and is not counted.
  EXPECT_EQ(transcode_tools(map, 255), 1);
  EXPECT_EQ(d20.shape.tool_number(), 9);
  EXPECT_EQ(nc_tool_table.size[9], 33000u);
  EXPECT_EQ(d20.shape.first_size, 33000);
  EXPECT_EQ(tool_usage_count(9), 2u);
  EXPECT_EQ(tool_usage_count(4), 0u);
}

TEST_F(NcToolsSetup, TranscodeBySizeOrders) {
  used_tool(1, 20000, TOOL_VIA);
  used_tool(2, 40000, TOOL_PLATED);
  used_tool(3, 40000, TOOL_PLATED);
  used_tool(4, 10000, TOOL_VIA);
  struct {
    int order;
    std::vector<int> map;
  } cases[] = {
      {ORDER_ASCENDING, {0, 4, 1, 2, 3}},
      {ORDER_ASCENDING_BY_TYPE, {0, 2, 3, 4, 1}},
      {ORDER_DESCENDING, {0, 2, 3, 1, 4}},
      {ORDER_DESCENDING_BY_TYPE, {0, 2, 3, 1, 4}},
  };
  // Index n holds the old number of the tool that becomes n, and index 0 is not a tool. T2 and T3
  // have equal sizes and stay in number order in each variant, descending ones included. By type,
  // the plated tools come before the vias, so ascending gives 2, 3, then 4, 1.
  for (const auto& c : cases) EXPECT_EQ(transcode_order_map(c.order), c.map) << c.order;

  // T2, T3 and T1 become 1, 2 and 3.
  EXPECT_EQ(transcode_all(ORDER_DESCENDING), 3) << "T4 keeps its number";
  EXPECT_EQ(sizes({1, 2, 3, 4}), (std::vector<int>{40000, 40000, 20000, 10000}));
  EXPECT_EQ(aperture_by_dcode(102)->shape.tool_number(), 1);
  EXPECT_EQ(aperture_by_dcode(103)->shape.tool_number(), 2);
  EXPECT_EQ(aperture_by_dcode(101)->shape.tool_number(), 3);
}

TEST_F(NcToolsSetup, ToolLayerModesAndThePadmasterSearch) {
  // A null label means that this mode has no destination layer to ask for.
  EXPECT_EQ(tool_layers_mode(5).destination_label, nullptr) << "the layers-to-check page";
  EXPECT_STREQ(tool_layers_mode(1).destination_label, "&Padmaster Layer:");
  EXPECT_STREQ(tool_layers_mode(2).destination_label, "&Fill Layer:");
  EXPECT_STREQ(tool_layers_mode(3).destination_label, "&First New Shapes Layer:");
  for (int mode : {1, 4, 7}) EXPECT_FALSE(tool_layers_mode(mode).offers_same) << mode;
  for (int mode : {2, 3, 6}) EXPECT_TRUE(tool_layers_mode(mode).offers_same) << mode;
  EXPECT_TRUE(tool_layers_mode(7).stores_padmaster);

  const uint32_t d10 = round_aperture(10, 1000);
  for (int layer : {1, 3, 4, 6}) add_pad(0, layer, 1, d10, 0, 0);
  layer_attrs[3].cfg.type = 9;  // MSU
  layer_attrs[4].cfg.type = 2;  // DRI, hidden
  layer_attrs[4].cfg.state = 0;
  layer_attrs[6].cfg.type = 1;  // PAD
  // Layer 3 is visible and comes first, but a visible PAD layer is preferred to a mask layer. The
  // DRI layer 4 is hidden and does not take part.
  EXPECT_EQ(find_padmaster_layer(1), 6);
  layer_attrs[6].cfg.state = 0;
  EXPECT_EQ(find_padmaster_layer(1), 3) << "no visible PAD or DRI layer: the mask layer";
  layer_attrs[4].cfg.state = LAYER_VISIBLE;
  // Once visible, the DRI layer is preferred to the mask layer as well.
  EXPECT_EQ(find_padmaster_layer(1), 4);
  layer_attrs[3].cfg.type = 0;
  layer_attrs[4].cfg.type = 0;
  layer_attrs[1].cfg.state = 0;
  // With no suitable type left, visibility decides. Layer 2 is chosen although it holds no pads.
  EXPECT_EQ(find_padmaster_layer(1), 2) << "a hidden current layer gives way to the first visible layer";
}
