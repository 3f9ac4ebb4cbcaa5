#include "view/aperture_stamps.h"

#include <algorithm>
#include <memory>

#include "geometry/scanline_fill.h"
#include "model/aperture_outlines.h"
#include "model/el_handle.h"
#include "model/poly_ops.h"
#include "utility/process_state.h"
#include "view/edge_walk.h"
#include "view/element_raster.h"
#include "view/ellipse.h"
#include "view/raster_planes.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

// The custom aperture of the current bucket: its primitives as stored (world units around the
// aperture's origin), taken to the raster exactly where they are drawn.
struct STAMP {
  CUSTOM_PAD_KEY key;
  std::vector<PRIMITIVE> primitives;
  bool only_dark = true;
  // The stamp's origin within its plane: (hw + 1, hh + 1).
  int32_t origin_x = 0, origin_y = 0;
  // The stamp drawn once, when it fits the raster.
  RASTER_PLANE plane;
  ELEMENT_FN routine = nullptr;
};

// The stamps of the pass: the walk chooses a bucket's routine again for every copy of a
// step-and-repeat block, and a macro of a thousand primitives decoded and drawn again for each of a
// million copies takes minutes. Kept until the pass ends, within a memory budget.
std::vector<std::unique_ptr<STAMP>> prepared_stamps;
constexpr size_t PREPARED_STAMP_COUNT = 16;
constexpr uint64_t PREPARED_STAMP_BYTES = 64u << 20;
STAMP unkept_stamp;
STAMP* stamp_in_use = &unkept_stamp;
STAMP& stamp() { return *stamp_in_use; }

void forget_stamps() {
  prepared_stamps.clear();
  unkept_stamp = STAMP{};
  stamp_in_use = &unkept_stamp;
}

uint64_t prepared_stamp_bytes() {
  uint64_t bytes = 0;
  for (const auto& s : prepared_stamps) bytes += s->plane.bytes_available();
  return bytes;
}

const bool registered = register_reset_state("view: aperture stamp", forget_stamps);

bool is_dark(const PRIMITIVE& p) { return p.polarity != 0; }

int32_t origin_x() { return screen_transform.origin_x; }
int32_t origin_y() { return screen_transform.origin_y; }

// Decodes every record; a record that cannot be decoded or drawn ends the pass.
std::vector<PRIMITIVE> decode_list(const std::vector<uint8_t>& block) {
  std::vector<PRIMITIVE> out;
  struct CONTEXT {
    std::vector<PRIMITIVE>* out;
    bool ok = true;
  } context{&out};
  for_each_primitive(
      block,
      [](const uint8_t* record, const std::vector<uint8_t>& list, void* arg) {
        auto* c = static_cast<CONTEXT*>(arg);
        PRIMITIVE p;
        const size_t available = static_cast<size_t>(list.data() + list.size() - record);
        if (!decode_primitive(record, available, p) || p.type < PRIM_CIRCLE || p.type > PRIM_CONTOURS) {
          c->ok = false;
          return false;
        }
        c->out->push_back(std::move(p));
        return true;
      },
      &context);
  if (!context.ok) throw RENDER_ABORT{1};
  return out;
}

lPOINT at_origin(int32_t dx, int32_t dy) { return {origin_x() + dx, origin_y() + dy}; }

// A primitive's centre (world units from the aperture's origin) in raster doubles around the relative
// origin, and the pixel it falls in.
dPOINT exact_point(int32_t x, int32_t y) {
  dPOINT d{double(x), double(y)};
  world_delta_to_screen_d(&d);
  return {origin_x() + d.x, origin_y() + d.y};
}
dPOINT exact_centre(const PRIMITIVE& p) { return exact_point(p.x1, p.y1); }
lPOINT centre_pixel(const PRIMITIVE& p) {
  const dPOINT c = exact_centre(p);
  return lPOINT(c.x, c.y);
}

// Half axes in pixels of a round primitive of the diameter (world units).
double half_axis_x(int32_t diameter) { return diameter * screen_transform.scale_x / 2; }
double half_axis_y(int32_t diameter) { return diameter * screen_transform.scale_y / 2; }

lPOINT line_end(int32_t x, int32_t y) {
  lPOINT p{x, y};
  world_delta_to_screen_at(p);
  return p;
}

// Distinct points of a point outline, in raster pixels around the origin.
std::vector<lPOINT> outline_points(const PRIMITIVE& p) {
  std::vector<lPOINT> out;
  for (lPOINT q : p.points) {
    world_delta_to_screen(q);
    const lPOINT r = at_origin(q.x, q.y);
    if (out.empty() || !(out.back() == r)) out.push_back(r);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

// A point outline filled by its exact vertices around the flash's exact position.
void fill_point_outline(const PRIMITIVE& p) {
  const std::vector<lPOINT> pts = outline_points(p);
  if (pts.size() < 3) {
    // Too small to have an inside: its pixels are its line, or the origin's pixel.
    const lPOINT o = at_origin(0, 0);
    if (pts.size() == 2) draw_line(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    else if (is_dark(p) && o.x >= 0 && o.x <= screen_transform.W && o.y >= 0 && o.y <= screen_transform.H)
      draw_span(o.y, o.x, o.x);
    return;
  }
  std::vector<dPOINT> ring;
  ring.reserve(p.points.size());
  for (const lPOINT& q : p.points) {
    dPOINT d{double(q.x), double(q.y)};
    world_delta_to_screen_d(&d);
    ring.push_back({d.x + origin_x(), d.y + origin_y()});
  }
  fill_raster_rings({ring});
}

ARC_WORDS arc_at(const PRIMITIVE& p, int32_t world_x, int32_t world_y) {
  ARC_WORDS arc = p.arc;
  arc.cx = static_cast<int32_t>(std::clamp<int64_t>(int64_t(arc.cx) + world_x, INT32_MIN, INT32_MAX));
  arc.cy = static_cast<int32_t>(std::clamp<int64_t>(int64_t(arc.cy) + world_y, INT32_MIN, INT32_MAX));
  return arc;
}

// The contours moved to the flash, as a polygon group in world coordinates.
POLYGROUP_PTR contours_at(const PRIMITIVE& p, int32_t world_x, int32_t world_y) {
  POLYGROUP_PTR group(polygon_group_of_primitive(p));
  if (group) translate_poly_chain(group->polygons, world_x, world_y);
  return group;
}

// A square-cut line moved to the flash, as its rectangle in world coordinates; null when it has no
// area (thinner than two units, or of no length).
POLYGROUP_PTR square_line_at(const PRIMITIVE& p, int32_t world_x, int32_t world_y) {
  auto moved = [](int32_t v, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX));
  };
  lPOLY* outline = stroke_segment_outline(moved(p.x1, world_x), moved(p.y1, world_y), moved(p.x2, world_x),
                                          moved(p.y2, world_y), p.width, false);
  return POLYGROUP_PTR(outline ? new_polygroup(outline, NO_NET) : nullptr);
}

// Raster mode 1 for dark primitives and 2 for clear ones while a stamp is drawn.
void draw_stamp_primitives(int32_t world_x, int32_t world_y) {
  for (const PRIMITIVE& p : stamp().primitives) {
    set_raster_mode(is_dark(p) ? 1 : 2);
    draw_decoded_primitive(p, world_x, world_y);
  }
}

class RASTER_MODE_SCOPE {
 public:
  RASTER_MODE_SCOPE() : saved_(render_target.raster_mode) {}
  ~RASTER_MODE_SCOPE() { set_raster_mode(saved_); }
  RASTER_MODE_SCOPE(const RASTER_MODE_SCOPE&) = delete;
  RASTER_MODE_SCOPE& operator=(const RASTER_MODE_SCOPE&) = delete;

 private:
  int saved_;
};

// Each flash ORs the stamp drawn once for the bucket.
bool flash_stamp() {
  const STAMP& s = stamp();
  or_plane_at(element_plane, s.plane, origin_x() - s.origin_x, origin_y() - s.origin_y);
  return true;
}

// A stamp larger than the raster, dark primitives only: drawn straight into the current mode.
bool flash_direct() {
  for (const PRIMITIVE& p : stamp().primitives) draw_decoded_primitive(p, current_el_handle.x1, current_el_handle.y1);
  return true;
}

void allocate_stamp_plane(uint32_t w, uint32_t h) {
  // Allocated anew: bits left from a smaller stamp would not hold this one.
  stamp_plane.set_size(w, h);
  if (!stamp_plane.allocate() || !stamp_plane.clear()) throw RENDER_ABORT{2};
}

// A stamp larger than the raster with clear primitives: drawn around each flash into a stamp plane of
// the raster's size (allocated once for the bucket, cleared for each flash), then ORed in.
bool flash_through_raster_stamp() {
  if (!stamp_plane.clear()) throw RENDER_ABORT{2};
  {
    RASTER_MODE_SCOPE mode;
    draw_stamp_primitives(current_el_handle.x1, current_el_handle.y1);
  }
  or_plane_at(element_plane, stamp_plane, 0, 0);
  return true;
}

bool flash_outlines() {
  for (const PRIMITIVE& p : stamp().primitives)
    outline_decoded_primitive(p, current_el_handle.x1, current_el_handle.y1);
  return true;
}

// Draws the stamp once: the raster becomes the stamp plane with its centre on the aperture's origin
// (world (0, 0)), transform and mode restored afterwards.
void draw_stamp_once(int32_t w, int32_t h) {
  allocate_stamp_plane(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  TRANSFORM_GUARD transform;
  RASTER_MODE_SCOPE mode;
  set_screen_size(w - 1, h - 1);
  view_window.set_centre(0, 0);
  screen_transform.origin_x = stamp().origin_x;
  screen_transform.origin_y = stamp().origin_y;
  draw_stamp_primitives(0, 0);
}

// The raster-sized stamp plane of flash_through_raster_stamp, made again when another stamp took it.
void prepare_raster_stamp_plane() {
  const uint32_t w = static_cast<uint32_t>(screen_transform.W) + 1, h = static_cast<uint32_t>(screen_transform.H) + 1;
  if (!stamp_plane.bits || stamp_plane.width != w || stamp_plane.height != h) allocate_stamp_plane(w, h);
}

ELEMENT_FN prepare_stamp(STAMP& s, const std::vector<uint8_t>& primitive_list, bool outlined) {
  s.primitives = decode_list(primitive_list);
  for (const PRIMITIVE& p : s.primitives)
    if (!is_dark(p)) s.only_dark = false;
  if (outlined) return flash_outlines;
  const PIXEL_SIZE& size = current_aperture_pixels;
  const int64_t w = 2 * (int64_t(size.hw) + 1) + 1, h = 2 * (int64_t(size.hh) + 1) + 1;
  if (w <= screen_transform.W && h <= screen_transform.H) {
    s.origin_x = size.hw + 1;
    s.origin_y = size.hh + 1;
    draw_stamp_once(static_cast<int32_t>(w), static_cast<int32_t>(h));
    s.plane.set_size(stamp_plane.width, stamp_plane.height);
    s.plane.swap_bits(stamp_plane);
    return flash_stamp;
  }
  if (s.only_dark) return flash_direct;
  prepare_raster_stamp_plane();
  return flash_through_raster_stamp;
}

}  // namespace

void free_stamp_data() { forget_stamps(); }

ELEMENT_FN prepared_custom_pad_routine(const CUSTOM_PAD_KEY& key) {
  if (!key.bucket) return nullptr;
  for (const auto& s : prepared_stamps) {
    if (!(s->key == key)) continue;
    stamp_in_use = s.get();
    if (s->routine == flash_through_raster_stamp) prepare_raster_stamp_plane();
    return s->routine;
  }
  return nullptr;
}

ELEMENT_FN choose_custom_pad_routine(const std::vector<uint8_t>& primitive_list, bool outlined,
                                     const CUSTOM_PAD_KEY& key) {
  auto s = std::make_unique<STAMP>();
  s->key = key;
  stamp_in_use = s.get();
  s->routine = prepare_stamp(*s, primitive_list, outlined);
  const bool kept = key.bucket && prepared_stamps.size() < PREPARED_STAMP_COUNT &&
                    prepared_stamp_bytes() + s->plane.bytes_available() <= PREPARED_STAMP_BYTES;
  if (kept) {
    prepared_stamps.push_back(std::move(s));
    return prepared_stamps.back()->routine;
  }
  unkept_stamp = std::move(*s);
  stamp_in_use = &unkept_stamp;
  return unkept_stamp.routine;
}

void draw_decoded_primitive(const PRIMITIVE& p, int32_t world_x, int32_t world_y) {
  switch (p.type) {
    case PRIM_CIRCLE: fill_exact_round(exact_centre(p), half_axis_x(p.width), half_axis_y(p.width), 0, 0); break;
    case PRIM_RECT: {
      const dPOINT c = exact_centre(p);
      int32_t left, right, top, bottom;
      box_range(c.x, p.width * screen_transform.scale_x, left, right);
      box_range(c.y, p.height * screen_transform.scale_y, top, bottom);
      fill_raster_rect(left, top, right, bottom);
      break;
    }
    case PRIM_LINE_SQUARE:
      // Cut ends stop at the end points: a line without length has no area, as in its outline.
      if (p.x1 == p.x2 && p.y1 == p.y2) break;
      // Its exact turned rectangle, so any angle keeps square-cut ends flush with the line's ends.
      if (POLYGROUP_PTR group = square_line_at(p, world_x, world_y)) {
        draw_polygon_group(*group, false);
        break;
      }
      [[fallthrough]];
    case PRIM_LINE_ROUND:
      // A line without width is the one-pixel line between its ends, below.
      if (p.type == PRIM_LINE_ROUND && p.width > 0) {
        fill_exact_stroke(exact_point(p.x1, p.y1), exact_point(p.x2, p.y2), half_axis_x(p.width), half_axis_y(p.width));
        break;
      }
      draw_trace_between(
          line_end(p.x1, p.y1), line_end(p.x2, p.y2), int64_t(p.x2) - p.x1, int64_t(p.y2) - p.y1,
          p.type == PRIM_LINE_SQUARE ? aperture_pixel_size(p.width, p.width) : round_pixel_size(p.width, p.width),
          p.type == PRIM_LINE_SQUARE);
      break;
    case PRIM_RING:
      fill_exact_round(exact_centre(p), half_axis_x(p.width), half_axis_y(p.width), half_axis_x(p.height),
                       half_axis_y(p.height));
      break;
    case PRIM_POLYGON:
    case PRIM_POLYGON2: fill_point_outline(p); break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      const ARC_PEN saved = current_arc_pen;
      set_round_pen(p.width);
      draw_arc_with_pen(arc_at(p, world_x, world_y));
      current_arc_pen = saved;
      break;
    }
    case PRIM_CONTOURS:
      if (POLYGROUP_PTR group = contours_at(p, world_x, world_y)) draw_polygon_group(*group, false);
      break;
    default: throw RENDER_ABORT{1};
  }
}

void outline_decoded_primitive(const PRIMITIVE& p, int32_t world_x, int32_t world_y) {
  switch (p.type) {
    case PRIM_CIRCLE: {
      const lPOINT c = centre_pixel(p);
      const PIXEL_SIZE s = aperture_pixel_size(p.width, p.width);
      draw_ellipse_outline(c.x, c.y, s.hw, s.hh);
      break;
    }
    case PRIM_RING: {
      const lPOINT c = centre_pixel(p);
      const PIXEL_SIZE outer = aperture_pixel_size(p.width, p.width), inner = aperture_pixel_size(p.height, p.height);
      draw_ellipse_outline(c.x, c.y, outer.hw, outer.hh);
      draw_ellipse_outline(c.x, c.y, inner.hw, inner.hh);
      break;
    }
    case PRIM_RECT:
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND: {
      // A rectangle's sides, or the sides of a line's stroke rectangle.
      dPOINT corners[4];
      if (p.type == PRIM_RECT) {
        lPOINT half;
        width_to_pixels(half, p.width, p.height);
        const lPOINT c = centre_pixel(p);
        corners[0] = {double(c.x - half.x), double(c.y - half.y)};
        corners[1] = {double(c.x + half.x), double(c.y - half.y)};
        corners[2] = {double(c.x + half.x), double(c.y + half.y)};
        corners[3] = {double(c.x - half.x), double(c.y + half.y)};
      } else {
        if (p.type == PRIM_LINE_SQUARE && p.x1 == p.x2 && p.y1 == p.y2) break;  // no area, no outline
        const lPOINT a = line_end(p.x1, p.y1), b = line_end(p.x2, p.y2);
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len = std::hypot(dx, dy);
        const PIXEL_SIZE s = aperture_pixel_size(p.width, p.width);
        const double nx = len > 0 ? -dy / len * s.hw : s.hw, ny = len > 0 ? dx / len * s.hh : 0;
        corners[0] = {a.x + nx, a.y + ny};
        corners[1] = {b.x + nx, b.y + ny};
        corners[2] = {b.x - nx, b.y - ny};
        corners[3] = {a.x - nx, a.y - ny};
      }
      std::vector<lPOINT> ring;
      for (const dPOINT& corner : corners) ring.push_back(lPOINT(corner.x, corner.y));
      outline_closed_ring(ring);
      break;
    }
    case PRIM_POLYGON:
    case PRIM_POLYGON2: {
      outline_closed_ring(outline_points(p));
      break;
    }
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      const ARC_PEN saved = current_arc_pen;
      set_thin_pen();
      draw_arc_with_pen(arc_at(p, world_x, world_y));
      current_arc_pen = saved;
      break;
    }
    case PRIM_CONTOURS:
      if (POLYGROUP_PTR group = contours_at(p, world_x, world_y)) draw_polygon_group(*group, true);
      break;
    default: throw RENDER_ABORT{1};
  }
}

void or_plane_at(RASTER_PLANE& destination, const RASTER_PLANE& source, int32_t x, int32_t y) {
  if (!destination.bits || !source.bits || destination.width == 0) return;
  const int64_t last_column = int64_t(destination.width) - 1;
  const uint32_t source_bytes = (source.width + 7) / 8;
  // floor(x / 8) and x mod 8 for negative x as well.
  const int64_t byte_shift = x >= 0 ? x / 8 : -((-int64_t(x) + 7) / 8);
  const int bit_shift = static_cast<int>(int64_t(x) - byte_shift * 8);
  const int64_t last_byte = last_column / 8;
  const uint8_t last_mask = right_fill_mask[last_column & 7];
  add_render_work(uint64_t{source.height} * (1 + source_bytes / 8));
  for (uint32_t r = 0; r < source.height; ++r) {
    const int64_t row = int64_t(y) + r;
    if (row < 0) continue;
    if (row >= destination.height || static_cast<uint64_t>(row + 1) * destination.stride > destination.allocated_size)
      break;
    const uint8_t* from = source.row(r);
    uint8_t* to = destination.row(static_cast<uint32_t>(row));
    for (uint32_t k = 0; k < source_bytes; ++k) {
      if (!from[k]) continue;
      // A 16-bit window carries the byte across the destination's byte boundary.
      const uint16_t window = static_cast<uint16_t>(from[k] << (8 - bit_shift));
      const int64_t at = byte_shift + k;
      const uint8_t high = static_cast<uint8_t>(window >> 8), low = static_cast<uint8_t>(window);
      if (at >= 0 && at <= last_byte) to[at] |= at == last_byte ? (high & last_mask) : high;
      if (at + 1 >= 0 && at + 1 <= last_byte) to[at + 1] |= at + 1 == last_byte ? (low & last_mask) : low;
    }
  }
  destination.used_row_count = -1;
}
