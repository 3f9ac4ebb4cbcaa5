#pragma once
// The view's mouse and keyboard logic without a window: the mouse state of a press, a view drag or a
// rubber-band window, the wheel's scroll-or-zoom choice, the key map's cells turned into calls, the
// Shift+Ctrl layer number entry, the activation click and the pointer move the program caused. The
// window half translates its events into these calls and implements VIEW_INPUT_TARGET.

#include <cstdint>
#include <utility>
#include <vector>

#include "view/key_map.h"
#include "view/scroll_bars.h"

// What the input asks of the view. Points are client pixels.
class VIEW_INPUT_TARGET {
 public:
  virtual ~VIEW_INPUT_TARGET() = default;
  virtual bool painting_suspended() const = 0;
  virtual bool has_focus() const = 0;
  // Display options.
  virtual bool drag_cursor_with_mouse() const = 0;
  virtual bool drag_view_in_real_time() const = 0;
  virtual bool centre_on_wheel_zoom() const = 0;
  virtual bool wheel_forwards_decreases_zoom() const = 0;
  virtual bool wheel_scrolls() const = 0;  // scroll bars shown and wheel_scrolls set

  virtual void set_crosshair(int x, int y) = 0;
  virtual void pan_pixels(int dx, int dy) = 0;
  // One zoom step at the client point; centre: the view is centred on the point instead of keeping it.
  virtual void zoom_step_at(int x, int y, bool zoom_in, bool centre) = 0;
  virtual void centre_at(int x, int y) = 0;
  virtual void scroll(SCROLL_BAR bar, SCROLL_CODE code) = 0;
  virtual void start_rubber_frame(int x, int y) = 0;
  virtual void move_rubber_frame(int x, int y) = 0;
  virtual void select_at_pointer(int x, int y, int select_mode) = 0;
  virtual void set_view_cursor(int resource) = 0;
  virtual void refresh_mode_cursor(bool prompt) = 0;
  virtual void beep() = 0;

  // Commands: posted to the main frame (runs after the handler) or sent (runs at once).
  virtual void post_command(int id) = 0;
  virtual void send_command(int id) = 0;
  // The view's own key actions that are not commands (context menu, focus moves, filter, ...).
  virtual void key_action(KEY_ACTION action, int key, int modifiers) = 0;

  // Layers.
  virtual int current_layer() const = 0;
  virtual void set_current_layer(int layer) = 0;
  virtual void toggle_layer_visible(int layer) = 0;
  virtual void make_only_visible_layer(int layer) = 0;
};

// Display options of the mouse (Setup > Preferences): the image follows a drag, a wheel zoom centres
// on the pointer, and the wheel's direction.
struct VIEW_INPUT_OPTIONS {
  bool drag_view_in_real_time = true;
  bool centre_on_wheel_zoom = false;
  bool wheel_forwards_decreases_zoom = false;
  bool operator==(const VIEW_INPUT_OPTIONS&) const = default;
};
// The options as the settings block holds them (byte 100 bit 6, byte 101 bits 7 and 1): the menu rows
// switch the block's bits and the view reads them here, so a kept setting acts at the next start.
VIEW_INPUT_OPTIONS view_input_options();

// Bits of the mouse state.
constexpr uint8_t MOUSE_PRESS_PENDING = 0x02;
constexpr uint8_t MOUSE_VIEW_DRAG = 0x04;
constexpr uint8_t MOUSE_REAL_TIME = 0x08;

// The cursor shown while the view is dragged with the mouse.
constexpr int VIEW_DRAG_CURSOR = 543;

// Modifier bits of the mouse handlers: bit 0 Shift, bit 1 Ctrl, bit 2 Alt (as PICK_HOST::modifier_keys).
constexpr int INPUT_SHIFT = 1, INPUT_CTRL = 2, INPUT_ALT = 4;

class VIEW_INPUT {
 public:
  explicit VIEW_INPUT(VIEW_INPUT_TARGET& target) : target_(target) {}

  // The program moved the pointer to the client point (the crosshair warp): the move that arrives
  // there is not the user's. A move elsewhere is the user's, also when it comes before the warp's
  // own; warps made in quick succession (a held arrow key) have their moves arrive in their order.
  void pointer_warped(int x, int y);
  // A popup menu opens: the move that its closing leaves behind, wherever it lands, is not the user's.
  void ignore_next_move() { ignore_next_move_ = true; }
  void mouse_move(int x, int y, bool left_down);
  void mouse_leave();
  void left_down(int x, int y, int modifiers);
  void left_up(int x, int y);
  void left_double_click(int x, int y, int modifiers);
  void middle_down(int x, int y);
  void right_down(int x, int y, int modifiers);
  // True when the release is swallowed (no context menu after a Shift+Ctrl zoom).
  bool right_up(int modifiers);
  void wheel(int delta, int x, int y, int modifiers);
  // The press that activates the view: true when it is eaten (the view did not have the focus).
  bool activation_press(bool had_focus) const { return !had_focus; }
  // key as VIEW_KEY or ASCII; true when handled (false: default processing).
  bool key_down(int key, int modifiers, bool alt);
  void key_up(int key);

  uint8_t mouse_state() const { return mouse_state_; }
  const LAYER_NUMBER_ENTRY& layer_entry() const { return layer_entry_; }
  bool mouse_tracked() const { return mouse_tracked_; }

 private:
  void pan_to(int x, int y);
  void layer_key(KEY_ACTION action, int layer);

  VIEW_INPUT_TARGET& target_;
  uint8_t mouse_state_ = 0;
  int press_x_ = 0, press_y_ = 0;
  // The warps whose moves have not arrived yet, oldest first (a few at most).
  std::vector<std::pair<int, int>> pending_warps_;
  bool mouse_tracked_ = false;
  bool ignore_next_move_ = false;
  LAYER_NUMBER_ENTRY layer_entry_;
};
