#pragma once
// Distances and nearest points on segments and arcs, in integer database units (rounded halves to
// even). Nearest-point questions on a straight segment are answered in the segment's own frame: a
// local rotation that puts the segment on the +x axis. The frame is a value of its own; the process
// wide point transform is never touched by these routines.

#include <cstdint>

#include "geometry/point.h"
#include "geometry/segment.h"
#include "geometry/transform.h"

int32_t rounded_hypot(int64_t dx, int64_t dy);
// The rounded length of a point pair.
int32_t segment_length(const POINT_PAIR& p);

// The reference point of picking that manhattan_from_reference measures from (set by the picker).
extern lPOINT pick_reference_point;
int64_t manhattan_from_reference(const lPOINT& p);

void rect_gap_pair(const lRECT& a, POINT_PAIR& out, const lRECT& b);

// The frame of a segment: origin at its start, x along it.
struct SEGMENT_FRAME {
  lPOINT origin;
  ROTATION rotation;
  int64_t length = 0;

  int64_t set(const POINT_PAIR& seg);
  void to_frame(lPOINT& out, const lPOINT& p) const;
  void from_frame(lPOINT& out, int32_t x, int32_t y) const;
  void from_frame_pair(POINT_PAIR& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
};

// The point pair realising the last straight_segment_distance, in world coordinates.
extern POINT_PAIR closest_pair;

void perpendicular_pair(const lPOINT& p, POINT_PAIR& out, const lSEG& seg);
// p lies between the perpendiculars through the segment's ends, or on one of them.
bool segment_foot_inside(const POINT_PAIR& seg, const lPOINT& p);
bool segment_touches_point(const POINT_PAIR& pair, int32_t x, int32_t y);
int32_t straight_segment_distance(const POINT_PAIR& a, const POINT_PAIR& b);

// The measured segment and six mark segments; in the short form words 12 and 14 hold NO_POINT and
// only two bars follow the measured segment. fixed_size takes half the view's marker size.
struct DIMENSION_MARKS {
  int32_t words[28] = {};
};
void dimension_marks(DIMENSION_MARKS& out, const POINT_PAIR& pair, bool fixed_size, int32_t marker_size);
