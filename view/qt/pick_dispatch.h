#pragma once
// The window half of the pick modes: the view as the dispatcher's host, the interactive edit tool
// behind its port, and the cursor and prompt of the current mode.

#include <cstdint>

#include "geometry/point.h"
#include "view/pick_modes.h"

class CK4170View;

// Installs the view's host and the edit tool in the dispatcher (again after a reset).
void attach_pick_services();
// The rubber-band window: started at a board point, its corner following the pointer (client pixels).
void start_rubber_frame_at(const lPOINT& world);
void move_rubber_frame_to(int32_t x, int32_t y);
bool rubber_frame_is_active();
// The double-click without a mode: the element at the point, by select_mode_from_keys.
void select_element_at(const lPOINT& world, int select_mode);
// bit 1: the mode's cursor into the view; bit 0: its prompt into the status line. Nothing while the
// view is dragged with the mouse.
void set_mode_cursor(CK4170View* view, unsigned flags);
// Shift, Ctrl and Alt held now, as PICK_HOST::modifier_keys gives them.
int current_modifier_keys();
// The last action code the edit tool was given (0: none).
int last_edit_tool_action();
