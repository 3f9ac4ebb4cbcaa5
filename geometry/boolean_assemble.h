#pragma once
// The third stage of a boolean run: the traced contours in the run's result group, together with
// the operands' outlines and holes that no meeting touched, become outlines with their holes; new
// polygons are cleaned and slivers dropped. Also the union's own assembly (one outline, the holes
// carried over from the operands) and the branches of the union and the difference that have no
// crossing at all.

#include <vector>

#include "geometry/boolean_engine.h"

// The first n vertices of the polygon lie in the operand (its box inside the operand's outer box).
// When every one of them lies on the operand's boundary, a point just inside the polygon decides
// and all_on (when given) is set.
bool samples_inside(int n, const lPOLY& poly, pkPOLY& operand, int on_value, bool* all_on = nullptr);
// Two consecutive vertices inside (on the operand's outline counts as inside) before two outside.
bool outline_mostly_inside(const lPOLY& outline, pkPOLY& operand);
// 2 outside, 0 inside, 4 on the boundary everywhere it was tried.
int classify_uncrossed_hole(const lPOLY& hole, pkPOLY& operand);
// Where a polygon that no meeting crossed lies against the operand: outside, inside, or all along
// its boundary, running the same way as the boundary there (the two regions on one side) or the
// opposite way. Read at its vertices and at the exact middles of its edges, the first clear of the
// operand's boundary deciding.
enum { RING_OUTSIDE = 0, RING_INSIDE = 1, RING_ON_SAME = 2, RING_ON_OPPOSITE = 3 };
int ring_side(const lPOLY& p, pkPOLY& operand);

// The own operand's untouched outline and holes that the union or difference keeps. move_flag is 4
// (first operand of a union), 16 (second) or 0 (the difference's entry).
void take_uncrossed_polygons(uint32_t move_flag, pkPOLY& other, pkPOLY& own, bool first);
// The difference: the cutter's untouched polygons inside the entry.
void take_cutter_polygons(pkPOLY& cutter, pkPOLY& entry);
// The intersection: the own operand's untouched outline and holes inside the other.
void take_uncrossed_inside(pkPOLY& own, pkPOLY& other, bool first);

// Whether a result group with traced rings had a ring crossing itself or another after the
// clean-up (by under a unit, where a rounded meeting lies beside a near-parallel edge or an arc),
// or meeting one away from a vertex of both, since the last call; the entry then repairs that group
// before handing it out.
bool take_crossing_result();
// A ring of the group crosses itself or another ring of it, or meets one where the relaxed rule
// does not allow it (only crossings inside a CROSSINGS_ONLY_SCOPE).
bool group_rings_cross(lPOLYGROUP& g);
// Half a unit along the group's boundary (with a little to spare): what rounding the meetings of a
// run can move its area by.
double rounding_reach(const lPOLYGROUP& g);
// The group's area is within the rounding reach: it is no wider than what rounding moves.
bool holds_no_area(const lPOLYGROUP& g);

// While a result is repaired, the booleans the repair runs check their results for crossings only:
// a touch that the repair cannot take away would otherwise send it into itself again.
struct CROSSINGS_ONLY_SCOPE {
  CROSSINGS_ONLY_SCOPE();
  ~CROSSINGS_ONLY_SCOPE();
  CROSSINGS_ONLY_SCOPE(const CROSSINGS_ONLY_SCOPE&) = delete;
  CROSSINGS_ONLY_SCOPE& operator=(const CROSSINGS_ONLY_SCOPE&) = delete;
  bool saved;
};

// Splits the result group into outlines and holes, gives every hole to the outline that contains
// it, cleans them and appends the groups to the list; returns the number of groups before
// degenerate ones were dropped. `contours` counts the traced contours taken, kept or not.
int assemble_result(lPOLYGROUP** out, uint32_t outline_bits, int* contours = nullptr);
// The union: one outline with its holes as a new prepared group; both operands' groups are freed.
// Null when the traced outlines are regions apart (the operands met where neither holds area): the
// operands are left as they were.
pkPOLY* assemble_union(pkPOLY* a, pkPOLY* b);
// One group inside the other, boundaries apart: the container's holes covered by the contained
// group are dropped or replaced by its holes. True when nothing had to be carried over.
bool merge_contained_holes(pkPOLY& contained, pkPOLY& container);
// Container holes merge_contained_holes has walked, since the start.
uint64_t contained_holes_walked();
// The difference without crossing: the cutter's holes inside the entry become pieces; with
// cutter_inside the cutter's outline becomes a hole of the entry.
void cut_without_crossing(CListE<pkPOLY>* pieces, pkPOLY& entry, pkPOLY& cutter, bool cutter_inside);

// One group per contour of the run's result (traced flag cleared), in reverse order.
lPOLYGROUP* groups_from_result();
// The untangle result: contours of the run's result that split at their duplicate points are
// replaced by the pieces (filtered); null, the result left as it was, when none splits.
lPOLYGROUP* split_untangled();

// Clean-up of a result outline and its traced holes; the group is left empty when the outline
// goes. The holes' clean-up answers whether any hole was traced, and lists them when asked.
void clean_result_outline(lPOLYGROUP& g, uint32_t bits, bool for_union);
bool clean_result_holes(lPOLYGROUP& g, std::vector<lPOLY*>* traced_holes = nullptr);
