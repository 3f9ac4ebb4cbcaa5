#pragma once
// The view's place on the command route: the view commands that the frame's menus, bars and keys
// post run on the one main view (view/qt), which knows nothing of the frame.

#include "app/command_route.h"
#include "view/qt/main_view.h"

class CViewCommands : public COMMAND_TARGET {
 public:
  // One handler per row of the view's command table, with its enabled and check rules.
  CViewCommands();
};

// Points the view's upward calls (posted commands, prompts, deferred actions) at the frame.
void connect_view_host();
void disconnect_view_host();
