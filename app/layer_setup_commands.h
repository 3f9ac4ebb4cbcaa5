#pragma once
// Setup > Layers... (the layer setup table), Setup > Visibility and Display... and View > Visibility >
// Element > Options...; the table's layout is read from the profile now and saved when the program
// quits.

#include "app/edit_dialog_commands.h"

class CMainFrame;

void add_layer_setup_commands(CMainFrame& frame, const ADD_COMMAND& add);
