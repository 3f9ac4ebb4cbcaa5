#pragma once
// The polygon conversion commands of the selection: F traces to polygons and back, repair, arc
// fitting, arcs to chords, strips, separating and regrouping holes. One driver counts, opens the
// progress display and one undo step, runs the per-polygon visitor, commits and reports.

#include <cstdint>

enum : int {
  POLY_OP_F_TO_POLYGONS = 0,
  POLY_OP_POLYGONS_TO_F = 1,
  POLY_OP_WELL_FORMED = 2,
  POLY_OP_CHORDS_TO_ARCS = 3,
  POLY_OP_ARCS_TO_CHORDS = 4,
  POLY_OP_STRIPS = 5,
  POLY_OP_SEPARATE_HOLES = 6,
  POLY_OP_GROUP_HOLES = 7,
};

// Runs the operation on the selection (argument: the arc-fitting tolerance of op 3). The number of
// elements committed (0 when there was nothing to do), or -1 when the walk failed or was cancelled,
// or when the tolerance was refused (check_polygon_tolerance).
int32_t polygon_operation(int op, int32_t argument);

// The tolerance of F To Polygons (op 0) or of the arc fit (op 3) within what the command's question
// takes, 0 .. 1,000,000,000 database units; else error 42 with the question's message, and false.
bool check_polygon_tolerance(int op, int32_t tolerance);
