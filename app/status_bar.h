#pragma once
// The frame's status bar: pane 0 shows the prompt of the control or menu item under the pointer and,
// when there is none, the idle prompt; pane 1 shows the program's status-line messages.

#include <string>

class QMainWindow;

// Creates the frame's status bar and routes the controls' status tips into pane 0.
void create_status_bar(QMainWindow& frame);
// The prompt pane 0 shows when no control or item is highlighted; shown at once.
void show_idle_prompt(const std::string& text);
const std::string& idle_prompt();
