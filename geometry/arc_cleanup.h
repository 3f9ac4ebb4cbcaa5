#pragma once
// Clean-up rules at corners where an arc enters or leaves the candidate vertex P1: nearly flat arcs
// become straight, a one-unit straight edge is folded into the arc beside it, an arc's centre moves
// by a unit so that a moved end stays on its circle, and the hairline spikes and cusps where an arc
// meets a straight edge or another arc at nearly 0 or 180 degrees are cut. The pass of
// lPOLY::clean_pass (poly_cleanup.h) asks these rules whenever P0's or P1's entry is an arc.

#include <cstdint>

#include "geometry/poly_cleanup.h"

// The outcome for the corner at c.p1; may move P1 and change the arcs of P0 and P1 in place, and
// leaves the two points of a split in clean_scratch.
CLEAN_OUTCOME clean_arc_corner(CLEAN_CORNER& c);

// The midpoint of two centre-relative points (each sum halved, truncating) lies within 5 of the
// arc's circle.
bool arc_chord_is_flat(const CLEAN_ENTRY& arc, const lPOINT& a, const lPOINT& b);
// The centre-relative edge from `first` to `second` is longer than 1 in some axis and its second end
// lies no more than 1.4 inside the tangent line of the circle at its first end.
bool edge_enters_circle_test(const lPOINT& first, const lPOINT& second);

// Cut of a spike between a straight edge X-E and an arc X-Z (absolute points; X the shared vertex).
// 0 none; 1 split (q on the edge, k on the arc); 2 move to k; 3 move to k and straighten the arc;
// 4 remove.
int arc_spike_cut(const CLEAN_ENTRY& arc, const lPOINT& X, const lPOINT& E, const lPOINT& Z, lPOINT& q, lPOINT& k);

// Moves the arc's centre by the small component of new_end's offset so that new_end lies on an
// axis of it, keeping both ends in adjacent quadrants and at radii within one unit; false when no
// try fits or either point is protected.
bool arc_recentre(CLEAN_ENTRY& arc, const lPOINT& new_end, const lPOINT& far_end, const lPOINT& removed);
