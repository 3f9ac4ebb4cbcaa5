#pragma once
// Cut-in outlines: one outline that runs out to each of its holes and back along the same line (a
// zero-width bridge), as many CAD tools write a pour with clearances. Dropping every pair of opposite
// straight edges and re-linking what is left gives the outer outline and its holes in one pass, where
// the general repair would have to split and untangle the whole outline.

#include "geometry/polygon_group.h"

// The outer ring first, then the holes, ordered by signed area (the outer one's sense first), the
// vertices in their original order and sense. Null, with nothing changed, when the outline has no
// pair of opposite edges, when the rest does not re-link one way only (two rings leaving one
// point), when a ring is degenerate, or when more than one ring runs the outer ring's way.
lPOLYGROUP* split_cut_in_rings(const lPOLY& outline);

// The group, a single self-crossing outline, opened at its bridges: rings cleaned, holes inside the
// outer ring, and the rings neither crossing nor touching themselves or each other (the strict
// rule, whatever the caller's, as the general repair also leaves no touching point). Null when that
// does not hold and the general repair is needed.
lPOLYGROUP* open_cut_in_group(const lPOLYGROUP& group);
