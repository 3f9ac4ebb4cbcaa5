// The layer table without its window: rows in both modes, the edits and where they land, the keys,
// the context menu and the layer a dropped file names.

#include "edit/layer_table_model.h"

#include "edit/layer_operations.h"
#include "edit/tests/edit_test_support.h"

namespace {

// Drives the table model directly, without a window: a test prepares layers, calls fill() with
// true for one row per board number or false for one row per layer, and then works with zero-based
// row indexes. In layer mode row r stands for layer r + 1, while in board mode the model maps a
// row to its group of layers. Edits, toggles and renames write straight into the global
// layer_attrs, which is where the tests look for the result. Keys, menus and file drops are
// checked as plain return values.
void add_layer(int layer, const char* name, uint8_t board_layer = 0) {
  add_pad(0, layer, 1, round_aperture(10, 100), 1000, layer * 1000);
  layer_attrs[layer].name = name;
  layer_attrs[layer].cfg.bnum = board_layer;
}

// Unnamed layers get no placeholder here, unlike a table display, so the callers pass ranges in
// which each layer has a name.
std::string names(int first, int last) {
  std::string out;
  for (int layer = first; layer <= last; ++layer) out += (out.empty() ? "" : " ") + layer_attrs[layer].name;
  return out;
}

class LayerTableModel : public EditTest {
 protected:
  void TearDown() override {
    // A name edit on a board row changes this global, so it is put back before the next test can
    // see it.
    current_board_layer = 0;
    EditTest::TearDown();
  }
};

}  // namespace

TEST_F(LayerTableModel, BoardRowsSpanTheirNumbersAndEditOnlyThoseLayers) {
  add_layer(1, "top", 1);
  add_layer(2, "top.paste", 1);
  add_layer(3, "inner", 2);
  add_layer(4, "top.mask", 1);
  // Untouched layers carry board numbers of their own, which would add rows. Setting them to 0
  // leaves three groups: 0, 1 and 2.
  for (int layer = 5; layer <= 255; ++layer) layer_attrs[layer].cfg.bnum = 0;
  LAYER_TABLE_MODEL table;
  table.fill(true);
  // The empty layers carry board number 0: row 0 is BL 0.
  EXPECT_EQ(table.row_layer(0), 5);
  EXPECT_EQ(table.row_offset(), 0);
  EXPECT_EQ(table.row_count(), 3);
  EXPECT_STREQ(table.header_caption(), "BL#");
  EXPECT_EQ(table.header_text(1), "1");
  // A board row is represented by the first layer of its group, here 1 out of 1, 2 and 4. The
  // reverse lookup takes any member, so layer 4 leads back to the same row.
  EXPECT_EQ(table.row_layer(1), 1);
  EXPECT_EQ(table.layer_row(4), 1);
  // Counts are summed over the group: one pad on each of the layers 1, 2 and 4.
  EXPECT_EQ(table.cell_text(1, COLUMN_PADS), "3");
  EXPECT_TRUE(table.column_hidden(COLUMN_BOARD_LAYER));
  EXPECT_TRUE(table.column_hidden(COLUMN_SCR));
  // "1" is a valid flag value, so it is the column being hidden in this mode that causes the
  // refusal.
  EXPECT_FALSE(table.apply_cell_edit(1, COLUMN_SCR, "1"));

  ASSERT_TRUE(table.apply_cell_edit(1, COLUMN_NAME, "outer"));
  // The name reaches layers 1, 2 and 4. Layer 3 lies between them in the table but belongs to
  // board number 2, so it keeps "inner".
  EXPECT_EQ(names(1, 4), "outer outer inner outer");
  EXPECT_EQ(current_board_layer, 1);
  ASSERT_TRUE(table.apply_cell_edit(1, COLUMN_VIS, "0"));
  EXPECT_EQ(layer_attrs[3].cfg.state & LAYER_VISIBLE, LAYER_VISIBLE);
  EXPECT_EQ(layer_attrs[4].cfg.state & LAYER_VISIBLE, 0);
}

TEST_F(LayerTableModel, BoardRowsStartAtOneWhenEveryLayerHasANumber) {
  // Layers 1-4 get board number 2 and the rest 1, the reverse of the layer order, so the rows must
  // follow the board numbers.
  for (int layer = 1; layer <= 255; ++layer) layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer <= 4 ? 2 : 1);
  LAYER_TABLE_MODEL table;
  table.fill(true);
  // The offset is what turns a row into its board number. With no layer on number 0, row 0 stands
  // for number 1, whose first layer is 5, and row 1 for number 2, whose first layer is 1.
  EXPECT_EQ(table.row_offset(), 1);
  EXPECT_EQ(table.row_count(), 2);
  EXPECT_EQ(table.row_layer(0), 5);
  EXPECT_EQ(table.row_layer(1), 1);
  EXPECT_EQ(table.header_text(0), "1");
  table.fill(false);
  EXPECT_EQ(table.row_count(), 255);
  EXPECT_STREQ(table.header_caption(), "L#");
  EXPECT_EQ(table.row_layer(0), 1);
  // The last layer is on row 254, so row 255 is past the end and yields -1 instead of a layer.
  EXPECT_EQ(table.row_layer(255), -1);
}

TEST_F(LayerTableModel, PatternNamesNumberOrRenameAFamily) {
  struct CASE {
    const char* layer_names[4];
    int edited;
    const char* typed;
    bool handled;
    const char* expected;
  } cases[] = {
      // Another beginning after the edited layer: each layer gets its number as the extension.
      {{"a.gbr", "b.gbr", "c.gbr", "d.gbr"}, 7, "job.*", true, "job.07 job.08 job.09 job.10"},
      // One family: the new base keeps each member's extension.
      {{"old.top", "old.bot", "old.drl", "old.gko"}, 7, "new.*", true, "new.top new.bot new.drl new.gko"},
      {{"old.top", "old.bot", "old.drl", "old.gko"}, 8, "new.*", true, "old.top new.bot new.drl new.gko"},
      // On the highest loaded layer the text is a plain name.
      {{"a", "b", "c", "d"}, 10, "x.*", false, "a b c x.*"},
      {{"a", "b", "c", "d"}, 7, "x.gbr", false, "x.gbr b c d"},
  };
  // The same four layers are reused by each case. They stay loaded from the first one on, and just
  // their names are set again.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    for (int i = 0; i < 4; ++i) add_layer(7 + i, c.layer_names[i]);
    LAYER_TABLE_MODEL table;
    table.fill(false);
    // The function takes a layer number and writes the names itself when it returns true. On false
    // it has changed nothing, and the text goes through the ordinary cell edit, which takes a row,
    // hence edited - 1. A pattern works from the edited layer onwards: editing layer 8 leaves
    // "old.top" on layer 7.
    EXPECT_EQ(rename_with_pattern(c.edited, c.typed), c.handled);
    if (!c.handled) {
      EXPECT_TRUE(table.apply_cell_edit(c.edited - 1, COLUMN_NAME, c.typed));
    }
    EXPECT_EQ(names(7, 10), c.expected);
  }
}

TEST_F(LayerTableModel, AnEditOnASelectedRowSetsTheSameValueOnEverySelectedRow) {
  add_layer(2, "a");
  add_layer(4, "b");
  add_layer(6, "c");
  layer_attrs[2].cfg.state &= ~LAYER_VISIBLE;  // not a toggle per row: all end hidden
  LAYER_TABLE_MODEL table;
  table.fill(false);
  // Rows 1, 3 and 5 are layers 2, 4 and 6.
  for (int row : {1, 3, 5}) table.select_row(row, true);
  ASSERT_TRUE(table.apply_cell_edit(3, COLUMN_VIS, "0"));
  for (int layer : {2, 4, 6}) EXPECT_EQ(layer_attrs[layer].cfg.state & LAYER_VISIBLE, 0) << layer;
  ASSERT_TRUE(table.apply_cell_edit(5, COLUMN_COLOR, "9"));
  ASSERT_TRUE(table.apply_cell_edit(5, COLUMN_BOARD_LAYER, "3"));
  // Type names are matched without regard to case; the stored type reads back as "VID".
  ASSERT_TRUE(table.apply_cell_edit(5, COLUMN_TYPE, "vid"));
  for (int layer : {2, 4, 6}) {
    EXPECT_EQ(layer_attrs[layer].colour, 9);
    EXPECT_EQ(layer_attrs[layer].cfg.bnum, 3);
    EXPECT_EQ(layer_attrs[layer].cfg.type_name(), "VID");
  }
  // An unselected row keeps the edit to itself.
  ASSERT_TRUE(table.apply_cell_edit(2, COLUMN_NEG, "1"));
  EXPECT_EQ(layer_attrs[3].cfg.state & LAYER_NEGATIVE, LAYER_NEGATIVE);
  EXPECT_EQ(layer_attrs[4].cfg.state & LAYER_NEGATIVE, 0);
}

TEST_F(LayerTableModel, RefusedEditsLeaveTheJobAlone) {
  add_layer(5, "five");
  layer_attrs[5].cfg.type = 2;
  layer_attrs[5].colour = 4;
  LAYER_TABLE_MODEL table;
  table.fill(false);
  table.select_all(true);
  const struct {
    int column;
    const char* value;
  } cases[] = {
      {COLUMN_TYPE, "NOTATYPE"}, {COLUMN_PADS, "7"},          {COLUMN_TRACES, "0"},       {COLUMN_COLOR, "4"},
      {COLUMN_COLOR, "x"},       {COLUMN_BOARD_LAYER, "300"}, {COLUMN_BOARD_LAYER, "-1"}, {COLUMN_VIS, "maybe"},
  };
  // An edit is refused for an unknown type, for the count columns, for a board number outside the
  // byte range, and for text that is no number or flag. Colour "4" is well formed, but it is the
  // colour the layer already has, so it too returns false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(table.apply_cell_edit(4, c.column, c.value));
    EXPECT_EQ(layer_attrs[5].cfg.type, 2);
    EXPECT_EQ(layer_attrs[5].colour, 4);
    EXPECT_EQ(layer_attrs[5].cfg.bnum, 0);
    EXPECT_EQ(layer_attrs[6].cfg.type, layer_attrs[7].cfg.type);
  }
  // Colour indexes wrap.
  EXPECT_TRUE(table.apply_cell_edit(4, COLUMN_COLOR, "16"));
  // Colours run from 1 to 15: 16 comes round to 1, and 0 goes back to 15.
  EXPECT_EQ(layer_attrs[5].colour, 1);
  EXPECT_TRUE(table.apply_cell_edit(4, COLUMN_COLOR, "0"));
  EXPECT_EQ(layer_attrs[5].colour, 15);
}

TEST_F(LayerTableModel, CellTextsAndRowColours) {
  add_layer(3, "");
  LAYER_TABLE_MODEL table;
  table.fill(false);
  // An empty name is shown as one blank, not as an empty string.
  EXPECT_EQ(table.cell_text(2, COLUMN_NAME), " ");
  EXPECT_EQ(table.cell_text(2, COLUMN_PADS), "1");
  EXPECT_EQ(table.cell_text(2, COLUMN_VIS), "1");
  // Row 2 is layer 3, which holds a pad; row 3 is the empty layer after it. The background tells
  // the two apart.
  EXPECT_EQ(table.row_back_color(2), ROW_LOADED_BACK);
  EXPECT_EQ(table.row_back_color(3), ROW_EMPTY_BACK);
  EXPECT_EQ(table.row_color(2), layer_color(3));
  EXPECT_NE(layer_type_choices().find("SIG\t"), std::string::npos);
}

// A drop names a layer only on a data row: rows are 20 high below a 20-high title row at y = 100,
// the grid ends at y = 500, and the view is scrolled to layer 11 (top row 10).
TEST_F(LayerTableModel, ADropNamesOnlyTheDataRowUnderIt) {
  LAYER_TABLE_MODEL table;
  table.fill(false);
  const struct {
    int y;
    int top_row;
    int layer;
  } cases[] = {
      {125, 10, 11}, {139, 10, 11},   {140, 10, 12}, {499, 10, 29}, {121, 0, 1}, {110, 10, 0},  // the column titles
      {99, 10, 0},   {40, 0, 0},       // above the grid: would have named layer 10 or 0
      {500, 10, 0},                    // below the grid
      {490, 237, 0}, {490, 236, 255},  // past the last row (256) and the last row itself
  };
  // The data rows begin at 120, below the titles. For y = 499 that gives (499 - 120) / 20 = 18,
  // plus top row 10 makes row 28, so layer 29. The lower bound 500 is already outside. A result of
  // 0 means that no layer was hit.
  for (const auto& c : cases) EXPECT_EQ(table.drop_layer(c.y, 100, 500, 20, c.top_row), c.layer) << c.y;
  // A row height of 0 has to be caught before it is used as a divisor.
  EXPECT_EQ(table.drop_layer(125, 100, 500, 0, 0), 0);
  table.fill(true);
  // A board row can stand for several layers, so a drop names none of them in this mode.
  EXPECT_EQ(table.drop_layer(125, 100, 500, 20, 0), 0);
}

TEST_F(LayerTableModel, Keys) {
  using enum TABLE_KEY_ACTION;
  const struct {
    int key;
    bool ctrl;
    int column;
    TABLE_KEY_ACTION action;
    uint8_t mask;
  } cases[] = {
      {TABLE_KEY_ENTER, false, COLUMN_NAME, ACCEPT, 0},
      {TABLE_KEY_ESCAPE, false, COLUMN_NAME, REJECT, 0},
      {TABLE_KEY_SPACE, false, COLUMN_NAME, CELL_BUTTON, 0},
      {TABLE_KEY_SPACE, false, COLUMN_COLOR, CELL_BUTTON, 0},
      {TABLE_KEY_SPACE, false, COLUMN_NEG, TOGGLE_FLAG, LAYER_NEGATIVE},
      {TABLE_KEY_SPACE, false, COLUMN_PADS, CONSUME, 0},
      {'A', true, COLUMN_NAME, SELECT_ALL, 0},
      {'I', true, COLUMN_PADS, INVERT_SELECTION, 0},
      {'A', false, COLUMN_PADS, PASS, 0},
      {'F', false, COLUMN_PADS, TOGGLE_FLAG, 0x10},
      {'N', false, COLUMN_VIS, TOGGLE_FLAG, LAYER_NEGATIVE},
      {'S', false, COLUMN_TRACES, TOGGLE_FLAG, LAYER_SCRATCH},
      {'V', false, COLUMN_FILL, TOGGLE_FLAG, LAYER_VISIBLE},
      {'F', false, COLUMN_NAME, PASS, 0},
      {'V', false, COLUMN_BOARD_LAYER, PASS, 0},
  };
  // Space depends on the column: it opens the cell's button, toggles the flag of a flag column, or
  // is swallowed on a count. The plain letters F, N, S and V toggle flags except in the name and
  // board number columns, where they pass through as typed text. The mask is nonzero just for
  // TOGGLE_FLAG.
  for (const auto& c : cases) {
    const TABLE_KEY_RESULT result = table_key_action(c.key, c.ctrl, c.column);
    EXPECT_EQ(result.action, c.action) << c.key << " on " << c.column;
    EXPECT_EQ(result.mask, c.mask) << c.key << " on " << c.column;
  }
}

TEST_F(LayerTableModel, SelectionButtonsAndToggles) {
  add_layer(2, "a");
  add_layer(3, "b");
  LAYER_TABLE_MODEL table;
  table.fill(false);
  table.select_row(0, true);
  table.select_loaded();
  // Row 0 was selected but is empty, so a count of 2 shows that the loaded rows replace the
  // selection instead of joining it.
  EXPECT_EQ(table.selected_row_count(), 2);
  EXPECT_EQ(table.selected_layers().first_layer(), 2);
  EXPECT_EQ(table.selected_layers().last_layer(), 3);
  table.invert_selection();
  // 255 rows less the two loaded ones.
  EXPECT_EQ(table.selected_row_count(), 253);
  table.toggle_row_flag(1, LAYER_VISIBLE);
  table.toggle_row_flag(1, 0x10);
  // Layer 2 starts visible with 0x10 clear, so one toggle of each flag reverses both.
  EXPECT_EQ(layer_attrs[2].cfg.state & (LAYER_VISIBLE | 0x10), 0x10);
}

TEST_F(LayerTableModel, ContextMenuTrimmedByPlaceAndMode) {
  add_layer(3, "a");
  add_layer(4, "b");
  add_layer(5, "vias");
  layer_attrs[5].cfg.type = static_cast<uint8_t>(LayerTypeFromName("VIA"));
  LAYER_TABLE_MODEL table;
  table.fill(false);
  // Collects the captions of the plain commands in menu order; entries with id 0 and entries that
  // open a submenu are left out.
  auto texts = [&](int row, int column) {
    std::string out;
    for (const TABLE_MENU_ITEM& item : table.context_menu(row, column))
      if (item.id != 0 && item.submenu.empty()) out += item.text + "|";
    return out;
  };
  const std::string common =
      "Renumber board layers|Order layers by B Layer|Combine by B Layer|Compact|Select|Deselect|";
  const std::string flags = "Visible (V)|Negative (N)|Scratch (S)|";
  const std::string tail =
      "Load layer names from file...|Store layer names to file...|Guess layer types fron name|Larger font for "
      "this dialog|";
  // Row 3 is layer 4, so the run offered for moving is 4-5, although layer 3 before it is loaded
  // too. Nothing is selected yet, hence no Insert Selection.
  EXPECT_EQ(texts(3, COLUMN_NAME), "Move Up 4-5|Move Down 4-5|" + common + "Edit (F2)|" + flags + tail);
  table.select_row(0, true);
  // Row 4 is the via layer 5, which brings in Setup VIA and a run of one layer. Edit is missing
  // because the cell is a count.
  EXPECT_EQ(texts(4, COLUMN_PADS), "Move Up 5|Move Down 5|Insert Selection|" + common + flags + "Setup VIA...|" + tail);
  // Row 9 is an empty layer: there is no block to move, but it can still receive the selection.
  EXPECT_EQ(texts(9, COLUMN_NAME), "Insert Selection|" + common + "Edit (F2)|" + flags + tail);
  EXPECT_EQ(texts(-1, COLUMN_NAME),
            "Renumber board layers|Order layers by B Layer|Combine by B Layer|Compact|Edit (F2)|" + flags +
                "Setup VIA...|" + tail);
  table.fill(true);
  // Board rows lose the commands that move or reorder single layers.
  EXPECT_EQ(texts(0, COLUMN_VIS), "Compact|Select|Deselect|" + flags + tail);
}
