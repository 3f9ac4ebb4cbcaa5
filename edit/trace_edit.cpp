#include "edit/trace_edit.h"

#include <cmath>
#include <cstdlib>

namespace {

bool in_range(double x, double y) { return std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT; }

lPOINT rounded(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

}  // namespace

bool CHAMFER_DRAG::setup(const lPOINT& far0, const lPOINT& near0, const lPOINT& far1, const lPOINT& near1,
                         bool is_arc) {
  vertex_ = last_good_ = lPOINT::none();
  is_arc_ = is_arc;
  far_[0] = far0;
  far_[1] = far1;
  const double d0x = static_cast<double>(near0.x) - far0.x, d0y = static_cast<double>(near0.y) - far0.y;
  const double d1x = static_cast<double>(near1.x) - far1.x, d1y = static_cast<double>(near1.y) - far1.y;
  const double cross = d0x * d1y - d0y * d1x;
  if (cross == 0) return false;  // parallel rails: no vertex
  // far0 + t d0 on the line of rail 1.
  const double t =
      ((static_cast<double>(far1.x) - far0.x) * d1y - (static_cast<double>(far1.y) - far0.y) * d1x) / cross;
  const double vx = far0.x + t * d0x, vy = far0.y + t * d0y;
  if (!in_range(vx, vy)) return false;
  vertex_ = rounded(vx, vy);
  for (int i = 0; i < 2; ++i) {
    const double ex = static_cast<double>(far_[i].x) - vertex_.x, ey = static_cast<double>(far_[i].y) - vertex_.y;
    const double len = std::hypot(ex, ey);
    if (len == 0) return vertex_ = lPOINT::none(), false;
    ux_[i] = ex / len;
    uy_[i] = ey / len;
  }
  wx_ = ux_[0] + ux_[1];
  wy_ = uy_[0] + uy_[1];
  const double wl = std::hypot(wx_, wy_);
  if (wl < 1e-12) {
    wx_ = -uy_[0], wy_ = ux_[0];
  } else {
    wx_ /= wl, wy_ /= wl;
  }
  cos_half_ = ux_[0] * wx_ + uy_[0] * wy_;
  sin_half_ = std::fabs(ux_[0] * wy_ - uy_[0] * wx_);
  return true;
}

// The point lies on rail i between the vertex and the far end (the rail segment's box).
bool CHAMFER_DRAG::on_rail(int rail, const lPOINT& p) const {
  const lPOINT& a = far_[rail];
  return p.x >= std::min(a.x, vertex_.x) && p.x <= std::max(a.x, vertex_.x) && p.y >= std::min(a.y, vertex_.y) &&
         p.y <= std::max(a.y, vertex_.y);
}

bool CHAMFER_DRAG::straight_at(const lPOINT& p, CHAMFER_SHAPE& out) const {
  // The chamfer line, perpendicular to the bisector, moved through p.
  const double y = (static_cast<double>(p.x) - vertex_.x) * wx_ + (static_cast<double>(p.y) - vertex_.y) * wy_;
  if (cos_half_ <= 0) return false;
  const double t = y / cos_half_;
  out = {};
  out.e0 = rounded(vertex_.x + t * ux_[0], vertex_.y + t * uy_[0]);
  out.e1 = rounded(vertex_.x + t * ux_[1], vertex_.y + t * uy_[1]);
  return t >= 0 && on_rail(0, out.e0) && on_rail(1, out.e1);
}

bool CHAMFER_DRAG::arc_at(const lPOINT& p, CHAMFER_SHAPE& out) const {
  const double px = static_cast<double>(p.x) - vertex_.x, py = static_cast<double>(p.y) - vertex_.y;
  const double y = px * wx_ + py * wy_;
  out = {};
  if (std::fabs(y) < 0.5) {
    // On the vertex's cross line: a chamfer of zero size at the vertex.
    out.e0 = out.e1 = vertex_;
    return true;
  }
  if (y < 0 || cos_half_ <= 0) return false;
  const double x = px * -wy_ + py * wx_;
  const double k = cos_half_ * cos_half_;
  const double d = y * y - (x * x + y * y) * k;
  double c = 0;
  if (d >= 0) {
    // The circle tangent to both rails through p: its centre on the bisector.
    c = (std::sqrt(d) + y) / k;
  } else {
    // Beside the rails' wedge only a point on a rail has a circle: the one touching there.
    int rail = -1;
    for (int i = 0; i < 2 && rail < 0; ++i)
      if (std::fabs(px * uy_[i] - py * ux_[i]) <= 0.5 && on_rail(i, p)) rail = i;
    if (rail < 0) return false;
    c = (px * ux_[rail] + py * uy_[rail]) / cos_half_;
  }
  const double cx = vertex_.x + c * wx_, cy = vertex_.y + c * wy_;
  // A centre beyond the coordinate range is no construction.
  if (!in_range(cx, cy)) return false;
  const double t = c * cos_half_;
  out.e0 = rounded(vertex_.x + t * ux_[0], vertex_.y + t * uy_[0]);
  out.e1 = rounded(vertex_.x + t * ux_[1], vertex_.y + t * uy_[1]);
  if (out.e0 == out.e1 || !on_rail(0, out.e0) || !on_rail(1, out.e1)) return false;
  out.is_arc = true;
  out.centre = rounded(cx, cy);
  out.radius = static_cast<int32_t>(std::lround(c * sin_half_));
  const double turn = (static_cast<double>(out.e0.x) - cx) * (static_cast<double>(out.e1.y) - cy) -
                      (static_cast<double>(out.e0.y) - cy) * (static_cast<double>(out.e1.x) - cx);
  out.clockwise_from_e0 = turn < 0;
  return true;
}

bool CHAMFER_DRAG::try_position(const lPOINT& p, CHAMFER_SHAPE& out) const {
  if (vertex_.is_none()) return false;
  return is_arc_ ? arc_at(p, out) : straight_at(p, out);
}

bool CHAMFER_DRAG::drag(const lPOINT& p, CHAMFER_SHAPE& out) {
  if (try_position(p, out)) {
    last_good_ = p;
    return true;
  }
  return !last_good_.is_none() && try_position(last_good_, out);
}
