#pragma once
// The geometry editing commands of the menus that run without a pick: Edit > Trim Selected Traces
// through its dialog. (Trim, clip, shave, rotate, mirror and the chains are pick modes: the view's
// dispatcher calls their cores.)

#include "app/edit_dialog_commands.h"

void add_edit_geometry_commands(const ADD_COMMAND& add);
