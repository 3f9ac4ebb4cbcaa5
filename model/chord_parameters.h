#pragma once
// How arcs become chords: one set of parameters for the job, kept between uses, that the arcs-to-chords
// commands, the polygon command and the rout output (when it writes arcs as chords) all read.

#include <cstdint>

enum : int32_t { CHORD_BY_LENGTH = 0, CHORD_BY_ANGLE = 1, CHORD_BOUNDED_ANGLE = 2 };

struct CHORD_PARAMETERS {
  int32_t method = CHORD_BY_ANGLE;
  int32_t length = 4000;  // database units: the chord length, or the minimum chord length when bounded
  double angle = 10.0;    // degrees: the chord angle, or the desired angle when bounded
  bool operator==(const CHORD_PARAMETERS&) const = default;
};
extern CHORD_PARAMETERS chord_parameters;
