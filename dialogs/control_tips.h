#pragma once
// Prompt strings of the bar and dialog controls: "status-line prompt\ntool tip", one row per control
// id. One table feeds both the status line (the prompt) and the tool tip, so the two never drift.

#include <QString>

#include <string>

class QWidget;

// Tool tips are cut to what the tip buffer of the original controls held (79 characters).
constexpr int MAX_TOOLTIP_CHARS = 79;

// The part after the first line feed; text is cut at the line feed. No line feed: an empty tip and
// the text unchanged.
std::string split_prompt(std::string& text);

// The prompt string of a control id, or null when the control has none.
const char* control_prompt(int control_id);

// The tip part of the control's prompt string, at most MAX_TOOLTIP_CHARS characters; empty when the
// control has no prompt string or the string has no tip.
QString control_tooltip_text(int control_id);

// Splits a prompt string onto the widget: the prompt as its status tip, the tip (cut) as its tool tip.
void set_control_tips(QWidget* control, const char* prompt_string);
// The same from the table by the control's id; the id is kept on the control as "control_id".
void set_control_tips(QWidget* control, int control_id);
