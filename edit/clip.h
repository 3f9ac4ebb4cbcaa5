#pragma once
// Cutting elements along a window: traces are split where they cross its border, polygons by
// boolean intersection and difference, pads judged by their position. The parts on the window's side
// become selected, the others unselected; Clip And Replace drops the inside parts and puts a
// rectangular pad of the window's size in their place. Break Traces at a click splits the straight
// trace under the cursor there. Each is one undo step.

#include <cstdint>

#include "geometry/point.h"

// The window clip; the number of elements clipped, -1 when the walk failed (reported).
int clip_to_window(bool deselect_first, const lRECT& window, bool replace);
// The straight trace at the crosshair replaced by two meeting at the picked point; false (warning
// beep and the status text) when no straight trace is there.
bool break_trace_at_point(bool deselect_first);
