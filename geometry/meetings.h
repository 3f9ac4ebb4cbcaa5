#pragma once
// The first stage of a boolean run: every point where an edge of one operand meets an edge of the
// other (or two edges of one polygon meet) becomes an INTERSECTION_RECORD, classified as a crossing
// or as the start of a stretch where the boundaries run together; the records are sorted, cleaned
// and mirrored into both walkers' arrays so that each meeting stands once from each side and the
// partner of any record is found by bisection. Also the lookups and the running-together tests that
// the tracer and the piece decisions use.

#include <cstdint>

#include "geometry/boolean_engine.h"

// Record predicates; the point is rounded first. k = 0 names edge a, 1 edge b.
bool record_at_edge_end(const INTERSECTION_RECORD& r, int k);
bool record_at_edge_start(const INTERSECTION_RECORD& r, int k);
int record_end_mask(const INTERSECTION_RECORD& r);
int record_arc_mask(const INTERSECTION_RECORD& r);
POLY_EDGE_REF leaving_edge(const INTERSECTION_RECORD& r, int k);
bool same_edge_pair(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s);
bool records_equal(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s);
void swap_record_sides(INTERSECTION_RECORD& r);

// Serial and index of edge a, position along it, then serial and index of edge b.
int compare_records(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s);

inline bool same_edge(const POLY_EDGE_REF& e, const POLY_EDGE_REF& f) {
  return e.polygon == f.polygon && e.index == f.index;
}
// A straight edge from a vertex to the same point: it has no length and no direction, and the engine
// walks past it as if its two vertices were one (a meeting there would be told by a direction that
// is not there).
inline bool is_empty_edge(const lPOLY& p, int32_t index) {
  const int32_t* w = p.points + index;
  if (w[0] == NO_POINT) return false;
  const int32_t* v = p.vertex_at(p.next_index(index));
  return w[0] == v[0] && w[1] == v[1];
}
inline bool is_empty_edge(const POLY_EDGE_REF& e) { return is_empty_edge(*e.polygon, e.index); }
// The next and the previous edge with a length (the edge itself on a polygon of no length).
inline POLY_EDGE_REF following_edge(const POLY_EDGE_REF& e) {
  POLY_EDGE_REF f{e.polygon, e.polygon->next_index(e.index)};
  for (int32_t k = 0; k < e.polygon->count && is_empty_edge(f); ++k) f.index = f.polygon->next_index(f.index);
  return f;
}
inline POLY_EDGE_REF preceding_edge(const POLY_EDGE_REF& e) {
  POLY_EDGE_REF f{e.polygon, e.polygon->prev_index(e.index)};
  for (int32_t k = 0; k < e.polygon->count && is_empty_edge(f); ++k) f.index = f.polygon->prev_index(f.index);
  return f;
}
// The edge in travel order (arcs relative to their centres).
lSEG edge_segment(const POLY_EDGE_REF& e);
bool edge_is_arc(const POLY_EDGE_REF& e);

// The pair callback of the pkPOLY pair walk that records meetings.
int meet_items(pkPOLY_PG* a, pkPOLY_PG* b);
// Sorts, cleans and mirrors the arrays; false when no crossing remains.
bool prepare_meeting_arrays(bool self);

INTERSECTION_RECORD* find_partner_record(OPERAND_WALKER& walker, const INTERSECTION_RECORD& r);
// Position of a record equal to r in a sorted array, or -1.
int locate_record(const RECORD_ARRAY& array, const INTERSECTION_RECORD& r);
INTERSECTION_RECORD* first_record_on_edge(RECORD_ARRAY& array, const POLY_EDGE_REF& e);
INTERSECTION_RECORD* next_record_on_edge(RECORD_ARRAY& array, const INTERSECTION_RECORD* r);
INTERSECTION_RECORD* next_meeting_along(RECORD_ARRAY& array, const INTERSECTION_RECORD* r);

bool runs_together_forward(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2);
bool runs_together_backward(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2, bool strict);
// mode bit 0 allows the arc-line tests, bit 1 is strict.
bool edges_continue_together(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2, double x, double y, int mode);
bool other_edge_continues(OPERAND_WALKER& walker, const POLY_EDGE_REF& e, int mode);
bool mark_turn_back(OPERAND_WALKER& walker, INTERSECTION_RECORD* r, bool strict);

// The geometric tests behind the running-together tests.
bool lines_run_together(const POINT_PAIR& s1, const POINT_PAIR& s2, double limit, bool reject_crossing);
bool line_runs_along_arc(bool forward, const lSEG& arc, const POINT_PAIR& line);
int arc_radius_agreement(const lSEG& s1, const lSEG& s2);
bool arcs_share_circle(const lSEG& s1, const lSEG& s2, int level);
