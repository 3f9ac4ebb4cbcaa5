#pragma once
// Joining the traces and arcs of one polygon outline group into closed contours: every edge is kept
// twice (as drawn and reversed) in one sorted array, so that all edges starting at a point sit
// together; chains follow the straightest way on at junctions, and open chain ends are bridged,
// dropped or closed by the gap mode. The vertex list assembles contours point by point (also for
// readers that build filled polygons). Finished contours go to the head of the traced-contour tree.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/segment.h"
#include "geometry/traced_contours.h"

enum : uint8_t { PE_USED = 0x01, PE_REVERSED = 0x02, PE_ARC = 0x10 };

struct POLY_EDGE {
  int32_t twin = -1;  // array index of the reversed copy (or of the edge it copies)
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t key = 0;  // the element's visit number: a stable tie-break between equal edges
  uint8_t flags = 0;
  lSEG arc;  // for arc edges: the arc words (ends relative to the centre, stored direction)

  lPOINT start() const { return {x1, y1}; }
  lPOINT end() const { return {x2, y2}; }
  POINT_PAIR pair() const { return {x1, y1, x2, y2}; }
  bool is_arc() const { return flags & PE_ARC; }
  bool is_free() const { return !(flags & PE_USED); }
};

int compare_poly_edges_full(const POLY_EDGE& a, const POLY_EDGE& b);

struct POLY_EDGE_ARRAY {
  std::vector<POLY_EDGE> edges;

  // With start: empties the array and adds the leading guard; without: adds the two trailing guards
  // and returns the number of real edges.
  int32_t guard(bool start);
  // The segment as drawn and its reversed copy.
  void add_pair(const POINT_PAIR& seg, uint32_t key, uint8_t flags, const lSEG* arc = nullptr);
  int32_t real_count() const { return static_cast<int32_t>(edges.size()) - 3; }
  void free_all() { std::vector<POLY_EDGE>().swap(edges); }
};

struct VERTEX_LIST {
  std::vector<lPOINT> points;  // two leading guards, the contour's points

  void reset();
  void add_point(const lPOINT& p) { points.push_back(p); }
  int32_t real_count() const { return static_cast<int32_t>(points.size()) - 2; }
  // Moves the points (at least 3) into the contour; the list is emptied either way.
  bool take_contour(TRACED_CONTOUR& contour);
};

struct TRACER_STATE {
  int8_t gap_mode = 1;  // 0 bridge to the nearest chain end, 1 drop the open tail, 2 close straight
  uint32_t gap_tolerance = INT32_MAX;
  int32_t current_dcode = 0;
  bool found = false;
  bool circles_seen = false;
  int open_state = 0;  // 0 none, 1 an open chain lost one point, 2 it lost several
  lPOINT open_point;
  uint32_t best_distance = 0;
  int32_t run_lo = 0, run_hi = -1;  // the run of edges starting at the current end point
  int32_t single_candidate = -1;
  int32_t chain_counter = 0;
  bool progress_texts = true;
};

extern TRACER_STATE tracer;
extern POLY_EDGE_ARRAY poly_edges;
extern VERTEX_LIST vertex_list;

void begin_tracing(int8_t gap_mode);
// Sorts the collected edges, links the twins and traces every chain; true when a contour was made.
bool trace_collected_edges();
// The chord start points of an arc from its start (forward) or from its end, end point excluded.
void flatten_arc_edge(const lSEG& arc, bool forward, const std::function<void(const lPOINT&)>& callback);
void push_vertex_list_contour(int32_t dcode);
void finish_vertex_list_contour();

// Throttled progress with the cancel check (OPERATION_ABORT on Escape); forced skips the throttle.
void tracing_progress(bool force, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Steps of the chain tracing, exposed for tests.
int32_t count_free_edges_at(int32_t edge, bool remember);
int32_t choose_straightest_edge(int32_t twin);
int32_t nearest_chain_end(const lPOINT& p, const lPOINT& q);
