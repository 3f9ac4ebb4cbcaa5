#pragma once
// The editing commands that run at once from the Edit, Tools and layer context menus: the paint and
// scratch commands on the current layer or the selection, breaking arcs into quadrants, the
// routing path conversions of the selection, and the text commands of the selection.

#include "app/edit_dialog_commands.h"

void add_edit_menu_commands(const ADD_COMMAND& add);
