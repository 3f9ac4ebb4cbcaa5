#pragma once
// Growing and shrinking polygon groups: every outline moves by half the distance d (outward for a
// positive d), with round corners where it turns away from the material or, on request, sharp ones.

#include <cstdint>

#include <string>

#include "geometry/polygon_group.h"
#include "utility/exceptions.h"

class PROGRESS_REPORTER;

// The arc fitting before a group's offset replaces runs of at least three edges. Any three vertices
// lie on a circle: an arc through them stands for no curve of the outline (a noisy side got one at
// every other vertex, bulging tens of units off the vertices between), and the diagram takes it as
// more chords than the two edges it replaces.
inline constexpr int32_t OFFSET_ARC_MIN_EDGES = 3;

// An outline whose offset curves could not be computed (its diagram stayed degenerate however it was
// built): the offset refuses it rather than answer with nothing. Shown as error 42; reason says what
// failed, the text names the outline as well.
struct OFFSET_FAILURE : QTR_EXCEPTION {
  lPOINT first;  // the outline's first vertex
  int32_t vertices = 0;
  int32_t distance = 0;  // the d of the offset
  std::string reason;
  OFFSET_FAILURE(const lPOLY& outline, int32_t d, std::string why);
};

// A new list of groups that together form g offset by d / 2; a deep copy of g when |d| < 2; null
// when nothing remains. The caller owns the result. Throws OFFSET_FAILURE for an outline it cannot
// offset.
lPOLYGROUP* offset_polygroup(int32_t d, const lPOLYGROUP& g, bool sharp, PROGRESS_REPORTER* p, bool fine);
// Replaces the list's groups by their offsets (overlapping results are not merged); |d| < 2 leaves
// the list alone.
// The offset of one outline by d / 2 as it is, without the arc fitting of a group's offset: closed
// outlines as groups of outer outlines with their holes, oriented like the input; an open polyline
// as the closed outline around it. The caller owns the result. The outline must neither cross nor
// touch itself; throws OFFSET_FAILURE when its offset curves cannot be computed. fine: arcs go into
// the diagram as the finest chords.
lPOLYGROUP* offset_outline(const lPOLY& outline, int32_t d, bool sharp, bool fine = false);
void offset_polygroup_list(POLYGROUP_LIST& list, int32_t d, bool sharp, PROGRESS_REPORTER* p, bool fine);
