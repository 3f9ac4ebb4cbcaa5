#pragma once
// What the layer panel shows and does, without the widgets: the per-row state word that tells an idle
// pass when a row must be repainted, the content mark, the move of a layer by drag and drop (one undo
// step), the parsing behind the layer pickers, and the adjustments of the layer context menu.

#include <cstdint>
#include <string>

// ---- Rows ---------------------------------------------------------------------------------------------

enum : uint8_t { ROW_HAS_ELEMENTS = 0x01, ROW_VISIBLE = 0x02 };

uint8_t layer_row_flags(int layer);
// ' ' empty, '?' begins with a clear level, '+' mixes paint and scratch, '*' one polarity only.
char layer_content_mark(int layer);
// (flags << 8) + mark: what an idle pass compares with the row as last drawn.
uint16_t layer_row_state(int layer);
// "%c%3d%c": '>' when new elements go to the layer, the number, the content mark.
std::string layer_row_text(int layer);
// The tool tip of a row: name and type, at most 79 characters; empty outside 1..255.
std::string layer_row_tip(int layer);

// The panel's remembered row states, one word per layer.
struct LAYER_ROW_CACHE {
  uint16_t row_state[256] = {};
  // Stores the state of each layer first..first + rows - 1 inside 1..255; true when one changed.
  bool refresh(int first, int rows);
};

// ---- Settings and keys --------------------------------------------------------------------------------

struct LAYER_PANEL_SETTINGS {
  uint8_t layer_list_shortcuts = 0;  // 1: the keys N, V and S work in the list
};
extern LAYER_PANEL_SETTINGS layer_panel_settings;
// The bit of the settings block's confirmations (SB_CONFIRMATIONS) that asks before a drag moves a
// layer; the menu's Drag And Drop Layers and the panel's "don't ask again" share it.
constexpr uint8_t CONFIRM_LAYER_DRAG = 0x02;

// The bit of every layer sharing the layer's board number becomes the opposite of the layer's own; the
// job is told when a changed layer holds elements. Returns the number of layers changed.
int toggle_board_layers_bit(int layer, uint8_t mask);
// The layers from one row to the other, in either order, shown or hidden (Shift or Ctrl double-click).
int set_row_range_visible(int first, int second, bool visible);

// ---- Moving a layer by drag and drop -------------------------------------------------------------------

// From the rows of a drag (0-based) to the layer numbers of the move: false when nothing moves (a row
// outside the list, dropped on itself or on the row just below it). destination is where the layer
// ends, the drop row's layer less one when the drop lies below the source.
bool layer_drag_move(int source_row, int target_row, int& source, int& destination);
// Moves layer from to position to; the layers between move by one number with their content and
// attributes. Also the undo of a move, with the pair reversed.
void move_layer_to(int to, int from);
// The drag's move as one undo step (kind 9) with the status text "L%d -> L%d".
void move_layer_recorded(int source, int destination);

// ---- Pickers -------------------------------------------------------------------------------------------

// The layer typed into a one-layer picker: the number standing alone, blanks around allowed. On failure
// the message names the text; the caller's layer stays.
bool parse_picked_layer(const std::string& text, int& layer, std::string& message);
// The board layer number typed: the number at the start, 0 when none; false with the message outside
// 0..255.
bool parse_board_layer_number(const std::string& text, int& number, std::string& message);

// ---- Selecting from the context menu -------------------------------------------------------------------

// The layer's elements selected (mode 0: as the new selection, 1: added) or deselected (-1); the
// number moved. The status line shows the selection message.
uint32_t select_layer_elements(int layer, int mode);
// The layer's elements of one kind become the selection: 0 all, 1 pads, 2 traces and arcs, 3 polygons,
// 4 routing paths. The number selected; the status line shows it.
enum : int {
  SELECT_KIND_ALL = 0,
  SELECT_KIND_PADS = 1,
  SELECT_KIND_TRACES = 2,
  SELECT_KIND_POLYGONS = 3,
  SELECT_KIND_PATHS = 4
};
uint32_t select_layer_kind(int layer, int kind);

// ---- Context menu --------------------------------------------------------------------------------------

// The text of one menu item and whether it is enabled and checked.
struct MENU_ITEM_STATE {
  std::string text;  // empty: the resource's own text
  bool enabled = true;
  bool checked = false;
};

enum LAYER_MENU_ITEM : int {
  LM_VISIBLE,
  LM_NEGATIVE,
  LM_SCRATCH,
  LM_TYPE,
  LM_NAME,
  LM_BOARD_LAYER,
  LM_SELECT_MENU,
  LM_SELECT_TRACES,
  LM_SELECT_PADS,
  LM_SELECT_POLYGONS,
  LM_SELECT_PATHS,
  LM_EDIT_MENU,
  LM_DELETE_TRACES,
  LM_DELETE_PADS,
  LM_DELETE_POLYGONS,
  LM_MOVE,
  LM_PAINT_SCRATCH_MENU,
  LM_SEPARATE,
  LM_COMBINE,
  LM_SEPARATE_ALL,
  LM_COMBINE_ALL,
  LM_EXPOSE_SCRATCH,
  LM_CONVERT_TO_POSITIVE,
  LM_PROPERTIES,
  LM_COMPACT,
  LM_SHORTCUTS,
  LM_ITEM_COUNT
};

struct LAYER_MENU_STATE {
  MENU_ITEM_STATE items[LM_ITEM_COUNT];
};

// The menu adjusted for the layer: move_active when Edit > Move is the pick mode, shortcuts the
// panel's single-key shortcuts setting.
LAYER_MENU_STATE layer_menu_state(int layer, bool move_active, bool shortcuts);
// The help of the layer list's type dialog: codes and descriptions by group, notes indented.
const char* layer_type_dialog_help();
