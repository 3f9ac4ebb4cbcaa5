// The layer table's many-layer commands on small jobs: where the layers and their attributes go,
// the refusals with their texts, and the path rewrites of layer names.

#include "edit/layer_table_commands.h"

#include "edit/layer_operations.h"
#include "edit/tests/edit_test_support.h"

namespace {

// Runs the commands that move, order, renumber, insert, rename and delete whole layers, and checks
// them through the returned count, status_line_text and the attribute table they leave. Layers are
// loaded by flashing one pad on each, because the commands tell a layer with data from one that
// merely has a name. names() then folds a range of the table into one string, so a single
// comparison shows where each layer ended up. The pads share one aperture, which lets the undo
// test count them again at the end.
uint32_t d10() { return round_aperture(10, 100); }

// The pad is what makes the layer loaded; the name "L" plus the starting number then shows where
// it came from after a move. The board number defaults to 0 and replaces whatever number the layer
// carried before.
void add_layer(int layer, uint8_t board_layer = 0) {
  add_pad(0, layer, 1, d10(), 1000, layer * 1000);
  layer_attrs[layer].name = "L" + std::to_string(layer);
  layer_attrs[layer].cfg.bnum = board_layer;
}

// "L4 L5 ." for layers 4..6: each layer's name, "." for an unnamed one, "*" marking one without data.
std::string names(int first, int last) {
  std::string out;
  for (int layer = first; layer <= last; ++layer) {
    // Every entry is at least one character long, so an empty string can mean nothing but the
    // first layer.
    if (!out.empty()) out += ' ';
    out += layer_attrs[layer].name.empty() ? "." : layer_attrs[layer].name;
    if (!layer_attrs[layer].name.empty() && !layer_has_elements(layer)) out += '*';
  }
  return out;
}

using LayerTableCommands = EditTest;

}  // namespace

TEST_F(LayerTableCommands, MoveDownAndUpOfALoadedRun) {
  for (int layer = 4; layer <= 6; ++layer) add_layer(layer);
  // The block is the loaded run that starts at the given layer, here 4-6. Moving down needs the
  // layer after the run to be free: 7 is, so the run lands on 5-7 and 4 is left empty.
  EXPECT_TRUE(move_layer_block_enabled(4, 1));
  EXPECT_EQ(move_layer_block(4, 1), 3);
  EXPECT_EQ(status_line_text, "3 layers moved");
  EXPECT_EQ(names(4, 7), ". L4 L5 L6");
  EXPECT_TRUE(move_layer_block_enabled(5, -1));
  EXPECT_EQ(move_layer_block(5, -1), 3);
  EXPECT_EQ(names(4, 7), "L4 L5 L6 .");

  add_layer(1);
  add_layer(3);
  // There is no layer 0 to move into, so a run that starts at layer 1 cannot go up.
  EXPECT_FALSE(move_layer_block_enabled(1, -1)) << "layer 1";
  // Layer 2 is free, but the block is taken from layer 4 itself, not from the start of the run
  // 3-6. Layer 3 therefore blocks it, and the call that follows returns 0 and changes nothing.
  EXPECT_FALSE(move_layer_block_enabled(4, -1)) << "a loaded layer before";
  EXPECT_EQ(move_layer_block(4, -1), 0);
  add_layer(255);
  EXPECT_FALSE(move_layer_block_enabled(255, 1));
  EXPECT_EQ(move_layer_block(255, 1), 0);
  EXPECT_EQ(names(1, 7), "L1 . L3 L4 L5 L6 .");
}

TEST_F(LayerTableCommands, OrderByBoardLayer) {
  add_layer(1, 1);
  add_layer(2, 2);
  add_layer(3, 3);
  EXPECT_EQ(order_layers_by_board_layer(), 0);
  EXPECT_EQ(status_line_text, "Layers are already ordered");

  layer_attrs[4].name = "empty";  // board number 9: no loaded layer carries it
  layer_attrs[4].cfg.bnum = 9;
  // Board number 0 sorts behind the numbered layers rather than in front of them.
  add_layer(5, 0);
  add_layer(6, 1);
  layer_attrs[6].colour = 12;
  // The order becomes L1 (1), L6 (1), L2 (2), L3 (3), L5 (0). Layers with equal board numbers keep
  // their table order, so L1 stays ahead of L6. L6, L2 and L3 change places, which gives the count
  // of 3.
  EXPECT_EQ(order_layers_by_board_layer(), 3) << "layer 5 (board number 0, last) stays";
  EXPECT_EQ(status_line_text, "3 layers transferred");
  EXPECT_EQ(names(1, 6), "L1 L6 L2 L3 L5 .") << "the empty layer of board number 9 is gone";
  EXPECT_EQ(layer_attrs[2].colour, 12) << "attributes travel with the layer";
  EXPECT_TRUE(layer_attrs[6].is_default(6));
}

TEST_F(LayerTableCommands, RenumberGivesEveryLayerItsOwnNumber) {
  // Two layers share board number 5, and neither is layer 5. Renumbering gives them 2 and 3, and a
  // second run finds nothing left to change.
  add_layer(2, 5);
  add_layer(3, 5);
  EXPECT_EQ(renumber_board_layers(), 2) << "the other layers carry their own numbers";
  EXPECT_EQ(layer_attrs[3].cfg.bnum, 3);
  EXPECT_EQ(renumber_board_layers(), 0);
  EXPECT_EQ(status_line_text, "No layers renumbered");
}

TEST_F(LayerTableCommands, InsertSelectionPushesLoadedLayersDownOnlyAsFarAsNeeded) {
  struct CASE {
    std::vector<int> loaded;
    std::vector<int> selected;
    int cursor;
    // Counts the selected layers that moved; loaded layers pushed aside to make room are not
    // included.
    int moved;
    const char* layers_1_to_10;
    const char* status;
  } cases[] = {
      // The destination is free: the block just moves.
      {{2, 3}, {2, 3}, 6, 2, ". . . . . L2 L3 . . .", "2 layers moved"},
      // s = D: nothing.
      {{2, 3}, {2, 3}, 2, 0, ". L2 L3 . . . . . . .", ""},
      // Loaded destination: 5 is pushed to 6 (the gap at 6 absorbed), 8 stays.
      {{1, 5, 8}, {1}, 5, 1, ". . . . L1 L5 . L8 . .", "One layer moved"},
      // Two places needed: 5-6 move two down, absorbing the gaps 7 and 9 only as far as needed.
      {{1, 2, 5, 6, 8}, {1, 2}, 5, 2, ". . . . L1 L2 L5 L6 L8 .", "2 layers moved"},
      // Empty ends of the selection are trimmed.
      {{3}, {2, 3, 4}, 8, 1, ". . . . . . . L3 . .", "One layer moved"},
      {{}, {2, 3}, 8, 0, ". . . . . . . . . .", "No loaded layers in selection"},
  };
  // In the fourth case L1 and L2 take 5 and 6, so L5 goes to 7, L6 to 8, and L8 gives way to 9.
  // The result is still 2, although five layers changed place.
  for (const CASE& c : cases) {
    for (int layer : c.loaded) add_layer(layer);
    LAYER_SET selected;
    for (int layer : c.selected) selected.set(layer, true);
    // The case where source and destination coincide expects an empty status, so the text of the
    // previous case must not linger.
    status_line_text.clear();
    EXPECT_EQ(insert_selection(selected, c.cursor), c.moved) << c.cursor;
    EXPECT_EQ(names(1, 10), c.layers_1_to_10) << c.cursor;
    EXPECT_EQ(status_line_text, c.status);
    // Each case assumes an empty table; pads or names left from this one would appear in the next
    // string.
    clear_database(true, true);
    reset_all_layers();
  }
}

TEST_F(LayerTableCommands, InsertSelectionNeedsRoomBeforeTheEnd) {
  // Layers 250-255 form a run without a gap up to the last layer, so not even one place can be
  // opened at 250.
  for (int layer = 250; layer <= 255; ++layer) add_layer(layer);
  add_layer(2);
  const std::string before = dump_job();
  EXPECT_EQ(insert_selection(LAYER_SET::single(2), 250), 0);
  EXPECT_EQ(status_line_text, "Not enough room after layer 250");
  // The refusal comes before anything is moved: the whole job dump is unchanged, not just the
  // selected layer.
  EXPECT_EQ(dump_job(), before);
  add_layer(3);
  EXPECT_EQ(insert_selection(LAYER_SET::from_range({2, 3}), 255), 0) << "the block would end past 255";
  EXPECT_EQ(status_line_text, "Not enough room after layer 255");
}

TEST_F(LayerTableCommands, GuessTypesAndViaSpans) {
  add_layer(1);
  layer_attrs[1].name = "board.drl";
  layer_attrs[2].name = "notes";
  const int changed = guess_layer_types();
  EXPECT_GE(changed, 1);
  EXPECT_TRUE(is_drill_layer(1));
  // A second pass over the same names must find nothing to do, otherwise guessing would report
  // changes each time it ran.
  EXPECT_EQ(guess_layer_types(), 0);
  EXPECT_EQ(status_line_text, "No layer types changed");

  layer_attrs[1].name = "L1-L4 vias.drl";
  layer_attrs[1].cfg.type = 3;  // a via type: its name carries the span
  // "L1-L4" counts both ends and the layers between them, giving 1, 2, 3 and 4.
  EXPECT_EQ(via_span_preselection(1).count(), 4);
  EXPECT_EQ(via_span_preselection(2).count(), 0) << "no span in the name";
  LAYER_SET boards;
  boards.set(2, true);
  // A span needs two ends, so a single board layer is refused.
  EXPECT_FALSE(setup_via_layer(1, boards));
  EXPECT_EQ(status_line_text, "You need to pick a range of board layers");
  boards.set(6, true);
  EXPECT_TRUE(setup_via_layer(1, boards));
  // The lowest and highest picked layers, 2 and 6, become the span. It replaces the old "L1-L4" at
  // the front while the rest of the name stays.
  EXPECT_EQ(layer_attrs[1].name, "L2L6 vias.drl");
}

TEST_F(LayerTableCommands, PathChoices) {
  struct CASE {
    const char* name;
    int choice;
    const char* expected;
  } cases[] = {
      {"/home/a/job/top.gbr", PATH_STRIP, "top.gbr"},
      {"C:\\cam\\top.gbr", PATH_STRIP, "top.gbr"},
      {"/work/cur/sub/top.gbr", PATH_RELATIVE_TO_CURRENT, "sub/top.gbr"},
      {"/elsewhere/top.gbr", PATH_RELATIVE_TO_CURRENT, "/elsewhere/top.gbr"},
      {"/home/a/job/top.gbr", PATH_RELATIVE_TO_JOB, "top.gbr"},
      {"top.gbr", PATH_PREFIX_JOB, "/home/a/job/top.gbr"},
      {"C:top.gbr", PATH_PREFIX_JOB, "C:top.gbr"},
      {"\\share\\top.gbr", PATH_PREFIX_JOB, "\\share\\top.gbr"},
      {"/abs/top.gbr", PATH_PREFIX_JOB, "/abs/top.gbr"},
  };
  // Both directories end in a slash, so prefixing can simply join them to the name. Stripping
  // accepts either slash direction, and a name outside the current directory is returned
  // unchanged. Prefixing leaves alone names that start with a slash, a backslash or a drive
  // letter, even "C:top.gbr", which has no slash at all.
  for (const CASE& c : cases)
    EXPECT_EQ(layer_name_with_path(c.name, c.choice, "/work/cur/", "/home/a/job/"), c.expected) << c.name;

  layer_attrs[3].name = "top.gbr";
  layer_attrs[4].name = "/abs/bottom.gbr";
  // The range covers 2, 3 and 4. Layer 2 has no name and layer 4 already has an absolute path, so
  // layer 3 accounts for the single change.
  EXPECT_EQ(manipulate_layer_names(LAYER_SET::from_range({2, 4}), PATH_PREFIX_JOB, "/work/cur/", "/home/a/job/"), 1);
  EXPECT_EQ(layer_attrs[3].name, "/home/a/job/top.gbr");
  EXPECT_EQ(status_line_text, "One layer name changed");
  // An empty selection is reported through the status line, with 0 as the result.
  EXPECT_EQ(manipulate_layer_names(LAYER_SET(), PATH_STRIP, "", ""), 0);
  EXPECT_EQ(status_line_text, "Error 93: No layers selected");
}

TEST_F(LayerTableCommands, DeleteSelectedLayersClearsNamesAndUndoGivesThemBack) {
  add_layer(2);
  add_layer(4);
  layer_attrs[3].name = "unloaded";
  const std::string before = dump_job();
  // The count covers the two loaded layers. Layer 3 has a name but no data, so it is not counted,
  // yet its name is cleared along with the others.
  EXPECT_EQ(delete_selected_layers(LAYER_SET::from_range({2, 4})), 2);
  EXPECT_EQ(status_line_text, "2 layers deleted");
  EXPECT_EQ(names(2, 4), ". . .");
  undo_last();
  // One pad had been flashed on each of layers 2 and 4, so finding two again shows that a single
  // undo step restores the data of both.
  EXPECT_EQ(records_of(0, EL_PAD, d10()), 2);
  (void)before;
}
