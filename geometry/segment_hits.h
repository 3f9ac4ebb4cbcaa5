#pragma once
// A straight segment against outlines: the first point where it meets an outline or a prepared group
// (with or without touches at the segment's own ends), and every point where it meets them.

#include <cstdint>

#include "geometry/line.h"
#include "geometry/prepared_group.h"
#include "utility/containers.h"

// One point where a segment meets an outline's edge.
struct SEGMENT_HIT {
  lPOLY* polygon = nullptr;
  int32_t index = 0;
  int32_t x = 0, y = 0;
};
using HIT_LIST = CListE<SEGMENT_HIT>;

// The first point where the segment meets the outline (NO_POINT when none; also left as the last
// intersection point). Without ends_count, meetings at the segment's own ends do not count.
lPOINT first_segment_hit(const pkPOLY_PG& item, const POINT_PAIR& segment, bool ends_count);
// The same against a group, touches included.
lPOINT first_segment_hit(pkPOLY& group, const POINT_PAIR& segment);

// Adds every point where the segment meets the outline's edges, the newest hit at the head; a point
// at an edge's start vertex is left to the edge that ends there.
void collect_hits(const pkPOLY_PG& item, const lSEG& segment, HIT_LIST& out);
void collect_hits(const pkPOLY& group, const lSEG& segment, HIT_LIST& out);
// The line clipped to the box of the outline's tree, then collect_hits.
void collect_line_hits(const pkPOLY_PG& item, const LINE_EQ& line, HIT_LIST& out);
bool segment_meets(const pkPOLY& group, const lSEG& segment);

// False, with (x, y) left as the hit point, unless the point is an end of both segments (a touch
// there is ignored: true).
bool touch_filter(int32_t x, int32_t y, const POINT_PAIR& a, const POINT_PAIR& b);
