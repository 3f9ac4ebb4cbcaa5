#pragma once
// The layer setup table without its window: one row per layer (layer mode) or one row per board layer
// number (board mode), the texts and colours of the cells, the edits that go straight into the job's
// layer table (copied to the other selected rows), the row selection, the keys and the context menu
// the table offers, and the layer a file dropped on the table names. The window draws what this says.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/element_db.h"
#include "utility/layer_set.h"

enum LAYER_TABLE_COLUMN : int {
  COLUMN_BOARD_LAYER = 0,
  COLUMN_NAME = 1,
  COLUMN_TYPE = 2,
  COLUMN_TRACES = 3,
  COLUMN_PADS = 4,
  COLUMN_POLY = 5,
  COLUMN_COLOR = 6,
  COLUMN_VIS = 7,
  COLUMN_NEG = 8,
  COLUMN_SCR = 9,
  COLUMN_FILL = 10,
  LAYER_TABLE_COLUMNS = 11,
};

constexpr uint32_t ROW_LOADED_BACK = 0xFFFFFF;
constexpr uint32_t ROW_EMPTY_BACK = 0xC0C0C0;
constexpr uint32_t SELECTED_NAME_BACK = 0x7F0000;

struct LAYER_TABLE_COLUMN_INFO {
  const char* title;
  int32_t width;
};
extern const LAYER_TABLE_COLUMN_INFO layer_table_columns[LAYER_TABLE_COLUMNS];

// The state bit a check column edits (0 for the other columns).
uint8_t column_flag(int column);
// The columns edited as text: board layer, name, type and colour.
bool is_text_column(int column);
// Every layer type name, tab separated, in the order of the type list.
const std::string& layer_type_choices();

// A name whose extension is "*" typed on layer L below the highest loaded layer H names the layers
// L..H: with their numbers as extensions, or, when L..H share L's base, with the typed base and each
// layer's own extension. True when the text was taken that way.
bool rename_with_pattern(int layer, const std::string& text);

// The layers of one board layer number: [first, last] spans them (other numbers may lie between).
struct BOARD_ROW {
  int32_t first = 0;
  int32_t last = 0;
  EL_COUNTS counts;
};

// What a key pressed in the table does.
// PASS: the grid gets the key; CONSUME: nobody does.
enum class TABLE_KEY_ACTION { PASS, CONSUME, ACCEPT, REJECT, CELL_BUTTON, TOGGLE_FLAG, SELECT_ALL, INVERT_SELECTION };
struct TABLE_KEY_RESULT {
  TABLE_KEY_ACTION action = TABLE_KEY_ACTION::PASS;
  uint8_t mask = 0;
};
enum TABLE_KEY : int { TABLE_KEY_ENTER = 0x0D, TABLE_KEY_ESCAPE = 0x1B, TABLE_KEY_SPACE = 0x20 };
// key: a TABLE_KEY or an upper-case letter; ctrl: the Control key alone is held.
TABLE_KEY_RESULT table_key_action(int key, bool ctrl, int cursor_column);

// Commands of the table's context menu.
enum : int {
  ID_LT_MOVE_UP = 33411,
  ID_LT_MOVE_DOWN = 33412,
  ID_LT_INSERT_SELECTION = 540,
  ID_LT_RENUMBER = 33141,
  ID_LT_ORDER_BY_BOARD = 33227,
  ID_LT_COMBINE_BY_BOARD = 33774,
  ID_LT_COMPACT = 33413,
  ID_LT_SELECT = 33098,
  ID_LT_DESELECT = 33099,
  ID_LT_EDIT = 33100,
  ID_LT_VISIBLE = 33427,
  ID_LT_NEGATIVE = 33428,
  ID_LT_SCRATCH = 33429,
  ID_LT_SETUP_VIA = 33749,
  ID_LT_LOAD_NAMES = 33784,
  ID_LT_STORE_NAMES = 33783,
  ID_LT_GUESS_TYPES = 33808,
  ID_LT_LARGER_FONT = 33809,
};
struct TABLE_MENU_ITEM {
  int id = 0;  // 0: a separator
  std::string text;
  std::string submenu;  // empty: the top level
  std::string status;
};

class LAYER_TABLE_MODEL {
 public:
  // Rebuilds the rows in the mode; the selection is cleared.
  void fill(bool board_mode);
  bool board_mode() const { return board_mode_; }
  int row_count() const { return row_count_; }
  int row_offset() const { return row_offset_; }
  const char* header_caption() const { return board_mode_ ? "BL#" : "L#"; }
  std::string header_text(int row) const { return std::to_string(row + row_offset_); }
  bool column_hidden(int column) const { return board_mode_ && (column == COLUMN_BOARD_LAYER || column == COLUMN_SCR); }

  // The layer a row shows (-1 outside the rows); the row that shows a layer (0 when none).
  int row_layer(int row) const;
  int layer_row(int layer) const;
  // The board number of a board row (-1 in layer mode or outside).
  int row_board_number(int row) const;
  // Every layer an edit of the row reaches: the layer, or the board row's layers of its number.
  LAYER_SET row_layers(int row) const;

  std::string cell_text(int row, int column) const;
  bool cell_check(int row, int column) const;
  uint32_t row_back_color(int row) const;
  // The layer's RGB colour (the Color cell and the cursor).
  uint32_t row_color(int row) const;

  // Commits a typed or checked value; false rejects it (the cell shows the job's value again). An
  // accepted edit on a selected row goes to every selected row.
  bool apply_cell_edit(int row, int column, const std::string& value);
  // The flag of the row's layer(s) flipped to the opposite of the row's layer.
  void toggle_row_flag(int row, uint8_t mask);
  // The flag, colour, ... set on every layer of a row.
  void set_row_flag(int row, uint8_t mask, bool on);
  bool set_row_color(int row, int index, bool refresh);
  // After the colour dialog changed the row's layer: every selected row gets that colour.
  void copy_color_to_selected(int row);
  // The chosen paths name the layers from the row's layer on, up to layer 255, relative to the folder.
  int name_layers_from_paths(int row, const std::vector<std::string>& paths, const std::string& folder);

  // The layer a file dropped at y names; 0 unless the point lies on a data row. The first data row
  // starts one row height below the grid top (the column titles), the grid ends above grid_bottom,
  // and top_row is the scroll position. Nothing in board mode.
  int drop_layer(int y, int grid_top, int grid_bottom, int row_height, int top_row) const;

  // The selection of rows.
  bool row_is_selected(int row) const { return row >= 0 && row < row_count_ && selected_[row]; }
  void select_row(int row, bool on);
  void select_all(bool on);
  void invert_selection();
  // Exactly the rows whose layer holds elements.
  void select_loaded();
  int selected_row_count() const;
  LAYER_SET selected_layers() const;

  // Menu 391 trimmed for a click on the row and column (row < 0: on no row).
  std::vector<TABLE_MENU_ITEM> context_menu(int row, int column) const;

 private:
  void set_row_name(int row, const std::string& name);
  void set_row_type(int row, uint8_t code);
  void set_row_board_number(int row, int number);
  void copy_cell_to_row(int from_layer, int row, int column);
  EL_COUNTS row_counts(int row) const;

  bool board_mode_ = false;
  int row_count_ = 255;
  int row_offset_ = 1;
  std::array<BOARD_ROW, 256> board_rows_{};
  std::vector<bool> selected_ = std::vector<bool>(255, false);
};
