#pragma once
// Tools > Zorvik DFM...: the hosted quote and DFM dialog with its automation console.

#include <QWidget>

#include <string>

#include "app/edit_dialog_commands.h"

// Installs the dialog on the main window and adds its menu command.
void add_quote_dialog_commands(QWidget* main_window, const ADD_COMMAND& add);
// Whether the dialog's session runs.
bool quote_dialog_open();
// Opens the dialog on the job file, or brings it forward and initialises its control with the file.
void open_quote_dialog_on(const std::string& job_path);
