#pragma once
// File > Import and File > Export: the commands that choose files in their dialogs and hand them to
// the import routines or the export driver, and the option sheets of the import and export formats.

#include "app/edit_dialog_commands.h"

class QWidget;

// Each command goes to add (the main frame's on_command); parent owns the dialogs.
void add_import_export_commands(QWidget* parent, const ADD_COMMAND& add);
