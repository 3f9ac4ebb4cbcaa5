/*
 * Turns mouse and key events into calls on target_, keeping between events the press state with
 * its anchor point, the awaited warps and the layer number being typed. A left press settles what
 * the gesture is and stores it in mouse_state_; moves act on those bits, and the release clears
 * them and ends in a pan or a pick click. Keys are looked up as a cell that becomes a command, a
 * layer change or a key_action. Presses, moves, wheel turns and key presses are dropped while
 * painting is suspended; releases are not.
 */
#include "view/view_input.h"

#include <algorithm>

#include "model/settings_block.h"
#include "view/pick_modes.h"

// Every default of the struct is overwritten, so the result depends on the settings block alone.
VIEW_INPUT_OPTIONS view_input_options() {
  VIEW_INPUT_OPTIONS options;
  options.drag_view_in_real_time = (settings_block.word(SB_VIEW_OPTION_BITS) & SB_VIEW_DRAG_REAL_TIME) != 0;
  options.centre_on_wheel_zoom = (settings_block.word(SB_DISPLAY_OPTION_BITS) & SB_DISPLAY_CENTRE_ON_WHEEL) != 0;
  options.wheel_forwards_decreases_zoom =
      (settings_block.word(SB_DISPLAY_OPTION_BITS) & SB_DISPLAY_WHEEL_DECREASES) != 0;
  return options;
}

namespace {

constexpr int SHIFT_AND_CTRL = INPUT_SHIFT | INPUT_CTRL;

// Both bits must be set and Alt is ignored: 7 passes, 2 (Ctrl alone) does not.
bool shift_and_ctrl(int modifiers) { return (modifiers & SHIFT_AND_CTRL) == SHIFT_AND_CTRL; }

// Modes whose double-click also clicks: the traces, the outline rectangle and the polygon rectangle.
bool double_click_clicks(uint32_t id) {
  return id == 32819 || id == 32820 || id == 32821 || id == 32877 || id == 33738;
}

// A delta of 360 or more in either direction scrolls a page, less a line: -359 is line_down, -360
// page_down. Zero counts as line_up.
SCROLL_CODE wheel_scroll_code(int delta) {
  if (delta < -359) return SCROLL_CODE::page_down;
  if (delta < 0) return SCROLL_CODE::line_down;
  if (delta < 360) return SCROLL_CODE::line_up;
  return SCROLL_CODE::page_up;
}

}  // namespace

// The anchor follows the pointer, so each call pans only by the step since the last one. The two
// differences have opposite signs: from (100, 100) to (110, 130) pans by (-10, 30).
void VIEW_INPUT::pan_to(int x, int y) {
  const int dx = press_x_ - x;
  const int dy = y - press_y_;
  press_x_ = x;
  press_y_ = y;
  if (dx != 0 || dy != 0) target_.pan_pixels(dx, dy);
}

void VIEW_INPUT::pointer_warped(int x, int y) {
  // A window system that drops the moves of warps must not make the list grow without end.
  constexpr size_t most_pending = 16;
  if (pending_warps_.size() == most_pending) pending_warps_.erase(pending_warps_.begin());
  pending_warps_.emplace_back(x, y);
}

void VIEW_INPUT::mouse_move(int x, int y, bool left_down) {
  if (ignore_next_move_) {
    ignore_next_move_ = false;
    return;
  }
  const auto warp = std::find(pending_warps_.begin(), pending_warps_.end(), std::make_pair(x, y));
  // With warps A, B, C pending, a move at B drops A and B and keeps C. A move that matches none
  // leaves the list alone and is treated as the user's.
  if (warp != pending_warps_.end()) {
    // The moves of earlier warps were merged into this one by the window system.
    pending_warps_.erase(pending_warps_.begin(), warp + 1);
    return;
  }
  // Tested after the two filters above, so that expected moves are used up even while suspended
  // and cannot swallow a later move of the user.
  if (target_.painting_suspended()) return;
  const bool tracking_started = !mouse_tracked_;
  mouse_tracked_ = true;
  if (mouse_state_ & MOUSE_REAL_TIME) {
    pan_to(x, y);
    return;
  }
  if (target_.drag_cursor_with_mouse()) target_.set_crosshair(x, y);
  // A view drag sets the pending bit too, so the mode is asked as well before a frame is moved.
  if (left_down && (mouse_state_ & MOUSE_PRESS_PENDING) && press_starts_window()) target_.move_rubber_frame(x, y);
  if (!(mouse_state_ & MOUSE_VIEW_DRAG)) target_.refresh_mode_cursor(tracking_started);
}

void VIEW_INPUT::mouse_leave() {
  mouse_tracked_ = false;
  pending_warps_.clear();
  mouse_state_ &= static_cast<uint8_t>(~MOUSE_VIEW_DRAG);
  target_.refresh_mode_cursor(true);
}

void VIEW_INPUT::left_down(int x, int y, int modifiers) {
  if (target_.painting_suspended()) return;
  // The order is the priority: zoom, window, pick, view drag. Ctrl+Alt together drag the view even
  // in a pick mode, while either key alone still picks.
  if (shift_and_ctrl(modifiers)) {
    mouse_state_ = 0;
    target_.zoom_step_at(x, y, true, true);
  } else if (press_starts_window()) {
    mouse_state_ = MOUSE_PRESS_PENDING;
    target_.start_rubber_frame(x, y);
  } else if (pick_mode.id != 0 && (modifiers & (INPUT_CTRL | INPUT_ALT)) != (INPUT_CTRL | INPUT_ALT)) {
    mouse_state_ = 0;
    pick_click();
  } else {
    mouse_state_ = MOUSE_PRESS_PENDING | MOUSE_VIEW_DRAG;
    // Read once at the press, so a drag keeps its manner until the release.
    if (target_.drag_view_in_real_time()) mouse_state_ |= MOUSE_REAL_TIME;
    target_.set_view_cursor(VIEW_DRAG_CURSOR);
    press_x_ = x;
    press_y_ = y;
  }
}

void VIEW_INPUT::left_up(int x, int y) {
  const uint8_t state = mouse_state_;
  mouse_state_ = 0;
  // A pick on the press left the state at 0, so its release does not click again.
  if (!(state & MOUSE_PRESS_PENDING)) return;
  if (state & MOUSE_VIEW_DRAG) {
    // Without real-time dragging the anchor is still the press point and the whole distance is
    // panned here; otherwise only the remainder is.
    pan_to(x, y);
    target_.refresh_mode_cursor(true);
  } else {
    pick_click();
  }
}

void VIEW_INPUT::left_double_click(int x, int y, int modifiers) {
  if (shift_and_ctrl(modifiers) || target_.painting_suspended()) return;
  if (pick_mode.id == 0) {
    target_.select_at_pointer(x, y, select_mode_from_keys(modifiers));
  } else if (double_click_clicks(pick_mode.id)) {
    pick_click();
  }
}

void VIEW_INPUT::middle_down(int x, int y) {
  if (!target_.painting_suspended()) target_.centre_at(x, y);
}

void VIEW_INPUT::right_down(int x, int y, int modifiers) {
  if (shift_and_ctrl(modifiers) && !target_.painting_suspended()) target_.zoom_step_at(x, y, false, true);
}

// Judged by the keys held at the release, not by those of the press.
bool VIEW_INPUT::right_up(int modifiers) { return shift_and_ctrl(modifiers); }

void VIEW_INPUT::wheel(int delta, int x, int y, int modifiers) {
  if (target_.painting_suspended()) return;
  // Ctrl makes the wheel zoom even when it is set to scroll.
  if (target_.wheel_scrolls() && !(modifiers & INPUT_CTRL)) {
    target_.scroll(modifiers & INPUT_SHIFT ? SCROLL_HORIZONTAL : SCROLL_VERTICAL, wheel_scroll_code(delta));
    return;
  }
  // The option inverts the direction: a delta of 120 zooms in with it off and out with it on.
  const bool zoom_in = (delta >= 0) != target_.wheel_forwards_decreases_zoom();
  target_.zoom_step_at(x, y, zoom_in, target_.drag_cursor_with_mouse() && target_.centre_on_wheel_zoom());
}

void VIEW_INPUT::layer_key(KEY_ACTION action, int layer) {
  switch (action) {
    case KEY_ACTION::layer_current: target_.set_current_layer(layer); break;
    case KEY_ACTION::layer_toggle: target_.toggle_layer_visible(layer); break;
    case KEY_ACTION::layer_only: target_.make_only_visible_layer(layer); break;
    default: break;
  }
}

bool VIEW_INPUT::key_down(int key, int modifiers, bool alt) {
  if (target_.painting_suspended()) return false;
  const int combination = modifiers & SHIFT_AND_CTRL;
  // Checked before the key map, so that a zero typed after other digits extends the number instead
  // of doing what its cell says.
  if (key == '0' && layer_entry_.active()) {
    if (!layer_entry_.append(0)) target_.beep();
    return true;
  }
  const KEY_CELL cell = key_cell(key, combination, alt);
  switch (cell.action) {
    case KEY_ACTION::none: return false;
    case KEY_ACTION::post: target_.post_command(cell.id); return true;
    case KEY_ACTION::send: target_.send_command(cell.id); return true;
    case KEY_ACTION::pick_click: pick_click(); return true;
    case KEY_ACTION::next_layer: target_.set_current_layer(next_layer_number(target_.current_layer())); return true;
    case KEY_ACTION::previous_layer:
      target_.set_current_layer(previous_layer_number(target_.current_layer()));
      return true;
    case KEY_ACTION::layer_current:
    case KEY_ACTION::layer_toggle:
    case KEY_ACTION::layer_only: layer_key(cell.action, key - '0'); return true;
    case KEY_ACTION::layer_append:
      // A refused digit beeps but still counts as handled.
      if (!layer_entry_.append(key - '0')) target_.beep();
      return true;
    case KEY_ACTION::last_edit_traces:
      target_.post_command(static_cast<int>(pick_globals.last_edit_traces));
      return true;
    case KEY_ACTION::next_edit_traces:
    case KEY_ACTION::previous_edit_traces:
      if (!is_edit_traces_mode(pick_mode.id)) return false;
      target_.post_command(
          static_cast<int>(adjacent_edit_traces_command(pick_mode.id, cell.action == KEY_ACTION::next_edit_traces)));
      return true;
    case KEY_ACTION::modifier_pressed:
      target_.refresh_mode_cursor(true);
      target_.key_action(cell.action, key, combination);
      return true;
    case KEY_ACTION::focus_layer_list:
      // Posted, so the command runs only after the key_action below.
      if (cell.id != 0) target_.post_command(cell.id);
      target_.key_action(cell.action, key, combination);
      return true;
    default: target_.key_action(cell.action, key, combination); return true;
  }
}

// Releasing either Shift or Ctrl ends the number entry, and only then does the layer change.
void VIEW_INPUT::key_up(int key) {
  if (key != KEY_SHIFT && key != KEY_CTRL) return;
  if (const auto layer = layer_entry_.release()) target_.set_current_layer(*layer);
  target_.refresh_mode_cursor(true);
}
