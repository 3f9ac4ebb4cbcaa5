#pragma once
// The frame's commands of blankout areas (Show, Delete All, Read From File..., Write To File...) and
// View > Info > Elements Overlapping Crosshair, with the dialogs the view's tool modes ask through
// their hooks (the around-cursor question, the screen calibration) and the undo of the absolute origin.

#include <functional>

#include "app/command_route.h"

using ADD_VIEW_TOOL_COMMAND = std::function<void(int id, COMMAND_TARGET::HANDLER, COMMAND_TARGET::UPDATE_RULE)>;
// The blankout commands, for the main frame.
void add_view_tool_commands(const ADD_VIEW_TOOL_COMMAND& add);
// Elements Overlapping Crosshair, for the view (ahead of the document, which would grey it).
void add_view_info_commands(const ADD_VIEW_TOOL_COMMAND& add);
