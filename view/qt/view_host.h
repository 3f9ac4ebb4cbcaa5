#pragma once
// What the view asks of the frame above it (the frame installs these; the view never includes app/).
// Defaults do nothing, so that the view runs in tests without a frame.

#include <cstdint>
#include <string>

class QMenu;

namespace view_host {
// Posts the command to the frame: it runs after the current event, through the full command route.
extern void (*post_command)(int id);
// Runs the command at once through the route; false when nothing handles it.
extern bool (*send_command)(int id);
// Pane 0 of the status line (the prompt): a text, or the status text the frame holds for an id (a
// command's own, for the pick modes without a prompt of their own).
extern void (*set_status_prompt)(const std::string& text);
extern void (*set_idle_prompt)(unsigned string_id);
// Deferred actions of the frame (9: overlay pen, 7: scroll bars, 6: scroll to a bar's position).
extern void (*post_deferred_action)(int code, intptr_t parameter);
// The frame's menu popup of that path ("&Insert") at the pointer; false when it has none.
extern bool (*popup_menu)(const char* path);
// Gives the keyboard focus to the frame's control of that id (1262 the layer list, 1250 the net box,
// 1739 the zoom level box); false when the frame has none.
extern bool (*focus_control)(int control_id);
// The main menu's label of the command ("&Undo\tCtrl+Z"), or null when the menu has none.
extern const char* (*menu_label)(int id);
// The command's state on the frame's route: whether it is enabled, and its check mark into checked.
extern bool (*command_state)(int id, bool* checked);
// Appends a copy of the main menu's popup of that path ("&View>&Selection") under the title; false
// when the main menu has none.
extern bool (*add_menu_copy)(QMenu* menu, const char* path, const char* title);
// Appends the current D code's popup (its shapes and Dimensions...) under the title.
extern void (*add_dcode_menu)(QMenu* menu, const char* title);
// After each render of the view: the frame's bars show the zoom and position the render settled.
extern void (*view_drawn)();
// Shift+Ctrl+E: the inspected polygon's outer boundary and first hole in turn. The frame's Go commands
// own the inspected element and its checks; without a frame there is none to show.
extern void (*show_next_polygon_outline)();
void reset();
}  // namespace view_host
