#pragma once
// The main window of the desktop program as the platform layer knows it, and the casts between the
// opaque platform::WINDOW of the headless ports and QWidget.

#include <QWidget>

#include "platform/progress_dialog_port.h"

namespace platform {

// The main frame (null before it exists or after it is gone). Set by the application shell.
QWidget* main_window();
void set_main_window(QWidget* window);

inline QWidget* widget_of(WINDOW* window) { return reinterpret_cast<QWidget*>(window); }
inline WINDOW* window_of(QWidget* widget) { return reinterpret_cast<WINDOW*>(widget); }

}  // namespace platform
