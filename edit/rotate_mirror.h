#pragma once
// Shaving a pad with a clear slot, and turning or mirroring the selection about a centre. Turned
// pads and traces take apertures of the turned shape: existing D codes where one matches, new ones
// otherwise; when every user of an aperture is transformed, the aperture itself is turned instead.
// Each command is one undo step; a refusal (an aperture that cannot follow, a result outside the
// coordinate range) changes nothing.

#include <cstdint>

#include "geometry/point.h"

struct POLYGROUP_LIST;

// Adds, on the layer, a clear polygon covering the part of the pad between its nearest edge and the
// cursor end of the shave line (near_point -> cursor), its direction snapped to 7.5 degrees. False
// when the cursor is inside no group of the outline (the caller reports "Point must be inside pad").
bool shave_pad(const POLYGROUP_LIST& outline, int layer, const lPOINT& near_point, const lPOINT& cursor);

// The shave line's direction snapped to multiples of 7.5 degrees (radians).
double snapped_shave_angle(const lPOINT& near_point, const lPOINT& cursor);

// The rounded length of the edit tool's shave line (its distance gauge): the prefill of the typed width.
int32_t shave_line_length();
// Puts the gauge's far end at the width from its near point along the line, so the next shave
// reaches exactly that width into the pad; the new far end goes to far_end for the crosshair. False
// (nothing changed) when the line has no length or the width is not positive.
bool set_shave_width(double width, lPOINT& far_end);

// Mirror axis flag: set negates x about the centre (Mirror X, horizontal), clear negates y.
// The number of elements processed; 0 for a rotation by a multiple of 360 degrees or an empty
// selection; -1 when refused (step-and-repeat warning declined, error 79 for apertures that cannot
// follow, error 60 for a result outside the coordinate range) or failed (the step rolled back).
int rotate_or_mirror_selection(int32_t centre_x, int32_t centre_y, bool mirror, double angle_degrees, bool mirror_x);
inline int rotate_selection(int32_t centre_x, int32_t centre_y, double angle_degrees) {
  return rotate_or_mirror_selection(centre_x, centre_y, false, angle_degrees, false);
}
// The view passes the transform centre (the crosshair or the selection's centre).
inline int mirror_selection(const lPOINT& centre, bool mirror_x) {
  return rotate_or_mirror_selection(centre.x, centre.y, true, 0.0, mirror_x);
}
