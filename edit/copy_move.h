#pragma once
// The operations that displace selected elements: copy or move them by the move delta, centre them in
// the job frame, replicate them onto other layers, transfer them to other layers; align them to a
// picked model element; stretch the elements caught by a window. Each is one undo step, checks its
// arguments and its result's range before anything changes, and reports one status line.

#include <cstdint>

#include "geometry/point.h"

enum : int {
  COPY_MODE_COPY = 0,
  COPY_MODE_MOVE = 1,
  COPY_MODE_REPLICATE = 2,
  COPY_MODE_TRANSFER = 3,
  COPY_MODE_CENTRE = 4
};

// Alignment modes: 0 top edge, 1 vertical centre, 2 bottom edge, 3 left edge, 4 horizontal centre,
// any other value right edge.
extern int8_t alignment_mode;

// mode 0..4 (above); layer: the first target layer of modes 2 and 3, non-zero for the interactive
// Move. The number of elements copied, moved, replicated or transferred; -1 when refused (error 98
// for a target outside 1..255 or running past 255, error 60 for a result outside the coordinate range:
// nothing changed) or when the operation failed.
int copy_selection(int mode, int layer);
// The point of the box that the alignment mode uses (the other axis 0).
lPOINT alignment_point(const lRECT& box);
// Aligns the selected elements to the element picked at the cursor; false when nothing was picked
// (error 31) or the operation failed.
bool align_selection_to_pick();
// Moves the selected elements of the visible layers onto the grid through origin with the step:
// pads and full circles by their centre, traces by both ends, other arcs whole by their start and
// then their end stretched onto the grid (sweep kept, centre following; moved whole only when the
// two ends meet on one grid point), polygons whole by their first vertex. Routing paths stay; an
// element whose grid point lies outside the coordinate range stays. One undo step; the number of
// elements moved, -1 when the operation failed.
int snap_selection_to_grid(const lPOINT& origin, const lPOINT& step);
// Moves the selected elements caught by the window by the move delta; traces and arcs with one end in
// it are stretched. True when the merge gave a count (0 or more).
bool stretch_in_window(const lRECT& window);
