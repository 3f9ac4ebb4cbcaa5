#pragma once
// The Main tool bar: the file, clipboard, print and setup commands everybody reaches for, each a
// button with an icon and the command's menu label as its tip.

#include <functional>

class QAction;
class QToolBar;

// add_button puts one command on the bar and gives back its action.
void fill_main_bar(QToolBar* bar, const std::function<QAction*(int id, const char* text)>& add_button);

// The DFM bar's buttons: Get a PCB Quote..., Zorvik DFM... and the design-check mail, in that order,
// each with a drawn picture beside its text.
void fill_dfm_bar(QToolBar* bar, const std::function<QAction*(int id, const char* text)>& add_button);
