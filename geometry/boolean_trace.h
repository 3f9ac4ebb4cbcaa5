#pragma once
// The second stage of a boolean run: the operands' boundaries are cut at the meetings into pieces,
// each piece is kept or not by the decision at the meeting where it starts (boolean_keep.h), and the
// kept pieces are joined meeting by meeting into closed contours that go to the run's result group.

#include "geometry/boolean_engine.h"

// Traces and emits every contour of the run.
void trace_all_contours();
// While it lives, the pieces leaving a meeting are ordered by their directions as seen from the
// point where the contour arrived, not by their tangents alone (for a union traced again).
struct POSITIONAL_TURNS_SCOPE {
  bool saved;
  POSITIONAL_TURNS_SCOPE();
  ~POSITIONAL_TURNS_SCOPE();
  POSITIONAL_TURNS_SCOPE(const POSITIONAL_TURNS_SCOPE&) = delete;
  POSITIONAL_TURNS_SCOPE& operator=(const POSITIONAL_TURNS_SCOPE&) = delete;
};
// The union's rule for exactly one crossing; false: no union (an outline was blunted instead).
bool trace_single_meeting();
// Adds the builder's contour to the result group (cleaned, possibly split into loops).
void emit_traced_contour(bool closed);
