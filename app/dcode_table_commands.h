#pragma once
// Setup > D Codes: the D-code table on the current D code. The current D code's shape popup, from the
// Current Element bar's "D" button and from Setup > Current D Code....

#include "app/edit_dialog_commands.h"

class QMenu;
class QWidget;

void add_dcode_table_commands(const ADD_COMMAND& add);

// The shape popup of the current D code at the cursor: the shape types, the current one marked, and
// Dimensions....
void pop_current_dcode_menu(QWidget* parent);
// The same rows (the shapes with the current one checked, then Dimensions...) appended to menu.
void fill_current_dcode_menu(QMenu& menu);
// Setup > Current D Code...: a D code made current, then its shape popup.
void setup_current_dcode(QWidget* parent);
