/*
 * Defines the hooks through which the view calls upward, as replaceable function pointers. Each
 * starts at a stub that does nothing or reports that nothing was handled, so the view can call a
 * hook without testing for null. An installer replaces the pointers it serves, and reset puts the
 * stubs back.
 */
#include "view/qt/view_host.h"

namespace view_host {
namespace {
void no_command(int) {}
bool no_send(int) { return false; }
void no_prompt(const std::string&) {}
void no_idle_prompt(unsigned) {}
void no_deferred(int, intptr_t) {}
bool no_popup(const char*) { return false; }
bool no_control(int) { return false; }
const char* no_label(int) { return nullptr; }
// Clears the check mark as well, so a caller does not read an unset value; checked may be null.
bool always_enabled(int, bool* checked) {
  if (checked) *checked = false;
  return true;
}
bool no_menu_copy(QMenu*, const char*, const char*) { return false; }
void no_dcode_menu(QMenu*, const char*) {}
void nothing_drawn() {}
void no_outline() {}
}  // namespace

void (*post_command)(int id) = no_command;
bool (*send_command)(int id) = no_send;
void (*set_status_prompt)(const std::string& text) = no_prompt;
void (*set_idle_prompt)(unsigned string_id) = no_idle_prompt;
void (*post_deferred_action)(int code, intptr_t parameter) = no_deferred;
bool (*popup_menu)(const char* path) = no_popup;
bool (*focus_control)(int control_id) = no_control;
const char* (*menu_label)(int id) = no_label;
bool (*command_state)(int id, bool* checked) = always_enabled;
bool (*add_menu_copy)(QMenu* menu, const char* path, const char* title) = no_menu_copy;
void (*add_dcode_menu)(QMenu* menu, const char* title) = no_dcode_menu;
void (*view_drawn)() = nothing_drawn;
void (*show_next_polygon_outline)() = no_outline;

// Repeats the initial values above, so a new hook needs its stub in both places, or it would
// survive a reset.
void reset() {
  post_command = no_command;
  send_command = no_send;
  set_status_prompt = no_prompt;
  set_idle_prompt = no_idle_prompt;
  post_deferred_action = no_deferred;
  popup_menu = no_popup;
  focus_control = no_control;
  menu_label = no_label;
  command_state = always_enabled;
  add_menu_copy = no_menu_copy;
  add_dcode_menu = no_dcode_menu;
  view_drawn = nothing_drawn;
  show_next_polygon_outline = no_outline;
}
}  // namespace view_host
