#pragma once
// Setup > Layers... (the layer setup table), Setup > Visibility and Display... and View > Visibility >
// Element > Options...; the table's layout is read from the profile now and saved when the program
// quits. Beside them the whole-layer commands of the main menu: Edit > Delete Current Layer, View >
// Visibility > Layer > All Layers Visible and Toggle All, Setup > Layer > Color... and Setup > Layer
// Colors, and the layer names file of the table's context menu.

#include "app/edit_dialog_commands.h"

class CMainFrame;

void add_layer_setup_commands(CMainFrame& frame, const ADD_COMMAND& add);
