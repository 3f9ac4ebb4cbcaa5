// Polygons on the raster: filled by an even-odd scan of their exact outlines (arcs taken exactly
// where they cross the row centres), or outlined edge by edge. Outlines that reach beyond the raster are clipped to it
// in doubles first, so no vertex is rounded into 32-bit raster coordinates it does not fit. Vertices
// are not rounded to pixels: a pixel is filled when its centre lies inside, as for every other shape.

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/polygon_group.h"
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

// The points of an arc (its ends left out) where the fill looks at it: on every row centre it
// crosses, exactly, and at its highest and lowest points, so that between two of them no row centre
// lies and the chords the fill runs along are never sampled off the arc. Rows beyond the raster grown
// by the clip margin are not sampled: the clip cuts there.
void add_arc_row_points(std::vector<dPOINT>& out, const POINT_PAIR& ends, int32_t cx, int32_t cy, bool ccw) {
  const double a0 = std::atan2(double(ends.y1) - cy, double(ends.x1) - cx);
  const double a1 = std::atan2(double(ends.y2) - cy, double(ends.x2) - cx);
  double sweep = a1 - a0;
  if (ccw && sweep < 0) sweep += 2 * M_PI;
  if (!ccw && sweep > 0) sweep -= 2 * M_PI;
  if (sweep == 0) return;
  const double r = std::hypot(double(ends.x1) - cx, double(ends.y1) - cy);
  const dPOINT centre = world_to_screen_exact(cx, cy);
  const double sx = screen_transform.scale_x, sy = screen_transform.scale_y;
  struct SAMPLE {
    double along;  // 0 .. 1 from the arc's start
    dPOINT at;
  };
  std::vector<SAMPLE> samples;
  // The angle's place along the sweep, from its start; outside (0, 1) it is not on the arc.
  const auto along = [&](double angle) {
    double d = std::remainder(angle - a0, 2 * M_PI);
    if (ccw && d < 0) d += 2 * M_PI;
    if (!ccw && d > 0) d -= 2 * M_PI;
    return d / sweep;
  };
  const auto add = [&](double angle, dPOINT at) {
    const double t = along(angle);
    if (t > 0 && t < 1) samples.push_back({t, at});
  };
  // The highest and lowest points of the circle (rows grow downwards), where the arc passes them.
  add(M_PI / 2, {centre.x, centre.y - r * sy});
  add(-M_PI / 2, {centre.x, centre.y + r * sy});
  // Only the rows the arc itself spans: a long flat arc of a huge circle costs its own rows.
  double top = std::min(centre.y - std::sin(a0) * r * sy, centre.y - std::sin(a0 + sweep) * r * sy);
  double bottom = std::max(centre.y - std::sin(a0) * r * sy, centre.y - std::sin(a0 + sweep) * r * sy);
  for (const SAMPLE& extreme : samples) {
    top = std::min(top, extreme.at.y);
    bottom = std::max(bottom, extreme.at.y);
  }
  const double first = std::max(std::ceil(top), -2.0);
  const double last = std::min(std::floor(bottom), screen_transform.H + 2.0);
  for (double row = first; row <= last; ++row) {
    const double up = (centre.y - row) / sy;  // world offset above the centre
    const double half = std::sqrt(std::max(0.0, r * r - up * up));
    const double rise = std::asin(std::clamp(up / r, -1.0, 1.0));
    add(rise, {centre.x + half * sx, row});
    add(M_PI - rise, {centre.x - half * sx, row});
  }
  std::sort(samples.begin(), samples.end(), [](const SAMPLE& a, const SAMPLE& b) { return a.along < b.along; });
  for (const SAMPLE& s : samples) out.push_back(s.at);
}

// The outline's vertices in raster doubles, arcs sampled at the row centres they cross.
std::vector<dPOINT> flattened_raster_points(const lPOLY& poly) {
  std::vector<dPOINT> out;
  int32_t i = 0;
  do {
    const lPOINT v = poly.vertex_point(i);
    out.push_back(world_to_screen_exact(v.x, v.y));
    if (poly.is_arc_entry(i)) {
      POINT_PAIR ends;
      poly.edge_ends(ends, i);
      add_arc_row_points(out, ends, poly.points[i + 1], poly.points[i + 2], poly.points[i + 4] & SEG_CCW);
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

// The outline in raster doubles, arcs flattened, cut to the raster grown by two pixels when it
// leaves it (whatever the cut adds lies outside the raster); fewer than three points when nothing is
// left.
std::vector<dPOINT> raster_ring(const lPOLY& poly) {
  std::vector<dPOINT> pts = flattened_raster_points(poly);
  if (fits_exact_transform(poly.box)) {
    const dPOINT a = world_to_screen_exact(poly.box.xmin, poly.box.ymax);
    const dPOINT b = world_to_screen_exact(poly.box.xmax, poly.box.ymin);
    if (a.x >= -2 && a.y >= -2 && b.x <= screen_transform.W + 2.0 && b.y <= screen_transform.H + 2.0) return pts;
  }
  const double right = screen_transform.W + 2.0, bottom = screen_transform.H + 2.0;
  pts = clip_stage(pts, 1, -2.0, false);
  pts = clip_stage(pts, 0, right, true);
  pts = clip_stage(pts, 1, bottom, true);
  pts = clip_stage(pts, 0, -2.0, false);
  return pts;
}

// One edge of the exact fill: the rows whose centres it crosses (first_row .. last_row) and its x
// on each.
struct FILL_CROSSING_EDGE {
  int32_t first_row = 0, last_row = 0;
  double x_at_first = 0, dx_per_row = 0;
};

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
      // Edges come in travel order; arc words run clockwise.
      s.normalize_direction();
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

bool fill_raster_rings(const std::vector<std::vector<dPOINT>>& rings) {
  const int32_t last_row = screen_transform.H;
  std::vector<FILL_CROSSING_EDGE> edges;
  for (const std::vector<dPOINT>& ring : rings) {
    if (ring.size() < 3) continue;
    for (size_t k = 0; k < ring.size(); ++k) {
      const dPOINT& a = ring[k];
      const dPOINT& b = ring[(k + 1) % ring.size()];
      if (a.y == b.y) continue;
      const dPOINT& top = a.y < b.y ? a : b;
      const dPOINT& low = a.y < b.y ? b : a;
      // Rows whose centre y satisfies top.y <= y < low.y: an edge holds its upper end, not its lower.
      const double first = std::max(std::ceil(top.y), 0.0), last = std::min(std::ceil(low.y) - 1, double(last_row));
      if (first > last) continue;
      FILL_CROSSING_EDGE e;
      e.first_row = static_cast<int32_t>(first);
      e.last_row = static_cast<int32_t>(last);
      e.dx_per_row = (low.x - top.x) / (low.y - top.y);
      e.x_at_first = top.x + (first - top.y) * e.dx_per_row;
      edges.push_back(e);
    }
  }
  if (edges.empty()) return false;
  std::sort(edges.begin(), edges.end(),
            [](const FILL_CROSSING_EDGE& a, const FILL_CROSSING_EDGE& b) { return a.first_row < b.first_row; });
  // The active edges with their crossings, kept in the order of the last row's crossings: edges of
  // a ring do not cross between vertices, so the kept ones need little more than a pass to re-sort.
  struct CROSSING {
    double x;
    const FILL_CROSSING_EDGE* edge;
  };
  std::vector<CROSSING> active;
  const double limit = raster_coordinate_limit;
  const auto column = [limit](double x) { return static_cast<int32_t>(std::clamp(std::ceil(x), -limit, limit)); };
  size_t next = 0;
  int32_t earliest_end = INT32_MAX;
  bool drawn = false;
  for (int32_t row = edges.front().first_row; row <= last_row; ++row) {
    if (row > earliest_end) {
      std::erase_if(active, [row](const CROSSING& c) { return c.edge->last_row < row; });
      earliest_end = INT32_MAX;
      for (const CROSSING& c : active) earliest_end = std::min(earliest_end, c.edge->last_row);
    }
    // The edges kept from the last row keep their order but for a few swaps; the row's new edges
    // (a whole region's, on a row that meets many vertices) are sorted apart and merged in, so a row
    // costs its active edges and the sort of its new ones, never their insertion one by one.
    for (CROSSING& c : active) c.x = c.edge->x_at_first + (row - c.edge->first_row) * c.edge->dx_per_row;
    for (size_t k = 1; k < active.size(); ++k)
      for (size_t j = k; j > 0 && active[j].x < active[j - 1].x; --j) std::swap(active[j], active[j - 1]);
    const size_t kept = active.size();
    while (next < edges.size() && edges[next].first_row == row) {
      active.push_back({edges[next].x_at_first, &edges[next]});
      earliest_end = std::min(earliest_end, edges[next++].last_row);
    }
    if (active.empty()) {
      if (next == edges.size()) break;
      row = edges[next].first_row - 1;
      continue;
    }
    if (kept < active.size()) {
      const auto by_x = [](const CROSSING& a, const CROSSING& b) { return a.x < b.x; };
      std::sort(active.begin() + static_cast<std::ptrdiff_t>(kept), active.end(), by_x);
      std::inplace_merge(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(kept), active.end(), by_x);
    }
    // Even-odd: the pixels whose centres lie in [x_in, x_out).
    for (size_t k = 0; k + 1 < active.size(); k += 2) {
      const int32_t from = column(active[k].x), to = column(active[k + 1].x) - 1;
      if (from > to) continue;
      span_clipped(row, from, to);
      drawn = true;
    }
  }
  return drawn;
}

bool draw_polygon_group(const lPOLYGROUP& group, bool outlined) {
  const lPOLY* outer = group.polygons;
  if (!outer) return true;
  for (const lPOLY* p = outer; p; p = p->next) add_render_work(static_cast<uint64_t>(std::max(p->used, 0)));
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
  std::vector<std::vector<dPOINT>> rings{raster_ring(*outer)};
  for (const lPOLY* hole = outer->next; hole; hole = hole->next)
    if (!lPOLY::is_degenerate(hole) && world_box_meets_view(hole->box, 2)) rings.push_back(raster_ring(*hole));
  fill_raster_rings(rings);
  return true;
}
