#pragma once
// Cutting elements along a window: traces are split where they cross its border, polygons by
// boolean intersection and difference, pads judged by their position. The parts on the window's side
// become selected, the others unselected; Clip And Replace drops the inside parts and puts a
// rectangular pad of the window's size in their place. Break Traces at a click splits the straight
// trace under the cursor there. Each is one undo step.

#include <cstdint>

#include "geometry/point.h"
#include "model/el_handle.h"

// The window clip; the number of elements clipped, -1 when the walk failed (reported). The replacing
// pads take pad_aperture, or with NO_APERTURE a rectangular aperture of the window's size.
int clip_to_window(bool deselect_first, const lRECT& window, bool replace, uint32_t pad_aperture = NO_APERTURE);
// The straight trace at the crosshair replaced by two meeting at the picked point; false (warning
// beep and the status text) when no straight trace is there.
bool break_trace_at_point(bool deselect_first);

// The first polygon of the layer (unselected elements first), as a copy; throws "No polygons in
// layer %d" as a QTR_EXCEPTION when the layer has none.
void find_layer_polygon(POLYGROUP_PTR& out, int layer);
// Copies the elements of the source layer into the output layer, cut along the first polygon of the
// polygon layer shrunk by the margin: the parts on the mode's side (1 inside, 0 outside) unselected,
// the others selected. The source layer's step-and-repeat blocks are exploded first, so that every
// repeat is cut. Throws "No holes allowed in polygon" and "Margin too large - breaks polygon"
// (as QTR_EXCEPTIONs, nothing changed). The number of elements that became selected.
int clip_to_polygon(int mode, int32_t margin, int polygon_layer, int source_layer, int output_layer);
