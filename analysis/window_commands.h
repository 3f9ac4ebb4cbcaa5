#pragma once
// The automation commands that arrange the windows around the hosted control, move and zoom the view,
// report the cursor, show status texts, set the display unit, limit or end the running work and switch
// the debug log. They change no element data. Windows are reached through the automation host port.

#include <string>

#include "geometry/point.h"

void MinimizeKestabid();
void MaximizeKestabid();
void RestoreKestabid();
void TileKestabid();
void MinimizeQB();
void ShowLUQBScreen();
void SetWindowTitle();
void SetActiveLayer();
void SetUnits();
void GetCursorPosition();
void GetScreen();
void MoveCursor();
void ZoomIn();
void ReportCursorPositionOnClick();
void DisplayStatusMessage();
void DFMCancel();
void StopAfterXErrors();
void Debug();

// The view's pick mode that reports clicks to the control. The design-check review uses the same mode:
// a click goes to whoever entered it.
constexpr uint32_t CURSOR_REPORT_PICK = 33299;

// Whether the automation link entered the cursor-report mode and it is still on.
bool link_reports_clicks();
// A click in the view at the world point: when the link reports clicks, the cursor goes there, the
// cursor text is made as GetCursorPosition makes it and sent to the control; true then. False when
// the click is not the link's (the caller hands it to the mode's other owner).
bool report_view_click(const lPOINT& world);
// Leaves the cursor-report mode when the link entered it (the link is closing).
void stop_reporting_clicks();

// Gives a view without a window (headless) the fixed raster of automation_view_width x
// automation_view_height pixels at the screen calibration, so that the view commands have a screen.
void ensure_view_raster();
// Forgets the status window's text and the click reporting (the session ended).
void reset_window_commands();
// Writes the debug log's start header with the current local time and the program's version.
void write_debug_log_header();
// The cursor position text "x, y" in display units.
std::string cursor_position_text();
