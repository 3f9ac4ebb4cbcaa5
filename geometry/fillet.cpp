#include "geometry/fillet.h"

#include <cmath>
#include <cstdlib>

#include "geometry/affine.h"
#include "geometry/distance.h"
#include "geometry/predicates.h"

bool strictly_opposite_sides(const lPOINT& p, const lPOINT& q, const lPOINT& a, const lPOINT& b) {
  const int op = orientation(p, a, b), oq = orientation(q, a, b);
  return op != 0 && oq != 0 && op != oq;
}

bool FilletArc(uint32_t radius, const lPOINT& a, const lPOINT& corner, const lPOINT& b, lSEG& out) {
  const lPOINT u = a - corner, w = b - corner;
  lSEG angle_pair;
  angle_pair.set_pair({u.x, u.y, w.x, w.y});
  const double s = std::sin(angle_pair.included_angle() / 2);
  if (s < 0.001) return false;
  // A centre beyond the coordinate range of the corner is no fillet.
  const double centre_distance = std::nearbyint(radius / s);
  if (centre_distance > 2.0 * COORD_LIMIT) return false;
  lPOINT c;
  angle_bisector(c, u, w);
  c.set_length_d(centre_distance);
  const POINT_PAIR first{u.x, u.y, 0, 0}, second{0, 0, w.x, w.y};
  if (!segment_foot_inside(first, c) || !segment_foot_inside(second, c)) return false;
  lPOINT s1, s2;
  lSEG::line(first.x1, first.y1, first.x2, first.y2).closest_point(s1, c.x, c.y);
  lSEG::line(second.x1, second.y1, second.x2, second.y2).closest_point(s2, c.x, c.y);
  if (s1 == s2) return false;
  lSEG arc;
  arc.set_pair({s1.x, s1.y, s2.x, s2.y});
  arc.cx = c.x;
  arc.cy = c.y;
  arc.flags = SEG_ARC;
  const bool travel_ccw = cross(s1 - c, s2 - c) > 0;
  arc.complete_relative_arc();
  // The ends are now in clockwise order: a counter-clockwise travel is recorded as normalised.
  arc.flags = SEG_ARC | SEG_NORMALIZED | (travel_ccw ? SEG_CCW : 0);
  const int64_t cx = static_cast<int64_t>(arc.cx) + corner.x, cy = static_cast<int64_t>(arc.cy) + corner.y;
  if (std::llabs(cx) > COORD_LIMIT || std::llabs(cy) > COORD_LIMIT) return false;
  arc.cx = static_cast<int32_t>(cx);
  arc.cy = static_cast<int32_t>(cy);
  out = arc;
  return true;
}
