#pragma once
// The main window's commands of the D-code pick dialogs: Transcode of the selection (Ctrl+T),
// Replace M-type Pads With Primitives, Blank D Codes, the D codes and tools of the selection by
// size, and the D code for inserted elements. Also installs the D-code table's operations.

#include "app/edit_dialog_commands.h"

void add_dcode_pick_commands(const ADD_COMMAND& add);
