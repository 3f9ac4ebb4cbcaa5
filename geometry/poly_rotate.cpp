#include "geometry/poly_rotate.h"

#include <cmath>

#include "geometry/poly_builder.h"
#include "geometry/transform.h"
#include "utility/process_state.h"

ELEMENT_PEN_SOURCE element_pen_source;
ELEMENT_PEN current_pen;

namespace {
const bool registered = register_reset_state("geometry: current element pen", [] { current_pen = ELEMENT_PEN{}; });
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
