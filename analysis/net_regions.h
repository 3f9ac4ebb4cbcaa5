#pragma once
// The contact test by which an element's outline is given the net of the copper region it meets.

#include "geometry/prepared_group.h"

// Whether the two groups share a point: their boundaries meet, or one lies inside the other (not
// inside a hole of it). Both are prepared if they are not.
bool outlines_touch(pkPOLY& region, pkPOLY& outline);
