#include "geometry/poly_rotate.h"

#include <cmath>
#include <cstdlib>

#include "geometry/poly_builder.h"
#include "geometry/transform.h"
#include "utility/process_state.h"

ELEMENT_PEN_SOURCE element_pen_source;
ELEMENT_PEN current_pen;

namespace {
const bool registered = register_reset_state("geometry: current element pen", [] { current_pen = ELEMENT_PEN{}; });

// The centre and radius of an outline made of arcs of one circle turning one way (a whole circle in
// whatever pieces); false for any other outline.
bool circle_of(const lPOLY& poly, lPOINT& centre, int32_t& radius) {
  if (poly.is_degenerate() || (poly.flags & POLY_OPEN)) return false;
  int32_t i = 0;
  bool first = true, ccw = false;
  do {
    lSEG s;
    poly.next_joined_segment(s, i);
    if (!s.is_arc()) return false;
    if (first) {
      centre = {s.cx, s.cy};
      radius = s.r;
      ccw = s.is_ccw();
      first = false;
    } else if (std::abs(s.cx - centre.x) > 1 || std::abs(s.cy - centre.y) > 1 || std::abs(s.r - radius) > 1 ||
               s.is_ccw() != ccw) {
      return false;
    }
  } while (i != 0);
  return radius > 0;
}

}  // namespace

bool next_segment_as_element(SEGMENT_ELEMENT& out, const lPOLY& poly, int32_t& index) {
  lSEG s;
  poly.next_joined_segment(s, index);
  out = SEGMENT_ELEMENT{};
  if (!s.is_arc()) {
    out.type = ELEMENT_TRACE;
    out.x1 = s.x1;
    out.y1 = s.y1;
    out.x2 = s.x2;
    out.y2 = s.y2;
    return false;
  }
  out.type = ELEMENT_ARC;
  out.x1 = s.x1;
  out.y1 = s.y1;
  out.x2 = s.x2;
  out.y2 = s.y2;
  out.cx = s.cx;
  out.cy = s.cy;
  out.r = s.r;
  out.quadrants = s.quadrants;
  return s.is_ccw();
}

bool lPOLY::apply_transform_joined(bool keep_orientation) {
  if (is_degenerate()) return false;
  POLY_BUILDER b;
  const bool open = flags & POLY_OPEN;
  const int32_t last = prev_index(0);
  int32_t i = 0;
  do {
    const int32_t at = i;
    lSEG s;
    next_joined_segment(s, i);
    if (open && at == last) break;  // the closing edge is not part of an open polyline
    s.denormalize();                // travel order, as the transform expects
    s.transform_record(keep_orientation);
    if (s.ends_equal() && !(s.is_arc() && quadrant_bit_count(s.quadrants) >= 3)) continue;
    b.add_segment(s);
  } while (i != 0);
  if (!b.move_into(*this)) return false;
  return true;
}

void lPOLY::apply_transform_simplified() {
  apply_transform_joined(true);
  simplify(4, 3);
}

void lPOLY::rotate_by_angle(double radians) {
  XFORM_SCOPE scope;
  set_rotation_transform(radians / (M_PI / 180));
  // A circle turns about its centre and stays itself. Its turned end points, rounded to whole units,
  // would lie off a small circle and leave an outline of another radius with a straight stub.
  lPOINT centre;
  int32_t radius = 0;
  if (circle_of(*this, centre, radius)) {
    const bool clockwise = get_orientation() == 1;
    centre.transform();
    POLY_BUILDER b;
    b.add_circle(centre.x, centre.y, radius, -1, false);
    if (b.move_into(*this) && (get_orientation() == 1) != clockwise) reverse();
    return;
  }
  apply_transform_joined(true);
  simplify(4, 3);
}

lPOINT ELEMENT_PEN::set_from_aperture(int32_t aperture_index) {
  lPOINT extent{0, 0};
  uint32_t type = 0;
  if (element_pen_source.aperture_extent) element_pen_source.aperture_extent(aperture_index, extent, type);
  shape = type;
  lPOINT h;
  half_extent(h, static_cast<uint32_t>(extent.x), static_cast<uint32_t>(extent.y));
  half_width = h.x;
  half_height = h.y;
  return h;
}

lPOINT ELEMENT_PEN::set_from_element(uint8_t type, int32_t index) {
  switch (type) {
    case ELEMENT_FLASH:
    case ELEMENT_TRACE:
    case ELEMENT_ARC:
    case ELEMENT_TYPE6: return set_from_aperture(index);
    case ELEMENT_ROUT: {
      shape = 15;
      const uint32_t size = element_pen_source.tool_size ? element_pen_source.tool_size(index) : 0;
      lPOINT h;
      half_extent(h, size, size);
      half_width = h.x;
      half_height = h.y;
      return h;
    }
    default:
      shape = 12;
      half_width = half_height = 0;
      return {0, 0};
  }
}

void ELEMENT_PEN::add_point(int32_t x, int32_t y) {
  lRECT p{x, y, x, y};
  p.inflate_xy(half_width, half_height);
  box.add(p);
}

bool set_current_pen(uint8_t type, int32_t index) {
  current_pen.set_from_element(type, index);
  return true;
}
