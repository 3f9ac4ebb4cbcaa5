// Polygons on the raster: filled through the scan-line fill of the geometry library, or outlined
// edge by edge. Outlines that reach far beyond the raster are flattened and clipped to it in doubles
// first, so no vertex is rounded into 32-bit raster coordinates it does not fit.

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/scanline_fill.h"
#include "geometry/transform.h"
#include "model/el_handle.h"
#include "model/poly_ops.h"
#include "view/element_raster.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

// Outlines whose raster box stays within this bound are transformed exactly, arcs kept.
constexpr double exact_transform_bound = raster_coordinate_limit / 4.0;

lPOINT raster_point(int32_t x, int32_t y) {
  lPOINT p;
  return world_to_screen(p, x, y);
}

bool fits_exact_transform(const lRECT& world_box) {
  const dPOINT a = world_to_screen_exact(world_box.xmin, world_box.ymax);
  const dPOINT b = world_to_screen_exact(world_box.xmax, world_box.ymin);
  return std::fabs(a.x) < exact_transform_bound && std::fabs(a.y) < exact_transform_bound &&
         std::fabs(b.x) < exact_transform_bound && std::fabs(b.y) < exact_transform_bound;
}

// The outline's vertices in raster doubles, arcs as chords within a quarter pixel.
std::vector<dPOINT> flattened_raster_points(const lPOLY& poly) {
  std::vector<dPOINT> out;
  const double scale = std::max(screen_transform.scale_x, screen_transform.scale_y);
  int32_t i = 0;
  do {
    const lPOINT v = poly.vertex_point(i);
    out.push_back(world_to_screen_exact(v.x, v.y));
    if (poly.is_arc_entry(i)) {
      POINT_PAIR ends;
      poly.edge_ends(ends, i);
      const double cx = poly.points[i + 1], cy = poly.points[i + 2];
      const bool ccw = poly.points[i + 4] & SEG_CCW;
      const double a0 = std::atan2(ends.y1 - cy, ends.x1 - cx), a1 = std::atan2(ends.y2 - cy, ends.x2 - cx);
      double sweep = a1 - a0;
      if (ccw && sweep < 0) sweep += 2 * M_PI;
      if (!ccw && sweep > 0) sweep -= 2 * M_PI;
      const double r = std::hypot(ends.x1 - cx, ends.y1 - cy);
      const double r_pixels = std::max(r * scale, 1.0);
      const double step = std::min(2 * std::acos(std::max(0.0, 1 - 0.25 / r_pixels)), M_PI / 90);
      const int n = static_cast<int>(std::min(std::ceil(std::fabs(sweep) / step), 1e6));
      for (int k = 1; k < n; ++k) {
        const double a = a0 + sweep * k / n;
        const dPOINT w{cx + r * std::cos(a), cy + r * std::sin(a)};
        const dPOINT q = world_to_screen_exact(0, 0);
        out.push_back({q.x + w.x * screen_transform.scale_x, q.y - w.y * screen_transform.scale_y});
      }
    }
    i = poly.next_index(i);
  } while (i != 0);
  return out;
}

// One Sutherland-Hodgman stage against the line coordinate[axis] = limit; keep_below keeps the side
// with smaller coordinates.
std::vector<dPOINT> clip_stage(const std::vector<dPOINT>& in, int axis, double limit, bool keep_below) {
  std::vector<dPOINT> out;
  auto coord = [axis](const dPOINT& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const dPOINT& p) { return keep_below ? coord(p) <= limit : coord(p) >= limit; };
  for (size_t k = 0; k < in.size(); ++k) {
    const dPOINT& a = in[k];
    const dPOINT& b = in[(k + 1) % in.size()];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (limit - coord(a)) / (coord(b) - coord(a));
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

// The scan-line fill samples row y at y + 0.5; moved down half a pixel, the outline is sampled at the
// pixel centres, where every other rasteriser puts them.
void world_to_fill_raster(dPOINT* p) {
  world_to_screen_d(p);
  p->y += 0.5;
}

// The outline in raster coordinates; null when nothing of it is left.
lPOLY* to_raster_outline(const lPOLY& poly) {
  if (fits_exact_transform(poly.box)) {
    auto* copy = new lPOLY(poly);
    XFORM_SCOPE scope(world_to_fill_raster);
    copy->transform_vertices();
    copy->remove_redundant_vertices(0);
    return copy;
  }
  // Clipped to the raster grown by two pixels: whatever the clip adds lies outside the raster.
  std::vector<dPOINT> pts = flattened_raster_points(poly);
  const double right = screen_transform.W + 2.0, bottom = screen_transform.H + 2.0;
  pts = clip_stage(pts, 1, -2.0, false);
  pts = clip_stage(pts, 0, right, true);
  pts = clip_stage(pts, 1, bottom, true);
  pts = clip_stage(pts, 0, -2.0, false);
  std::vector<lPOINT> rounded;
  for (const dPOINT& p : pts) {
    const lPOINT q(p.x, p.y);
    if (rounded.empty() || !(rounded.back() == q)) rounded.push_back(q);
  }
  if (rounded.size() < 3) return nullptr;
  return make_poly(rounded);
}

// The scan-line fill samples rows at their centres; horizontal edges get their own spans.
void draw_horizontal_edges(const lPOLY& raster_poly) {
  if (raster_poly.used <= 0) return;
  int32_t i = 0;
  do {
    if (!raster_poly.is_arc_entry(i)) {
      POINT_PAIR e;
      raster_poly.edge_ends(e, i);
      if (e.y1 == e.y2 && e.y1 >= 0 && e.y1 <= screen_transform.H) {
        const int32_t x1 = std::min(e.x1, e.x2), x2 = std::max(e.x1, e.x2);
        if (x2 >= 0 && x1 <= screen_transform.W) span_clipped(e.y1, x1, x2);
      }
    }
    i = raster_poly.next_index(i);
  } while (i != 0);
}

// A degenerate outline keeps only its stored box: filled, its rows; outlined, its diagonal.
void draw_degenerate(const lRECT& box, bool outlined) {
  if (!box.is_ordered()) return;
  if (outlined) {
    POINT_PAIR diagonal{box.xmin, box.ymin, box.xmax, box.ymax};
    if (!clip_world_segment_to_view(diagonal, 2)) return;
    const lPOINT a = raster_point(diagonal.x1, diagonal.y1), b = raster_point(diagonal.x2, diagonal.y2);
    draw_line(a.x, a.y, b.x, b.y);
    return;
  }
  const lPOINT a = raster_point(box.xmin, box.ymax), b = raster_point(box.xmax, box.ymin);
  fill_raster_rect(a.x, a.y, b.x, b.y);
}

void outline_edges(const lPOLY& poly) {
  const ARC_PEN saved = current_arc_pen;
  set_thin_pen();
  int32_t i = 0;
  for (int32_t k = 0, n = poly.edge_count(); k < n; ++k) {
    lSEG s;
    poly.next_segment(s, i);
    if (s.is_arc()) {
      ARC_WORDS arc;
      set_arc_words(arc, s);
      draw_arc_with_pen(arc);
      continue;
    }
    POINT_PAIR e = s.pair();
    if (!clip_world_segment_to_view(e, 2)) continue;
    const lPOINT a = raster_point(e.x1, e.y1), b = raster_point(e.x2, e.y2);
    draw_line(a.x, a.y, b.x, b.y);
  }
  current_arc_pen = saved;
}

}  // namespace

bool draw_polygon_group(const lPOLYGROUP& group, bool outlined) {
  const lPOLY* outer = group.polygons;
  if (!outer) return true;
  if (outlined) {
    if (lPOLY::is_degenerate(outer)) draw_degenerate(outer->box, true);
    for (const lPOLY* p = outer; p; p = p->next)
      if (!lPOLY::is_degenerate(p)) outline_edges(*p);
    return true;
  }
  if (lPOLY::is_degenerate(outer)) {
    draw_degenerate(outer->box, false);
    return true;
  }
  if (!world_box_meets_view(outer->box, 2)) return true;
  POLYGROUP_PTR raster_group(new lPOLYGROUP);
  lPOLY* raster_outer = to_raster_outline(*outer);
  if (!raster_outer) return true;
  raster_group->polygons = raster_outer;
  draw_horizontal_edges(*raster_outer);
  lPOLY* tail = raster_outer;
  for (const lPOLY* hole = outer->next; hole; hole = hole->next) {
    if (lPOLY::is_degenerate(hole) || !world_box_meets_view(hole->box, 2)) continue;
    lPOLY* raster_hole = to_raster_outline(*hole);
    if (!raster_hole) continue;
    if (lPOLY::is_degenerate(raster_hole)) {
      delete raster_hole;
      continue;
    }
    tail->next = raster_hole;
    tail = raster_hole;
  }
  raster_fill_group(*raster_group);
  return true;
}
