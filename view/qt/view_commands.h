#pragma once
// The commands of the main view (zoom, pan, grid, visibility, layer stepping, the mark, copying the
// view): one row each of id, handler and menu state. The frame's command route runs them through
// its view target; the view knows nothing of the frame.

#include <cstdint>
#include <span>

struct VIEW_COMMAND {
  int id;
  void (*run)();
  bool (*enabled)();  // null: always enabled
  bool (*checked)();  // null: no check mark
};
std::span<const VIEW_COMMAND> view_commands();
const VIEW_COMMAND* find_view_command(int id);

// Options and values the commands keep.
struct VIEW_COMMAND_STATE {
  double reference_zoom = 1.0;
  double previous_zoom = 1.0;
  // View > Drag Cursor With Mouse: the crosshair follows the pointer (on from the start).
  bool drag_cursor_with_mouse = true;
};
extern VIEW_COMMAND_STATE view_command_state;

// Layer stepping from the current layer: +1 next, -1 previous, 0 the current layer itself.
void step_layer(int direction);
void step_board_layer(int direction);
// The current layer becomes the only visible one (layers without a board number stay with Board #0
// Always Visible).
void show_only_layer(int layer);
// The whole view rendered and put on the clipboard; "Can't render" while painting is suspended or
// when the pass was interrupted.
bool copy_view_to_clipboard();
void zoom_to_reference();
void set_reference_zoom();
// View > Pan View > First Screenful (next false) and Next Screenful over the visible data.
void page_view_screenful(bool next);
// Ctrl+Page Up / Page Down: the newest floating tool window takes the focus, else the view.
void focus_floating_window_or_view();

// View > Zoom > ...Include ( 0,0 ) off: Zoom To Show All leaves (0, 0) out. Kept in the settings.
bool zoom_excludes_origin();

void reset_view_commands();
