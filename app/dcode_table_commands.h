#pragma once
// Setup > D Codes: the D-code table on the current D code.

#include "app/edit_dialog_commands.h"

void add_dcode_table_commands(const ADD_COMMAND& add);
