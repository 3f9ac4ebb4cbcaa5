#pragma once
// Scan-line fill of a polygon group (outline and holes, lines and arcs), row by row with the
// even-odd rule. One entry steps through the group in database units at a pitch and hands each span
// to the caller's routine, which may stop the fill; two entries fill a group already in view raster
// coordinates, every row, straight into the renderer's span routine. Each edge takes part in the
// rows from its lower end up to (not including) its upper end, sampled at the row's centre.

#include <cstdint>

#include "geometry/polygon_group.h"

// The span routine: (y, x1, x2) with x1 <= x2; true stops the whole fill.
using FILL_SPAN_ROUTINE = bool (*)(int32_t y, int32_t x1, int32_t x2);

// Stores the pitch (0 becomes 1) and the span routine for FillPolygonStrokes.
void SetFillParams(int32_t pitch, FILL_SPAN_ROUTINE span_routine);
// Fills the group in database units inside the clip rectangle; true when the span routine stopped
// the fill (false also when the clip rectangle misses the group).
bool FillPolygonStrokes(const lPOLYGROUP& group, const lRECT& clip);

// What the raster fills read of the view: its scale factors (arc radii are scaled by them), the
// raster's last column and row, and the span routine that draws through the current drawing mode.
// The view sets them; without a drawer nothing is drawn.
extern double view_scale_x;
extern double view_scale_y;
extern int32_t raster_last_column;
extern int32_t raster_last_row;
extern void (*raster_span_drawer)(int32_t y, int32_t x1, int32_t x2);
// Clamps x1 to 0 and x2 to the last column and draws the span when x1 <= x2.
void draw_raster_span(int32_t y, int32_t x1, int32_t x2);

void raster_fill_group(const lPOLYGROUP& group);
void raster_fill_polygon(const lPOLY& polygon);
