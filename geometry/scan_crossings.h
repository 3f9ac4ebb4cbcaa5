#pragma once
// Where two segment records meet, with the snapping to nearby end points that keeps integer geometry
// consistent (lines and arcs, each arc within one quadrant of its circle); where a horizontal line
// crosses the outlines of a prepared group; and the joining of two outlines at a shared vertex.
//
// Every intersection answers in one form: up to two points as doubles {x1, y1, x2, y2}; x1 = +inf
// means none, x2 = +inf one point. The snap flag tells how the answer was found.

#include <cstdint>

#include "geometry/prepared_group.h"
#include "geometry/seg_intersect.h"
#include "utility/containers.h"

constexpr uint8_t SNAP_TO_END = 1;      // the answer is a nearby end point, not the computed point
constexpr uint8_t SNAP_UNEVEN_ARC = 2;  // an arc with uneven end radii took part

// Process-wide results of the last intersection: the snap flag and the near-end record.
extern uint8_t intersection_snap_flag;
extern NEAR_ENDS intersection_near_ends;

dSEG intersect_seg_records(const lSEG& a, const lSEG& b);
dSEG intersect_edges(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b);
dSEG intersect_line_edge(const POLY_EDGE_REF& edge, const POINT_PAIR& line);
dSEG intersect_lines(const POINT_PAIR& a, const POINT_PAIR& b);
dSEG intersect_line_arc(const POINT_PAIR& line, lSEG arc);
dSEG intersect_arcs(lSEG a, lSEG b);

// A result point rounded to an integer point; +inf becomes NO_POINT.
lPOINT result_point(const dSEG& r, int which);
inline bool has_point(const dSEG& r) { return r.x1 != INFINITY; }

dPOINT point_on_line_at_y(const POINT_PAIR& line, double y);
dPOINT point_on_line_at_x(const POINT_PAIR& line, int32_t x);
// x1 + (y - y1)(x2 - x1)/(y2 - y1), the quotient rounded to nearest with halves away from zero.
lPOINT x_at_y(const POINT_PAIR& line, int32_t y);
dPOINT line_midpoint(const POINT_PAIR& line);
// a * b / c with the quotient rounded to nearest, halves away from zero (c != 0).
int64_t mul_div(int64_t a, int64_t b, int64_t c);

struct SCAN_CROSSING {
  int32_t x = 0, y = 0;
  lPOLY* polygon = nullptr;
  int32_t index = 0;
};
void scan_crossings(const pkPOLY& group, CListE<SCAN_CROSSING>& out, int32_t y);

// Joins other into poly at a vertex they share (within 3 units): poly runs round from that vertex,
// then other from its matching vertex. True when joined or when the two already agree.
bool join_at_shared_vertex(lPOLY& poly, const lPOLY& other);
