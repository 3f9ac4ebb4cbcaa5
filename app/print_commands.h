#pragma once
// File > Print..., Print Preview..., Print Setup... and File > Print To ".bmp" File: the program's
// print dialog before the printer's own dialogs, and the bitmap files of the view or the frame.

#include "app/edit_dialog_commands.h"

// Each command goes to add (the main frame's on_command); the view's capture for the bitmap files
// of the view in screen colours is installed.
void add_print_commands(const ADD_COMMAND& add);
