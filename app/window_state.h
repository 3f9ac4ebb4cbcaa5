#pragma once
// The main window's part in the busy guard: minimising and restoring it, enabling and disabling it
// together with its floating dialogs. The busy guard reaches these through its hooks.

#include <QPointer>
#include <QWidget>

enum : int {
  PRESENTATION_AT_REQUEST = 1,  // minimised at a caller's request (automation)
  PRESENTATION_BY_GUARD = 2,    // minimised by the busy guard
  PRESENTATION_NORMAL = 3,
};

struct WINDOW_STATE {
  int presentation_state = PRESENTATION_NORMAL;
  // The window state from before the guard minimised the window; valid while saved.
  Qt::WindowStates saved_states;
  bool placement_saved = false;
};
extern WINDOW_STATE window_state;

// Minimises (saving the window's state) or restores the main window; nothing when the state would not
// change. A window the user had minimised already is left minimised at the restore.
void set_minimized(bool minimize, bool at_request);
// The main window and every top-level window it owns (its floating dialogs).
void enable_main_window(bool enable);
// True while the window is minimised at a caller's request or the messages go nowhere (Background).
bool main_window_hidden();

// Fills the busy guard's window hooks with the functions above.
void install_busy_guard_hooks();
