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
// The status line showing the current layer ("3) name (SIG) PP B1") follows a change of that layer's
// type, polarity, board number or name. Run on every update pass of the frame, which keeps the line
// as it was at the previous pass in last_line.
void refresh_layer_status_line(std::string& last_line);
