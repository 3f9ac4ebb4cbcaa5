#pragma once
// The exact area of an outline, whose sign is its orientation wherever the kernel decides one: a
// corner test at an extreme vertex reads whatever tiny loop or spike sits there, not the contour.

#include "geometry/polygon.h"
#include "geometry/predicates.h"

// Twice the signed area (positive counter-clockwise): straight edges and the chord terms of arcs
// summed exactly, the arcs' turns in long double with a bound on their rounding.
struct TWICE_AREA {
  i128 exact = 0;
  long double arcs = 0;
  long double error = 0;
  long double value() const { return static_cast<long double>(exact) + arcs; }
  // 1, -1, or 0 when the area is zero or within the rounding of the arcs.
  int sign() const;
};

TWICE_AREA twice_area(const lPOLY& p);
