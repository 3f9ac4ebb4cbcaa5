#pragma once
// Measuring in the view: the gap between two elements' edges (with the extent of both measured
// across the gap, and the centre distance of two pads), the Insert > Dimension and Go > Mark Midpoint
// clicks, and the list of visible elements that cover the crosshair.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"

struct EL_HANDLE;

struct EDGE_MEASUREMENT {
  uint32_t distance = 0;
  int64_t across = -1;           // from the first to the last crossing of the gap's line; -1 none
  int64_t centre_distance = -1;  // both elements pads: the distance of their positions; -1 otherwise
};

// false: "Cannot compute distance" (a degenerate outline that is not a trace's centre line, or no
// distance at all).
bool measure_edge_to_edge(const EL_HANDLE& first, const EL_HANDLE& second, EDGE_MEASUREMENT& out);
// "Edge to edge=85 (inside), 115 (outside). Center to center=100" in the display unit.
std::string edge_to_edge_text(const EDGE_MEASUREMENT& m);

// Crossings of a line with outline edges, ordered by x and then y.
bool compare_crossings(const lPOINT& a, const lPOINT& b);
void sort_crossings(std::vector<lPOINT>& crossings);

// The click of the Edge To Edge tool at the crosshair: the element there selected (new at step 0,
// added at step 1), the measurement of the first two visible selected elements in the status line.
void edge_to_edge_click(int& step, const lPOINT& crosshair);

// The click of Insert > Dimension at the snapped point: P0, P1 (refused within 100 database units
// of P0 with a beep and "Measurement too small (%s)"), then the text position at the crosshair.
void dimension_click(int& step, lPOINT points[2], const lPOINT& snapped, const lPOINT& crosshair,
                     uint32_t modifier_keys);

// The midpoint of Mark Midpoint: each sum halved, truncating toward zero.
lPOINT measurement_midpoint(const lPOINT& a, const lPOINT& b);

// The text of View > Info > Elements Overlapping Crosshair.
std::string elements_covering_crosshair(const lPOINT& crosshair);
