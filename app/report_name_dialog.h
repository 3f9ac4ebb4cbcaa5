#pragma once
// File > Report > Set Name...: edits the report file's preset name, with a browse button.

class QWidget;

// True when OK set the name.
bool run_report_name_dialog(QWidget* parent);
