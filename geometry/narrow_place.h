#pragma once
// The tests of the narrow-place search, which pairs every boundary edge of a copper group with the
// nearest edge across the copper: whether the closest points of two edges face each other, whether
// the gap between them runs through the copper, whether it is an artefact of a corner (it leaves an
// edge on the side away from the copper, or starts at a nearly straight vertex), and whether the
// boundary between its ends is so short that the two edges belong to one bend. Also the narrowest
// width of a group and of a list of groups, with the segment across it.
//
// The tests that speak of the copper side expect groups oriented with the copper on the left of
// every edge: the outer outline counter-clockwise and the holes clockwise.

#include <cstdint>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"

// The foot of the point on the edge's carrier (its line, or its circle for an arc) lies on the edge
// lengthened by `extra` at both ends.
bool point_faces_edge(const POLY_EDGE_REF& edge, const lPOINT& point, double extra);
// gap runs from p on e to q on f: the two ends face the edges (each lengthened by 1 unit) as the
// sides of a trace face each other; a gap from a vertex of one edge square to the other edge counts.
bool facing(const POINT_PAIR& gap, const POLY_EDGE_REF& e, const POLY_EDGE_REF& f);
// The middle of the gap lies in the copper of the prepared group (on the border counts).
bool gap_inside(const pkPOLY& group, const POINT_PAIR& gap);
// The boundary from p (on edge_p) forward to q (on edge_q), or back, is shorter than the tolerance.
bool short_boundary(const lPOLY& poly, const lPOINT& p, int32_t edge_p, const lPOINT& q, int32_t edge_q,
                    double tolerance);
// The gap leaves p (on e) or q (on f) towards the outside of the copper: beside an edge the copper
// is on its left; at a vertex it is the wedge between the arriving and the leaving edge.
bool corner_artifact(const POINT_PAIR& gap, const POLY_EDGE_REF& e, const POLY_EDGE_REF& f);
// The point lies on a vertex of the edge (within 1 unit) where the boundary turns towards the copper
// by more than 0.01 and at most 1 degree: a nearly straight corner of a bend.
bool near_straight_corner(const POLY_EDGE_REF& edge, const lPOINT& point);
// The vertex of the edge (its start or its end) within 1 unit of the point; -1 when none.
int32_t vertex_at_point(const POLY_EDGE_REF& edge, const lPOINT& point);

// The estimate of a group's narrowest width (NO_WIDTH when none); the segment across it when one is
// known, else the segment's x1 is NO_POINT.
uint32_t min_width(const lPOLYGROUP& group, POINT_PAIR& segment);
// The narrowest place of the groups as a segment (zeros for an empty list); false when none.
bool narrowest_place(const POLYGROUP_LIST& list, POINT_PAIR& segment);
