#pragma once
// The tangent arc of a given radius between two segments that meet at a corner, and the strict
// opposite-side test of two points against a line.

#include <cstdint>

#include "geometry/point.h"
#include "geometry/segment.h"

// p and q both lie off the line through a and b, on different sides of it (exact).
bool strictly_opposite_sides(const lPOINT& p, const lPOINT& q, const lPOINT& a, const lPOINT& b);
// The arc of the given radius tangent to corner->a and corner->b; false (out untouched) when the
// angle is too flat or too sharp for the radius to fit within both segments.
bool FilletArc(uint32_t radius, const lPOINT& a, const lPOINT& corner, const lPOINT& b, lSEG& out);
