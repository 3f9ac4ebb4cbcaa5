#pragma once
// The geometry behind the edit tool's clicks, free of the tool's state: orthogonal snapping, the
// three arc constructions and the centre-and-chord arc, the 90-degree elbow's polyline and the
// arrow. Every construction checks its result against the coordinate range: points that are
// nearly collinear put the centre far beyond 32 bits, and such a centre is no construction.

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/line.h"
#include "geometry/point.h"
#include "model/element_db.h"

// The point the orthogonal trace takes from start towards the crosshair: vertical, horizontal, or
// the 45-degree diagonal of the smaller magnitude.
lPOINT orthogonal_point(const lPOINT& start, const lPOINT& crosshair);

struct ARC_CONSTRUCTION {
  lPOINT centre;
  lPOINT start, end;  // in travel order
  int32_t radius = 0;
  bool clockwise = false;
  // The eight words an arc record stores.
  ARC_WORDS words() const;
};

// The crossing of two lines when it lies in the coordinate range; none for parallel lines.
std::optional<lPOINT> centre_in_range(const LINE_EQ& first, const LINE_EQ& second);

// The arc from start to end about the centre when its radius is 1 .. COORD_LIMIT.
std::optional<ARC_CONSTRUCTION> arc_about(const lPOINT& centre, const lPOINT& start, const lPOINT& end, bool clockwise);

// The constructions from the chord (p1, p2) and the crosshair c; clockwise is the tool's arc mode.
// The arc through three points runs from p1 through p2 to c, whichever way round that is.
std::optional<ARC_CONSTRUCTION> three_point_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c);
std::optional<ARC_CONSTRUCTION> chord_tangent_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c, bool clockwise);
// The direction follows the side of the chord that c lies on.
std::optional<ARC_CONSTRUCTION> chord_point_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c);
// Centre p1, start p2, the end on the ray towards c at the start's radius.
std::optional<ARC_CONSTRUCTION> centre_chord_arc(const lPOINT& p1, const lPOINT& p2, const lPOINT& c, bool clockwise);

// The full circle about centre through the point; none for a radius of 0 or beyond the range.
std::optional<ARC_CONSTRUCTION> circle_through(const lPOINT& centre, const lPOINT& point);

// The 90-degree elbow from s to e through the crosshair c (s the lower end).
std::vector<lPOINT> right_angle_elbow(const lPOINT& s, const lPOINT& e, const lPOINT& c);

// The arrow from head to tail: the shaft and the two barbs (30 degrees off it, a quarter of its
// length), as point pairs.
std::vector<POINT_PAIR> arrow_segments(const lPOINT& head, const lPOINT& tail);
