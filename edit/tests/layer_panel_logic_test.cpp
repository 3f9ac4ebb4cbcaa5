// The layer panel's logic: row marks and the idle refresh word, drag moves and their undo, the
// pickers' parsing and the context menu's adjustments.

#include "edit/layer_panel_logic.h"

#include <sstream>

#include "edit/layer_operations.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"

namespace {

// Calls the decisions behind the layer panel directly: rows, typed texts and layer numbers go in,
// and marks, menu states, messages or changed attributes come out. Tests that add pads call
// update_highest_layers before asking for marks, menus or moves. A drag takes two steps:
// layer_drag_move turns rows into a source and a destination layer, and move_layer_recorded
// carries the move out so that undo_last can take it back. Name and pad position both carry the
// original layer number, so attributes and content can be checked against each other.
uint32_t d10() { return round_aperture(10, 100); }

// Layer l holds one pad at x = l, named "L<l>", so every layer's content and name tell where it went.
void load_layers(int first, int last) {
  for (int l = first; l <= last; ++l) {
    add_pad(UNSELECTED_DATABASE, l, 1, d10(), l * 1000, 0);
    layer_attrs[l].name = "L" + std::to_string(l);
  }
  update_highest_layers(0x3);
}

// Layer numbers by their names: "3:L4" says old layer 4 is now at 3.
std::string layer_names(int first, int last) {
  std::string out;
  for (int l = first; l <= last; ++l) out += std::to_string(l) + ":" + layer_attrs[l].name + " ";
  return out;
}

std::string element_lines() {
  std::istringstream in(dump_job());
  std::string out, line;
  while (std::getline(in, line))
    if (line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

using LayerPanel = EditTest;

}  // namespace

TEST_F(LayerPanel, ContentMarksAndRowState) {
  add_pad(UNSELECTED_DATABASE, 2, 1, d10(), 0, 0);  // one dark level
  add_pad(UNSELECTED_DATABASE, 3, 2, d10(), 0, 0);  // begins clear
  add_pad(UNSELECTED_DATABASE, 4, 1, d10(), 0, 0);  // paint then scratch
  add_pad(UNSELECTED_DATABASE, 4, 2, d10(), 10, 0);
  add_pad(UNSELECTED_DATABASE, 5, 1, d10(), 0, 0);  // the two tables of the same parity
  add_pad(SELECTED_DATABASE, 5, 3, d10(), 0, 0);
  add_pad(UNSELECTED_DATABASE, 6, 1, d10(), 0, 0);  // the two tables of opposite parity
  add_pad(SELECTED_DATABASE, 6, 4, d10(), 0, 0);
  update_highest_layers(0x3);
  layer_attrs[2].cfg.state &= ~LAYER_VISIBLE;
  // The marks follow level parity over both tables together: odd levels alone give '*', like 1 and
  // 3 on layer 5, a lone even level gives '?', and a mix gives '+'. Layer 6 is mixed only across
  // the tables, with 1 in one and 4 in the other.
  EXPECT_EQ(layer_content_mark(1), ' ');
  EXPECT_EQ(layer_content_mark(2), '*');
  EXPECT_EQ(layer_content_mark(3), '?');
  EXPECT_EQ(layer_content_mark(4), '+');
  EXPECT_EQ(layer_content_mark(5), '*');
  EXPECT_EQ(layer_content_mark(6), '+');
  // Flags sit above the low byte, which holds the mark. Layer 1 is visible but empty and layer 2
  // hidden but filled, so each shows one flag without the other.
  EXPECT_EQ(layer_row_state(1), (ROW_VISIBLE << 8) + ' ');
  EXPECT_EQ(layer_row_state(2), (ROW_HAS_ELEMENTS << 8) + '*');
  EXPECT_EQ(layer_row_text(3), "   3?");

  // The idle pass notices a row whose content changed underneath, and only then.
  LAYER_ROW_CACHE cache;
  // A new cache knows no rows, so the first pass reports a change; the second finds the states it
  // has just stored.
  EXPECT_TRUE(cache.refresh(1, 20));
  EXPECT_FALSE(cache.refresh(1, 20));
  add_pad(UNSELECTED_DATABASE, 10, 1, d10(), 0, 0);
  update_highest_layers(0x3);
  // Nine rows from layer 1 end at layer 9. The change on layer 10 is neither reported nor stored,
  // so it is still there for the last refresh to find.
  EXPECT_FALSE(cache.refresh(1, 9)) << "layer 10 is not among the visible rows";
  // True because rows 250 to 255 have not been looked at before, not because of layer 10.
  EXPECT_TRUE(cache.refresh(250, 20)) << "rows past 255 are skipped";
  EXPECT_TRUE(cache.refresh(1, 20));
  EXPECT_EQ(cache.row_state[10], (0x3 << 8) + '*');
}

TEST_F(LayerPanel, DragMovesAndUndo) {
  struct CASE {
    int source_row, target_row;
    bool moves;
    const char* names;  // layers 2..10 afterwards
  };
  // Rows count from 0, layers from 1. The dragged layer goes in front of the target: upwards it
  // takes the target's number, downwards one less, because the layers in between close the gap.
  // Rows 1 and 4 mean layer 2 onto 5, which lands at 4.
  const CASE cases[] = {
      {6, 7, false, "2:L2 3:L3 4:L4 5:L5 6:L6 7:L7 8:L8 9:L9 10:L10 "},  // 7 onto 8: already before it
      {6, 6, false, "2:L2 3:L3 4:L4 5:L5 6:L6 7:L7 8:L8 9:L9 10:L10 "},  // onto itself
      {6, 8, true, "2:L2 3:L3 4:L4 5:L5 6:L6 7:L8 8:L7 9:L9 10:L10 "},   // 7 onto 9 lands at 8
      {8, 2, true, "2:L2 3:L9 4:L3 5:L4 6:L5 7:L6 8:L7 9:L8 10:L10 "},   // 9 onto 3 lands at 3
      {1, 4, true, "2:L3 3:L4 4:L2 5:L5 6:L6 7:L7 8:L8 9:L9 10:L10 "},   // 2 onto 5 lands at 4
      {6, 255, false, ""},                                               // below the last row
      {-1, 3, false, ""},
  };
  for (const CASE& c : cases) {
    // Elements and attributes are both reset, since loading on top of the previous case would put
    // a second pad on every layer.
    clear_database(true, false);
    for (int l = 1; l <= MAX_LAYER; ++l) reset_layer_attr(l);
    load_layers(1, 10);
    const std::string before = element_lines();
    const std::string names_before = layer_names(2, 10);
    int source = 0, destination = 0;
    // Stops the test on a wrong answer, because the move below would otherwise run with a source
    // and destination that were never meant.
    ASSERT_EQ(layer_drag_move(c.source_row, c.target_row, source, destination), c.moves) << c.source_row;
    if (!c.moves) continue;
    move_layer_recorded(source, destination);
    EXPECT_EQ(layer_names(2, 10), c.names) << c.source_row << " -> " << c.target_row;
    // Content follows the name: layer n's pad lies at x = 1000 * the number in its name.
    for (int l = 2; l <= 10; ++l) {
      const SUBLAYER* level = element_dbs[UNSELECTED_DATABASE].layers[l].first;
      // Has to stop the test on failure, as the next check follows both pointers. There, "L9"
      // without its first letter gives 9, which must equal the pad's x of 9000 / 1000.
      ASSERT_TRUE(level && level->first) << l;
      EXPECT_EQ(static_cast<const PAD_REC*>(level->first->first)->x / 1000, std::stoi(layer_attrs[l].name.substr(1)))
          << l;
    }
    undo_last();
    EXPECT_EQ(layer_names(2, 10), names_before);
    EXPECT_EQ(element_lines(), before);
  }
}

TEST_F(LayerPanel, PickedLayerTexts) {
  struct CASE {
    const char* text;
    bool ok;
    int layer;
    const char* message;
  };
  const CASE cases[] = {
      {" 12 ", true, 12, ""},
      {"255", true, 255, ""},
      {"12,13", false, 5, "12,13 : You can pick one layer only. Enter a layer number"},
      {"abc", false, 5, "abc : You can pick one layer only. Enter a layer number"},
      {"", false, 5, " : You can pick one layer only. Enter a layer number"},
      {"300", false, 5, "300  is not a valid layer number"},
      {"0", false, 5, "0  is not a valid layer number"},
      {"99999999999", false, 5, "99999999999 : You can pick one layer only. Enter a layer number"},
  };
  for (const CASE& c : cases) {
    // No accepted text yields 5, so a failed parse that overwrites the layer shows up. Plain
    // numbers outside 1 to 255 have their own message, but 99999999999 does not fit an int and is
    // reported like text that is no number.
    int layer = 5;
    std::string message;
    EXPECT_EQ(parse_picked_layer(c.text, layer, message), c.ok) << c.text;
    EXPECT_EQ(layer, c.layer) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST_F(LayerPanel, BoardLayerNumberTexts) {
  struct CASE {
    const char* text;
    bool ok;
    int number;
  };
  // Looser than the layer picker: a leading number is enough, so "7 layers" gives 7, and text
  // without one gives 0, which is a valid board number. Values outside 0 to 255 are refused and
  // leave the caller's 9 in place.
  const CASE cases[] = {{"12", true, 12}, {"abc", true, 0},  {"7 layers", true, 7},       {"255", true, 255},
                        {"-1", false, 9}, {"256", false, 9}, {"99999999999999", false, 9}};
  for (const CASE& c : cases) {
    int number = 9;
    std::string message;
    EXPECT_EQ(parse_board_layer_number(c.text, number, message), c.ok) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
    if (!c.ok) {
      EXPECT_EQ(message,
                std::string("'") + c.text + "' is not a valid board layer number\nEnter a value between 0 and 255");
    }
  }
}

TEST_F(LayerPanel, ContextMenuFollowsTheLayer) {
  add_pad(UNSELECTED_DATABASE, 4, 1, d10(), 0, 0);
  add_pad(UNSELECTED_DATABASE, 4, 2, d10(), 100, 0);
  update_highest_layers(0x3);
  layer_attrs[4].name = "top.gbr";
  layer_attrs[4].cfg.bnum = 3;
  layer_attrs[4].cfg.state |= LAYER_NEGATIVE;

  LAYER_MENU_STATE menu = layer_menu_state(4, true, false);
  EXPECT_TRUE(menu.items[LM_VISIBLE].checked);
  EXPECT_TRUE(menu.items[LM_NEGATIVE].checked);
  EXPECT_FALSE(menu.items[LM_SCRATCH].checked);
  EXPECT_EQ(menu.items[LM_NAME].text, "4: top.gbr...");
  EXPECT_EQ(menu.items[LM_BOARD_LAYER].text, "&Board Layer #3...");
  // Layer 4 holds nothing but pads, so the items for other element kinds are disabled.
  EXPECT_TRUE(menu.items[LM_SELECT_PADS].enabled);
  EXPECT_FALSE(menu.items[LM_SELECT_TRACES].enabled);
  EXPECT_FALSE(menu.items[LM_DELETE_POLYGONS].enabled);
  EXPECT_FALSE(menu.items[LM_SELECT_PATHS].enabled);
  EXPECT_TRUE(menu.items[LM_MOVE].checked);
  // Levels 1 and 2 have opposite polarity. That is one switch and two runs, so the layer would
  // spread over 4 and 5.
  EXPECT_EQ(menu.items[LM_SEPARATE].text, "&Separate Layer 4 Into 4-5");
  EXPECT_FALSE(menu.items[LM_COMBINE].enabled);
  EXPECT_TRUE(menu.items[LM_CONVERT_TO_POSITIVE].enabled);
  EXPECT_TRUE(menu.items[LM_PROPERTIES].enabled);
  EXPECT_TRUE(menu.items[LM_COMPACT].enabled) << "layers 1 to 3 are empty below layer 4";
  EXPECT_FALSE(menu.items[LM_SHORTCUTS].checked);

  // Hidden: the element submenus go gray; an empty layer has no properties.
  layer_attrs[4].cfg.state &= ~LAYER_VISIBLE;
  menu = layer_menu_state(4, false, true);
  EXPECT_FALSE(menu.items[LM_SELECT_MENU].enabled);
  EXPECT_FALSE(menu.items[LM_EDIT_MENU].enabled);
  EXPECT_FALSE(menu.items[LM_PAINT_SCRATCH_MENU].enabled);
  EXPECT_FALSE(menu.items[LM_CONVERT_TO_POSITIVE].enabled);
  EXPECT_TRUE(menu.items[LM_PROPERTIES].enabled);
  EXPECT_TRUE(menu.items[LM_SHORTCUTS].checked);
  EXPECT_FALSE(layer_menu_state(9, false, false).items[LM_PROPERTIES].enabled);
}

TEST(LayerTypeHelp, GroupsAndEveryCode) {
  const std::string help = layer_type_dialog_help();
  // Pieces are searched for anywhere in the text, so the order of the groups is not tested, but
  // the blank line before a heading and the tab after a code are.
  for (const char* line :
       {"--- Signal ---\nSIG\tGeneric signal\n", "\n\n--- Mask ---\n", "BUR\tBuried via\n",
        "\tSolderpaste layers are used for 'Additional Test Points' during netlist extract\n", "SCG\tScoring"})
    EXPECT_NE(help.find(line), std::string::npos) << line;
}

TEST_F(LayerPanel, BoardLayerKeysAndRowRanges) {
  // Static so that the hook lambda can count without a capture; zeroed separately because a static
  // keeps its value if the test is run again.
  static int job_changes;
  job_changes = 0;
  model_hooks::job_changed = [](bool, bool) { ++job_changes; };
  for (int l : {3, 5, 8}) layer_attrs[l].cfg.bnum = 3;  // by default each layer has its own number
  layer_attrs[5].cfg.state |= LAYER_NEGATIVE;           // already has the bit the others get
  // The layer passed in stands for its board number, and all layers with that number end up alike.
  // Layers 3 and 8 lack the bit, so it is set; layer 5 has it already and is not counted.
  EXPECT_EQ(toggle_board_layers_bit(3, LAYER_NEGATIVE), 2);
  for (int l : {3, 5, 8}) EXPECT_TRUE(layer_attrs[l].cfg.state & LAYER_NEGATIVE) << l;
  EXPECT_FALSE(layer_attrs[4].cfg.state & LAYER_NEGATIVE);
  EXPECT_EQ(job_changes, 0) << "no changed layer holds elements";
  add_pad(UNSELECTED_DATABASE, 8, 1, d10(), 0, 0);
  update_highest_layers(0x3);
  // Now all three have the bit, so it is cleared on all of them. Layer 8 holds a pad this time,
  // and the three changes together give one notice.
  EXPECT_EQ(toggle_board_layers_bit(5, LAYER_VISIBLE), 3);
  EXPECT_FALSE(layer_attrs[8].cfg.state & LAYER_VISIBLE);
  EXPECT_EQ(job_changes, 1);

  // The ends may come in either order. Of layers 5 to 9 only 6, 7 and 9 are still visible, hence
  // 3.
  EXPECT_EQ(set_row_range_visible(9, 5, false), 3) << "5 and 8 are hidden already";
  for (int l = 1; l <= 12; ++l) EXPECT_EQ(layer_is_visible(l), l != 3 && (l < 5 || l > 9)) << l;
  EXPECT_EQ(set_row_range_visible(5, 9, true), 5);
  // Layer 3 was hidden through its board number and lies outside 5 to 9, so showing that range
  // does not bring it back.
  for (int l = 1; l <= 12; ++l) EXPECT_EQ(layer_is_visible(l), l != 3) << l;
}
