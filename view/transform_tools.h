#pragma once
// The view's transform tools: the two-click Move and Copy Tool of the selection, Match Two Points (a
// similarity transform of the selection that takes two source points onto two destination points),
// and the absolute origin (everything moved so that a point becomes 0, 0, the view following so the
// picture stays put). The view supplies the points; the elements change through the edit engine.
// Both whole-job transforms check every coordinate they would produce first and refuse, with the
// coordinate-range error and nothing changed, when one would leave the range.

#include <cstdint>

#include "geometry/point.h"

struct EL_HANDLE;

// The similarity p -> (a·x - b·y + tx, b·x + a·y + ty).
struct MATCH_TRANSFORM {
  double a = 1, b = 0, tx = 0, ty = 0;
  dPOINT apply(double x, double y) const { return {a * x - b * y + tx, b * x + a * y + ty}; }
};

// The transform taking s1 to d1 and s2 to d2; false with the system's text ("Source points are the
// same", "Destination points are the same") when a pair coincides.
bool match_transform(const lPOINT& s1, const lPOINT& s2, const lPOINT& d1, const lPOINT& d2, MATCH_TRANSFORM& out,
                     const char*& refusal);

// Match Two Points over the selection with the points S1, D1, S2, D2 (the mode's four clicks).
// The number of elements transformed; -1 when refused.
int32_t match_two_points(const lPOINT points[4]);

// The absolute origin at (x, y): mode 0 from the tool (undo record, information box, job modified),
// mode 1 when undo replays it (moves everything back by (x, y)). False when refused.
bool set_absolute_origin(int32_t x, int32_t y, int mode);
// Installs the undo reversal of the absolute origin and the units switch's conversion of the view's
// own lengths (rescale_view_values).
void install_transform_tool_hooks();
// The job changed units by the factor: the view's own lengths follow the elements.
void rescale_view_values(double factor);

// The two-click tools: each click after the first moves (Move) or copies (Copy Tool) the selection
// by displacement = click - mark; a move takes the mark along. The number of elements, -1 refused.
int32_t move_or_copy_by_click(bool copy, const lPOINT& click, lPOINT& mark);

// Shave Pad's two clicks. The first picks the pad at the crosshair into handle and starts the edit
// tool's distance gauge on its outline; the second shaves that pad along the gauge's line (near
// point to cursor) and stops the gauge. Each returns null when done, else the refusal's status text.
const char* pick_pad_to_shave(EL_HANDLE& handle);
const char* shave_picked_pad(const EL_HANDLE& handle);
