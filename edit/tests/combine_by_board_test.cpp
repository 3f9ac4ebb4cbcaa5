// Combine By Board Number: groups of visible layers with one board number merge into their lowest
// layer with the merged levels above; hidden layers stay; a polarity mismatch stops; undo.

#include "edit/combine_by_board.h"

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

// A layer with one pad on level 1 and its board number.
void board_layer(int layer, int board, uint8_t extra_state = 0) {
  add_pad(0, layer, 1, d10(), layer * 1000, 0);
  layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(board);
  layer_attrs[layer].cfg.state = LAYER_VISIBLE | extra_state;
}

int pads_on(int layer) {
  int n = 0;
  for (SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next) n += records_in_list(s, EL_PAD, d10());
  return n;
}

}  // namespace

using CombineByBoard = EditTest;

TEST_F(CombineByBoard, MergesEachGroupIntoItsLowestLayer) {
  board_layer(2, 3);
  board_layer(4, 1);
  board_layer(5, 3);
  board_layer(7, 3);
  add_pad(0, 7, 2, d10(), 7000, 500);  // a clear level of layer 7 stays clear
  board_layer(9, 3);
  layer_attrs[9].cfg.state = 0;  // hidden: left alone
  EXPECT_EQ(combine_by_board_number(), 3);
  EXPECT_EQ(status_line_text, "3 layers combined, 1 resulting");
  EXPECT_EQ(pads_on(2), 4);
  EXPECT_EQ(pads_on(5) + pads_on(7), 0);
  EXPECT_EQ(pads_on(4), 1);
  EXPECT_EQ(pads_on(9), 1);
  EXPECT_EQ(ordinals(0, 2), (std::vector<int32_t>{1, 2}));  // dark on the top dark level, clear above
}

TEST_F(CombineByBoard, LayersWithoutBoardNumberAndNothingToCombine) {
  board_layer(1, 0);
  board_layer(3, 0);
  EXPECT_EQ(combine_by_board_number(), 2);
  EXPECT_EQ(status_line_text, "2 layers combined, 1 resulting");
  clear_database(true, false);
  board_layer(1, 1);
  board_layer(3, 2);
  EXPECT_EQ(combine_by_board_number(), 0);
  EXPECT_EQ(status_line_text, "There were no layers that could be combined");
  EXPECT_FALSE(undo_available());
}

TEST_F(CombineByBoard, PolarityMismatchStopsAfterLowerGroupsAndUndoGivesTheBytesBack) {
  TEST_FOLDER folder;
  board_layer(1, 1);
  board_layer(2, 1);
  board_layer(3, 2);
  board_layer(4, 2, LAYER_SCRATCH);
  board_layer(5, 3);
  board_layer(6, 3);
  const std::string before = job_file_bytes(folder);
  EXPECT_EQ(combine_by_board_number(), -1);
  EXPECT_EQ(status_line_text, "Layer 4 cannot be combined into layer 3. They have different polarities.");
  EXPECT_EQ(pads_on(1), 2);
  EXPECT_EQ(pads_on(3) + pads_on(4) + pads_on(5) + pads_on(6), 4);
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
}
