#pragma once
// Arc construction (through three points, from a chord and a radius), lengthening, stretching one
// end, flattening into chords, and the curve of a record prepared for intersection.

#include <cstdint>
#include <functional>

#include "geometry/line.h"
#include "geometry/segment.h"

// The step of arc flattening: mode 1 the fixed angle step_degrees; any other mode the angle that
// keeps every chord at most max_chord long; mode 2 the larger (coarser) of the two.
struct CHORD_SETTINGS {
  int32_t mode = 0;
  int32_t max_chord = 0;
  double step_degrees = 0;

  using CALLBACK = std::function<void(const POINT_PAIR&, void* ctx, bool is_last)>;
  void flatten_arc(const lSEG& seg, bool clockwise_order, const CALLBACK& callback, void* ctx) const;
  double step_radians(int32_t radius) const;
};

// Splits a normalised arc into chords of about step radians; clockwise_order runs from the start to
// the end, otherwise from the end back to the start. Zero-length chords are not reported.
void flatten_arc_steps(const lSEG& seg, bool clockwise_order, double step, const CHORD_SETTINGS::CALLBACK& callback,
                       void* ctx);

// The centre of a circle of radius r through p1 and p2, one of the two chosen by the reference point
// (when given and off the chord) or else by side.
void arc_centre_from_chord(dPOINT& out, const lPOINT& p1, const lPOINT& p2, double r, const lPOINT* reference,
                           bool side);

// The curve of one record: its line or its circle, and its travel end.
struct SEG_CURVE {
  LINE_EQ line;
  CIRCLE circle;
  int32_t end_x = 0, end_y = 0;
  uint8_t is_arc = 0;
  void from_lSEG(const lSEG& seg);
};
// Up to two integer points where the two curves meet; a missing point has x = NO_POINT.
void curve_intersection(const SEG_CURVE& a, POINT_PAIR& out, const SEG_CURVE& b);
