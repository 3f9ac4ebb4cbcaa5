#pragma once
// The geometry of a chamfer dragged between two straight rails: a straight chamfer moved parallel to
// itself, or an arc tangent to both rails through the drag position. The rails are given from their
// far ends (the ends away from the corner); the vertex is where their lines meet. A drag position
// that gives no valid chamfer falls back to the last one that did.

#include <cstdint>

#include "geometry/point.h"

struct CHAMFER_SHAPE {
  lPOINT e0, e1;                   // the chamfer's ends on rail 0 and rail 1
  bool is_arc = false;             // e0 to e1 about centre, tangent to both rails
  lPOINT centre;                   // arcs only
  int32_t radius = 0;              // arcs only
  bool clockwise_from_e0 = false;  // arcs only: the travel from e0 to e1
};

class CHAMFER_DRAG {
 public:
  // far0/near0 and far1/near1: the rail segments, far end first. False when the rails are parallel
  // (no vertex) or degenerate.
  bool setup(const lPOINT& far0, const lPOINT& near0, const lPOINT& far1, const lPOINT& near1, bool is_arc);

  // The chamfer for the drag position; a rejected position is replaced by the last good one. False
  // when there never was a good one (no chamfer).
  bool drag(const lPOINT& p, CHAMFER_SHAPE& out);

  const lPOINT& vertex() const { return vertex_; }
  const lPOINT& last_good_cursor() const { return last_good_; }
  // The square of the cosine of half the angle between the rails.
  double cos_squared() const { return cos_half_ * cos_half_; }

 private:
  bool try_position(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool straight_at(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool arc_at(const lPOINT& p, CHAMFER_SHAPE& out) const;
  bool on_rail(int rail, const lPOINT& p) const;

  lPOINT far_[2];
  lPOINT vertex_ = lPOINT::none();
  lPOINT last_good_ = lPOINT::none();
  // Unit vectors from the vertex towards the far ends, and the bisector of the corner.
  double ux_[2] = {0, 0}, uy_[2] = {0, 0};
  double wx_ = 0, wy_ = 0;
  double cos_half_ = 1, sin_half_ = 0;
  bool is_arc_ = false;
};
