#pragma once
// The piece decisions of a boolean run: at each meeting the tracer reaches, whether the piece of each
// boundary that leaves it belongs to the result. The piece runs to the next meeting along the same
// boundary (or onto the following edge when the meeting lies at an edge's end); pieces of zero
// length and pieces along which the boundaries turn back are refused; otherwise test points at
// fixed fractions of the piece are put to the walker's keep test.

#include "geometry/boolean_engine.h"

// Sets walk_choice from both walkers (walker 1 decided after walker 0).
void compute_walk_choice();
bool piece_is_kept(OPERAND_WALKER& w);
bool piece_is_kept_outline(OPERAND_WALKER& w);
// Tries the fractions in order (a negative one ends the list); true when a test point was kept.
bool sample_piece(OPERAND_WALKER& w, bool fine, std::initializer_list<double> fractions);
bool point_on_piece(OPERAND_WALKER& w, double t);

// The keep tests the entries install in the walkers.
bool keep_outside_other(OPERAND_WALKER& w, double x, double y);
bool keep_strictly_inside(OPERAND_WALKER& w, double x, double y);
bool keep_inside_other(OPERAND_WALKER& w, double x, double y);
bool keep_by_touch_winding(OPERAND_WALKER& w, double x, double y);
bool keep_by_row_winding(OPERAND_WALKER& w, double x, double y);

// The two-operand operations: the piece of the walker's boundary from the meeting `from` to the
// next meeting along it, `to`, decided exactly. No meeting lies between them, so the piece lies on
// one side of the other boundary, or along it: the first stretch (one edge's part of the piece)
// whose test point lies off the other boundary by any distance says which side; a piece that runs
// along an edge of the other boundary (the same line, or the same circle) all the way is kept by
// the first operand when the two run the same way (their regions on one side) and by neither when
// they run opposite ways. 1 kept, 0 dropped, -1 undecided. `near` (when given) tells whether a
// test point lay within a unit of the other boundary.
int decide_piece_exactly(OPERAND_WALKER& w, INTERSECTION_RECORD* from, const INTERSECTION_RECORD* to,
                         bool* near = nullptr);

// A test point of the two-operand operations, read in three states: kept, not kept, or on the other
// boundary (within the tolerance), which tells nothing about the piece.
enum PROBE { PROBE_NO = 0, PROBE_YES = 1, PROBE_ON = 2 };
PROBE probe_point(OPERAND_WALKER& w, double x, double y);
