#pragma once
// The editing commands that ask for their values in a dialog before the edit runs: Swell, Scale,
// Replace Arcs With Chords on the selection, Tools > Convert Arcs > Approximate By Chords, and the
// step-and-repeat commands (New and Change through the dialog; One-up, Ungroup and Recent beside them).

#include <functional>

#include "app/command_route.h"

// Each command goes to add (the main frame's on_command); the edit engine they run in is installed.
using ADD_COMMAND = std::function<void(int id, COMMAND_TARGET::HANDLER, COMMAND_TARGET::UPDATE_RULE)>;
void add_edit_dialog_commands(const ADD_COMMAND& add);
