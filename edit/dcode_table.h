#pragma once
// The D-code table's commands without their window: the menu with its prompts and shortcut keys,
// the key handler, the rules that enable and check the popups, and the commands that act on the
// selected rows (insert, delete, select by rule, by size, next unused, shape choice and blanking).
// Batch operations and shape dialogs live elsewhere and are reached through DCODE_TABLE_HOOKS, so
// the table works without them (their items are then greyed).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "edit/dcode_lists.h"

enum : int {
  ID_DCT_INSERT = 32943,
  ID_DCT_DELETE = 33005,
  ID_DCT_DELETE_UNUSED = 33062,
  ID_DCT_SELECT_ALL = 32969,
  ID_DCT_INVERT_SELECTION = 32945,
  ID_DCT_SELECT_USED = 32971,
  ID_DCT_SELECT_SAME_SHAPE = 32983,
  ID_DCT_SIZE_SMALLEST = 32992,
  ID_DCT_SIZE_PREVIOUS = 32993,
  ID_DCT_SIZE_NEXT = 32994,
  ID_DCT_SIZE_LARGEST = 32995,
  ID_DCT_SHAPE_FIRST = 32953,
  ID_DCT_SHAPE_BLANK = 32967,
  ID_DCT_SHAPE_LAST = 32968,
  ID_DCT_DIMENSIONS = 32975,
  ID_DCT_LAYERS = 33792,
  ID_DCT_TRANSCODE = 32946,
  ID_DCT_ROTATE = 32948,
  ID_DCT_ROUND_MIL = 33108,
  ID_DCT_ROUND_TENTH = 33621,
  ID_DCT_REMOVE_HOLES = 33728,
  ID_DCT_SWELL = 32947,
  ID_DCT_GROW = 32972,
  ID_DCT_SCALE_DIM = 32973,
  ID_DCT_SCALE_AREA = 32974,
  ID_DCT_UNIQUE_SHAPES = 32950,
  ID_DCT_PRINT = 33536,
  ID_DCT_SELECT_PADS_TRACES = 33574,
  ID_DCT_NEXT_UNUSED = 33407,
  ID_DCT_CUSTOM_IMPORT = 32984,
  ID_DCT_CUSTOM_EXPORT = 32985,
  ID_DCT_CUSTOM_VIEW_PRIMITIVES = 33260,
  ID_DCT_CUSTOM_SUBFIGURES = 33229,
  ID_DCT_CUSTOM_PRIMITIVES = 32986,
  ID_DCT_ROUNDED_ENDS_OK = 33169,
};

// Positions of the popups on the table's menu bar.
enum : int { DCT_MENU_EDIT = 0, DCT_MENU_SHAPE = 1, DCT_MENU_OPERATIONS = 4, DCT_MENU_CUSTOM = 6 };

struct DCODE_TABLE_ITEM {
  int id;  // 0: a separator
  // Popup path on the menu bar ('>' between levels); the item's label after the last '>'.
  const char* path;
  const char* prompt;
  // Shortcut shown after a tab; empty when none.
  const char* key;
};
// Menu bar items in menu order (the Shape popup is shape_items()).
const std::vector<DCODE_TABLE_ITEM>& dcode_table_items();
// Names of the popups by position ("" where the bar has a plain command).
const std::vector<std::string>& dcode_table_popups();

struct SHAPE_ITEM {
  int id;
  const char* label;
  uint8_t type;
  char letter;
  const char* prompt;
};
const std::vector<SHAPE_ITEM>& shape_items();
const SHAPE_ITEM* shape_item_of_type(uint8_t type);

// Keys the table takes besides letters (letters are their capitals).
enum : int { DCT_KEY_SPACE = ' ', DCT_KEY_INSERT = 0x101, DCT_KEY_DELETE = 0x102, DCT_KEY_F2 = 0x103 };
constexpr int DCT_SHAPE_POPUP = -1;
// The command of a key: a command id, DCT_SHAPE_POPUP for Space, 0 when the table leaves the key.
int dcode_table_key_command(int key, bool ctrl);

// The open table, as the key handler and the refreshes of batch operations see it.
class DCODE_TABLE_WINDOW {
 public:
  virtual ~DCODE_TABLE_WINDOW() = default;
  virtual void post_command(int id) = 0;
  virtual void show_shape_popup(bool with_dimensions) = 0;
  virtual DC_LIST_BASE& list() = 0;
};
extern DCODE_TABLE_WINDOW* open_dcode_table;
// True when an open table took the key.
bool dcode_table_key(int key, bool ctrl);

// What the table calls but does not own; empty members grey their items.
struct DCODE_TABLE_HOOKS {
  // The dimension dialog of a shape (single: one D code selected); true when confirmed.
  std::function<bool(APERTURE_SHAPE& shape, bool show_message, bool single)> edit_shape_dimensions;
  // Batch operations on the selected rows by command id; they refresh the list themselves.
  std::function<void(int id, DC_LIST_BASE& list)> run_operation;
  std::function<bool(int id)> has_operation;
};
extern DCODE_TABLE_HOOKS dcode_table_hooks;
extern bool rounded_ends_ok;

// The Round items' texts with "%s" replaced.
std::string round_item_text(int id, bool metric);

struct DCODE_MENU_STATE {
  bool rows_selected = false;
  bool round_enabled = false;
  bool custom_enabled = false;
  bool custom_single_enabled = false;
  // The type every selected D code shares, SHAPE_NO_TYPE when they differ or none is selected.
  uint8_t shared_type = SHAPE_NO_TYPE;
};
DCODE_MENU_STATE dcode_menu_state(const DC_LIST_BASE& list);
// The first selected D code's shape when every selected one shares its type.
bool selected_share_type(DC_LIST_BASE& list, APERTURE_SHAPE& edited);

// The D code offered by Insert next to the caret's; 0 (error 7 shown) when the table is full.
int32_t insert_proposal(int32_t caret_dcode);
bool insert_dcode(DC_LIST_BASE& list, int32_t dcode);

// Delete refuses the whole selection when any selected D code is used.
bool delete_selected(DC_LIST_BASE& list);
int delete_unused_of(const DCODES_LIST& list);
int remove_flagged_apertures();

void select_by_rule(DC_LIST_BASE& list, int id);
// Modes 0 smallest, 1 previous, 2 next, 3 largest; null when there is none.
APERTURE* dcode_by_size(const APERTURE* caret, int mode);
void select_by_size(DC_LIST_BASE& list, int mode);
void select_next_unused(DC_LIST_BASE& list);

// Shape popup item of type t on the selected rows.
void choose_shape(DC_LIST_BASE& list, uint8_t type);
void toggle_blank_selected(DC_LIST_BASE& list);
// Dimensions for the selection; with different types the type message and nothing else.
void edit_dimensions(DC_LIST_BASE& list);
// Runs a table command other than the shape popup and those the window owns (print, insert).
void run_dcode_table_command(DC_LIST_BASE& list, int id);

// The current D code's shape from the main window (the Current Element bar's "D" button and
// Setup > Current D Code...). The type the shape popup marks: the current D code's shape type, or
// SHAPE_UNDEFINED when it has no record.
uint8_t current_dcode_shape_type();
// Shape popup item of type t on the current D code (its record made undefined when missing): Blank
// toggles the blanked state; any other type edits the shape prepared for that type and applies it
// when the dimensions are confirmed. False when nothing changed.
bool choose_current_dcode_shape(uint8_t type);
// Dimensions of the current D code, its type kept.
bool edit_current_dcode_dimensions();
