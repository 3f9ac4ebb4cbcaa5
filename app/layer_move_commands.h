#pragma once
// The commands of whole-layer moves and layer-wide clean-ups: Move Layers XY Position (align, auto-
// align, move by displacement, centre to frame, centre to layers), the selection's Move By
// Displacement and Center To Frame, Sort By Proximity, Merge Collinear Traces and Combine By Board
// Number.

#include "app/edit_dialog_commands.h"

void add_layer_move_commands(const ADD_COMMAND& add);
