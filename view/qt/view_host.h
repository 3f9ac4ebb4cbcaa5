#pragma once
// What the view asks of the frame above it (the frame installs these; the view never includes app/).
// Defaults do nothing, so that the view runs in tests without a frame.

#include <cstdint>
#include <string>

namespace view_host {
// Posts the command to the frame: it runs after the current event, through the full command route.
extern void (*post_command)(int id);
// Runs the command at once through the route; false when nothing handles it.
extern bool (*send_command)(int id);
// Pane 0 of the status line (the prompt) and the idle prompt the frame restores.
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
void reset();
}  // namespace view_host
