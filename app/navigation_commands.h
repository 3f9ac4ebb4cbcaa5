#pragma once
// The view's commands that move the crosshair to elements (Go > Closest Active Element, Go > Active
// Element, Other Endpoint, Arc Center, Center Of Selection), global selection and its options, Select >
// Layers..., the grid units, Auto-Snap, the scroll bars, the coordinate display and the context menu's
// own rows. They sit on the view's target, ahead of the document.

#include <string>

#include "app/edit_dialog_commands.h"

void add_navigation_commands(const ADD_COMMAND& add);

// Auto-Snap at the crosshair: with the option on, the pick at the crosshair within the tolerance;
// true with the crosshair moved onto the element found. The current element is left as it was.
bool auto_snap_at_crosshair();

// Other Endpoint (alternate false) and Arc Center (true) of the current element; false after its
// error message.
bool step_current_element(bool alternate);

// Shift+Ctrl+E: the inspected polygon's outer boundary and its first hole in turn, the crosshair on
// the outline's first vertex and its text in the status line.
void show_next_polygon_outline();

// A long text in a window of its own (one per title, its text replaced when shown again).
void show_text_window(const char* title, const std::string& text);
// A text file in its text window (titled with the path): the program's own viewer of text files that
// the desktop cannot show. False when the file cannot be read or is too large for a text window.
bool view_text_file(const char* path);
