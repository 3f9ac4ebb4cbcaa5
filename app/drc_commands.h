#pragma once
// Tools > Design Rules Check: the check and the histogram through the set-up sheet, the review
// window, and saving, loading and adding the errors file.

#include "app/edit_dialog_commands.h"

class QWidget;

void add_drc_commands(QWidget* owner, const ADD_COMMAND& add);
