#pragma once
// The buttons of the "Editing" and "Insert" tool bars: each runs its menu command, shows an icon
// drawn for it and the command's menu label as its tip.

#include <functional>

class QToolBar;

void fill_edit_bars(QToolBar* editing, QToolBar* insert, const std::function<void(int id)>& run);
