#pragma once
// The view's key map: which command a key with its modifiers posts to the main frame, or which of the
// view's own key actions it runs. One data table, so that the keyboard handler, the context menu's
// shortcut texts and the tests read the same rows.

#include <cstdint>
#include <optional>

// Keys the view distinguishes. Letters and digits are their ASCII codes ('A'..'Z', '0'..'9'; the
// keypad digits map to the same codes); the others are named below.
enum VIEW_KEY : int {
  KEY_NONE = 0,
  KEY_ENTER = 1,
  KEY_TAB,
  KEY_SPACE,
  KEY_PAGE_UP,
  KEY_PAGE_DOWN,
  KEY_HOME,
  KEY_END,
  KEY_LEFT,
  KEY_RIGHT,
  KEY_UP,
  KEY_DOWN,
  KEY_DELETE,
  KEY_INSERT,
  KEY_EQUALS,
  KEY_BACKSPACE,
  KEY_MINUS,
  KEY_F8,
  KEY_SHIFT,
  KEY_CTRL,
};

// The held modifier combination, as `key_command` returns it.
enum KEY_MODIFIERS : int { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CTRL = 2, MOD_SHIFT_CTRL = 3 };

// What one cell of the key map does.
enum class KEY_ACTION : uint8_t {
  none,                  // default processing
  post,                  // post `id` to the main frame
  send,                  // send `id` at once (runs before the handler returns)
  pick_click,            // one click of the pick mode at the crosshair
  tab_window,            // start or end the rubber-band window at the crosshair
  context_menu,          // the view's context menu at the pointer
  step_crosshair,        // arrow: crosshair step (`id` 1 = the fine step)
  pan_view,              // arrow: pan by 0.9 of the visible window
  insert_menu,           // the main menu's "Insert" submenu at the pointer
  next_layer,            // current layer + 1, 255 wraps to 1
  previous_layer,        // current layer - 1, 1 wraps to 255
  layer_current,         // digit: that layer becomes current
  layer_toggle,          // digit: that layer's visibility flips
  layer_only,            // digit: current and the only visible layer
  layer_append,          // digit: appended to the layer number entry
  last_edit_traces,      // F8: post the last Edit Traces command
  next_edit_traces,      // Shift+F8 in an Edit Traces mode
  previous_edit_traces,  // Ctrl+F8 in an Edit Traces mode
  filter_type,           // selection filter element type `id` (remembered)
  filter_last_type,      // selection filter back to the last specific type
  focus_layer_list,      // the keyboard focus to the layer list (after posting `id` when non-zero)
  focus_net_box,         // the keyboard focus to the current net box
  focus_zoom_box,        // the keyboard focus to the zoom level box
  polygon_outlines,      // the inspected polygon's container and holes in turn
  modifier_pressed,      // Shift or Ctrl: refresh cursor and prompt
};

struct KEY_CELL {
  KEY_ACTION action = KEY_ACTION::none;
  int id = 0;
  bool operator==(const KEY_CELL&) const = default;
};

struct KEY_ROW {
  int key;
  KEY_CELL cells[4];  // indexed by KEY_MODIFIERS
};

// The whole map, one row per key, in the order of the keyboard handler's table.
const KEY_ROW* key_map_rows(int& count);

// The cell for key with the modifiers; Alt held or a key without a row gives the default processing.
KEY_CELL key_cell(int key, int modifiers, bool alt);

// The combination of Shift and Ctrl as `key_command` returns it.
constexpr int key_modifiers(bool shift, bool ctrl) { return (shift ? MOD_SHIFT : 0) | (ctrl ? MOD_CTRL : 0); }

// Layers: the number after = and Backspace, wrapping within 1..255.
int next_layer_number(int layer);
int previous_layer_number(int layer);

// The layer number typed as digits with Shift+Ctrl held. The tables it indexes hold 255 layers, so a
// digit that would pass 255 is refused (the caller beeps) and the number stays as it was.
class LAYER_NUMBER_ENTRY {
 public:
  bool active() const { return value_ != 0; }
  int value() const { return value_; }
  // False when the digit would make the number pass 255 (or would start it with 0).
  bool append(int digit);
  // The release of Shift or Ctrl: the number built, which is then cleared; none when nothing was typed.
  std::optional<int> release();

 private:
  int value_ = 0;
};
