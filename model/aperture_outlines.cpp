#include "model/aperture_outlines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "geometry/boolean_engine.h"
#include "geometry/poly_builder.h"
#include "model/el_handle.h"
#include "model/layer_outlines.h"
#include "model/units.h"

POLYGROUP_LIST flash_outline_result;
lPOINT flash_inner_point{0, 0};

namespace {

constexpr double HALF_PI = M_PI / 2;

using POLY_PTR = std::unique_ptr<lPOLY>;
using GROUP_PTR = std::unique_ptr<lPOLYGROUP>;

lPOINT point_on_circle(const lPOINT& c, int32_t r, double angle) {
  return {round_i32(c.x + r * std::cos(angle)), round_i32(c.y + r * std::sin(angle))};
}

// Arc entries about c from the angle through the signed sweep (counter-clockwise positive), split
// where the arc crosses an axis through c, and the end as a plain vertex (the edge after it is
// straight; a next arc starting there makes it a repeated point the builder drops).
void add_arc_entries(POLY_BUILDER& b, const lPOINT& c, int32_t r, double from, double sweep) {
  const int32_t head[ARC_HEAD_WORDS] = {NO_POINT, c.x, c.y, r, sweep > 0 ? 3 : 1};
  const lPOINT start = point_on_circle(c, r, from);
  b.add_arc_entry(head, start.x, start.y);
  const double to = from + sweep;
  const double quarters_from = from / HALF_PI;
  // The axis angles strictly inside the sweep, in travel order.
  if (sweep > 0) {
    for (double k = std::floor(quarters_from) + 1; k * HALF_PI < to - 1e-12; ++k) {
      const lPOINT p = point_on_circle(c, r, k * HALF_PI);
      if (k * HALF_PI > from + 1e-12 && p != start) b.add_arc_entry(head, p.x, p.y);
    }
  } else {
    for (double k = std::ceil(quarters_from) - 1; k * HALF_PI > to + 1e-12; --k) {
      const lPOINT p = point_on_circle(c, r, k * HALF_PI);
      if (k * HALF_PI < from - 1e-12 && p != start) b.add_arc_entry(head, p.x, p.y);
    }
  }
  const lPOINT end = point_on_circle(c, r, to);
  b.add_point(end.x, end.y);
}

lPOLY* full_circle(int32_t x, int32_t y, int32_t radius) {
  if (radius <= 0) return nullptr;
  POLY_BUILDER b;
  b.add_circle(x, y, radius, -1, false);
  return b.make_polygon(0, 0);
}

lPOLY* closed_points(const std::vector<lPOINT>& points, const lPOINT& at) {
  std::vector<lPOINT> moved(points);
  for (lPOINT& p : moved) p = p + at;
  return lPOLY::from_points(moved.data(), static_cast<int>(moved.size()));
}

// Two half circles of diameter d joined by straight sides of length l about at, along x or y.
lPOLY* stadium(const lPOINT& at, int32_t l, int32_t d, bool along_x) {
  const int32_t a = l - l / 2, b = l / 2;
  const lPOINT p1 = along_x ? lPOINT{at.x - b, at.y} : lPOINT{at.x, at.y - b};
  const lPOINT p2 = along_x ? lPOINT{at.x + a, at.y} : lPOINT{at.x, at.y + a};
  return stroke_segment_outline(p1.x, p1.y, p2.x, p2.y, d, true);
}

// The outer outline of the shapes the builder draws itself; null for the shapes drawn through their
// primitive list.
lPOLY* builder_outline(const APERTURE_SHAPE& shape, const EXTENT& e, bool& drawn_here) {
  const lPOINT at = current_flash_position;
  drawn_here = true;
  switch (shape.real_type()) {
    case SHAPE_ROUND:
      if (has_hole(shape) && shape.second_size >= e.w) return nullptr;
      return full_circle(at.x, at.y, e.w / 2);
    case SHAPE_SQUARE:
    case SHAPE_RECT: {
      const int32_t hx = (e.w + 1) >> 1, hy = (e.h + 1) >> 1;
      return closed_points({{hx - e.w, hy - e.h}, {hx, hy - e.h}, {hx, hy}, {hx - e.w, hy}}, {0, 0});
    }
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2:
      if (e.w == e.h) return full_circle(at.x, at.y, e.w / 2);
      return e.w > e.h ? stadium(at, e.w - e.h, e.h, true) : stadium(at, e.h - e.w, e.w, false);
    case SHAPE_DIAMOND: return closed_points(diamond_points(e.w), at);
    case SHAPE_OCTAGON: return closed_points(octagon_points(e.w), at);
    case SHAPE_UNDEFINED:
    case SHAPE_NC_TOOL: return full_circle(at.x, at.y, e.w / 2);
    default: drawn_here = false; return nullptr;
  }
}

void set_inner_point(const APERTURE_SHAPE& shape) {
  const uint8_t type = shape.real_type();
  const bool ring_type = type == SHAPE_ROUND || type == SHAPE_SQUARE || type == SHAPE_DIAMOND || type == SHAPE_OCTAGON;
  if ((shape.flags() & SF_SOLID_CENTRE) && !has_hole(shape)) flash_inner_point = {0, 0};
  else if (ring_type && has_hole(shape))
    flash_inner_point = {static_cast<int32_t>((static_cast<int64_t>(shape.first_size) + shape.second_size) >> 2), 0};
  else flash_outline_result.inner_point(flash_inner_point);
}

// The outline made well formed with outer outlines counter-clockwise and holes clockwise.
void make_well_formed_list(POLYGROUP_LIST& list) {
  if (list.first) list.make_well_formed(true, false, false);
}

// The list's groups united into one list.
void unite(POLYGROUP_LIST& list) {
  if (list.first && list.first->next) list.merge_in_session();
}

}  // namespace

std::vector<lPOINT> diamond_points(int32_t size) {
  const int32_t h2 = size >> 1, h1 = size - h2;
  return {{h1, 0}, {0, -h2}, {-h2, 0}, {0, h1}};
}

std::vector<lPOINT> octagon_points(int32_t size) {
  const int32_t e = round_i32(std::rint(size / 2.414213562373095));
  const int32_t hs = (e + 1) >> 1, hd = (size + 1) >> 1;
  return {{hd, -hs}, {hs, -hd}, {-hs, -hd}, {-hd, -hs}, {-hd, hs}, {-hs, hd}, {hs, hd}, {hd, hs}};
}

// ---- Flash outlines ---------------------------------------------------------------------------

int32_t flash_width(const APERTURE_SHAPE& shape) { return shape.extent(true).w; }

bool has_hole(const APERTURE_SHAPE& shape) { return (shape.flags() & SF_HOLE) && shape.second_size != 0; }

bool flash_outline_into(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape) {
  free_polygroup_list(out.first);
  out.first = nullptr;
  const EXTENT e = shape.extent(true);
  if (std::min(e.w, e.h) <= 0) return false;
  bool drawn_here = false;
  lPOLY* outer = builder_outline(shape, e, drawn_here);
  if (drawn_here) {
    if (outer) {
      lPOLYGROUP* g = new_polygroup(outer, NO_NET);
      out.first = g;
      if (has_hole(shape)) circle_outline(shape.second_size, *g, current_flash_position.x, current_flash_position.y);
    }
  } else {
    custom_aperture_outline(out, shape);
  }
  if (!out.first || out.all_degenerate()) {
    free_polygroup_list(out.first);
    out.first = nullptr;
    return false;
  }
  out.set_orientation(true);
  return true;
}

bool flash_outline(const APERTURE_SHAPE& shape) {
  if (!flash_outline_into(flash_outline_result, shape)) return false;
  set_inner_point(shape);
  return true;
}

bool flash_outline_repaired(const APERTURE_SHAPE& shape) {
  if (!flash_outline(shape)) return false;
  flash_outline_result.clean();
  make_well_formed_list(flash_outline_result);
  return flash_outline_result.first != nullptr;
}

lPOLYGROUP* flash_outline_moved(const lPOINT& offset) {
  if (!flash_outline_result.first) return nullptr;
  POLYGROUP_LIST copy(flash_outline_result);
  copy.translate(offset);
  lPOLYGROUP* out = copy.first;
  copy.first = nullptr;
  return out;
}

ARC_WORDS outline_arc_words(const lSEG& arc) {
  lSEG s = arc;
  if (s.is_ccw()) s.swap_ends();
  s.compute_quadrant_mask();
  ARC_WORDS words;
  set_arc_words(words, s);
  return words;
}

// ---- Strokes ----------------------------------------------------------------------------------

lPOLY* stroke_segment_outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, bool round) {
  if (width < 2) return nullptr;
  const int32_t half = width / 2;
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const lPOINT p1{x1, y1}, p2{x2, y2};
  if (dx == 0 && dy == 0) return round ? full_circle(x1, y1, half) : nullptr;
  const double angle = std::atan2(dy, dx);
  if (!round) {
    const double hw = width / 2.0, nx = -std::sin(angle) * hw, ny = std::cos(angle) * hw;
    const std::vector<lPOINT> corners = {{round_i32(x1 - nx), round_i32(y1 - ny)},
                                         {round_i32(x2 - nx), round_i32(y2 - ny)},
                                         {round_i32(x2 + nx), round_i32(y2 + ny)},
                                         {round_i32(x1 + nx), round_i32(y1 + ny)}};
    return lPOLY::from_points(corners.data(), 4);
  }
  // Right side forwards, the end cap, left side back, the start cap; counter-clockwise.
  POLY_BUILDER b;
  const lPOINT right_start = point_on_circle(p1, half, angle - HALF_PI);
  b.add_point(right_start.x, right_start.y);
  add_arc_entries(b, p2, half, angle - HALF_PI, M_PI);
  add_arc_entries(b, p1, half, angle + HALF_PI, M_PI);
  lPOLY* out = b.make_polygon(0, 0);
  return out;
}

lPOLYGROUP* stroke_segment_group(const lSEG& segment, int32_t width) {
  lPOLY* p = stroke_segment_outline(segment.x1, segment.y1, segment.x2, segment.y2, width, true);
  return p ? new_polygroup(p, NO_NET) : nullptr;
}

void add_segment_stroke(const lSEG& segment, POLYGROUP_LIST& list, int32_t width) {
  if (lPOLYGROUP* g = stroke_segment_group(segment, width)) list.push_front(g);
}

lPOLYGROUP* trace_outline(const lSEG& segment, const APERTURE_SHAPE& shape) {
  const uint8_t type = shape.real_type();
  const EXTENT e = shape.extent(true);
  if (type == SHAPE_SQUARE || type == SHAPE_RECT) {
    if (std::min(e.w, e.h) <= 0) return nullptr;
    SWEEP_INPUT in{{segment.x1, segment.y1, segment.x2, segment.y2}, (e.w + 1) >> 1, (e.h + 1) >> 1};
    lPOINT six[6];
    sweep_rect_outline(six, in);
    lPOLY* p = lPOLY::from_points(six, 6);
    if (p && p->is_degenerate()) {
      delete p;
      p = nullptr;
    }
    return p ? new_polygroup(p, NO_NET) : nullptr;
  }
  return stroke_segment_group(segment, e.w);
}

void circle_outline(int32_t diameter, lPOLYGROUP& group, int32_t x, int32_t y) {
  if (lPOLY* c = full_circle(x, y, diameter / 2)) group.add_hole(c);
}

namespace {

// The sweep swept by the circle as the union of the pie of radius r + half about the centre and the
// two end disks: with a radius not above half the width no inner arc is left.
lPOLYGROUP* small_radius_arc_outline(const lPOINT& c, int32_t outer, double start, double sweep, const lPOINT& p1,
                                     const lPOINT& p2, int32_t half) {
  POLYGROUP_LIST pieces;
  POLY_BUILDER b;
  b.add_point(c.x, c.y);
  add_arc_entries(b, c, outer, start, sweep);
  if (lPOLY* pie = b.make_polygon(0, 0)) pieces.push_front(new_polygroup(pie, NO_NET));
  if (lPOLY* d1 = full_circle(p1.x, p1.y, half)) pieces.push_front(new_polygroup(d1, NO_NET));
  if (lPOLY* d2 = full_circle(p2.x, p2.y, half)) pieces.push_front(new_polygroup(d2, NO_NET));
  pieces.make_well_formed(true, false, false);
  unite(pieces);
  lPOLYGROUP* out = pieces.first;
  pieces.first = nullptr;
  return out;
}

}  // namespace

lPOLYGROUP* stroke_arc_outline(const ARC_WORDS& arc, int32_t width) {
  if (width <= 0) return nullptr;
  const lPOINT c{arc.cx, arc.cy};
  const lPOINT p1{arc.cx + arc.x1, arc.cy + arc.y1}, p2{arc.cx + arc.x2, arc.cy + arc.y2};
  const bool full = (arc.quadrants & 31) == 31;
  const int32_t r = arc.radius, half = width / 2;
  // The stored ends run clockwise from the first to the second.
  const double a1 = std::atan2(arc.y1, arc.x1), a2 = std::atan2(arc.y2, arc.x2);
  double sweep = a1 - a2;
  while (sweep < 0) sweep += 2 * M_PI;
  if (full || (sweep == 0 && (arc.quadrants & 15) == 15)) sweep = 2 * M_PI;
  const bool one_quadrant = !full && (arc.quadrants & 31) == 0;
  const double sagitta = std::rint(r * (1 - std::cos(sweep / 2)));
  if (one_quadrant && sagitta < 51 && sagitta * 100 < half) {
    lSEG chord = lSEG::line(p1.x, p1.y, p2.x, p2.y);
    return stroke_segment_group(chord, width);
  }
  if (full) {
    lPOLYGROUP* g = nullptr;
    if (lPOLY* outer = full_circle(c.x, c.y, r + half)) {
      g = new_polygroup(outer, NO_NET);
      if (r > half)
        if (lPOLY* inner = full_circle(c.x, c.y, r - half)) g->add_hole(inner);
      g->set_orientation(true);
    }
    return g;
  }
  if (r <= half) {
    if (r < units_per_mil / 10) return stroke_segment_group(lSEG::line(p1.x, p1.y, p2.x, p2.y), width);
    return small_radius_arc_outline(c, r + half, a2, sweep, p1, p2, half);
  }
  // Counter-clockwise: the outer arc from the second end to the first, the cap at the first end,
  // the inner arc back, the cap at the second end.
  POLY_BUILDER b;
  add_arc_entries(b, c, r + half, a2, sweep);
  add_arc_entries(b, p1, half, a1, M_PI);
  add_arc_entries(b, c, r - half, a1, -sweep);
  add_arc_entries(b, p2, half, a2 + M_PI, M_PI);
  lPOLY* p = b.make_polygon(0, 0);
  return p ? new_polygroup(p, NO_NET) : nullptr;
}

// ---- Custom apertures and paths ---------------------------------------------------------------

lPOLYGROUP* primitive_outline(const PRIMITIVE& p) {
  POLYGROUP_LIST out;
  switch (p.type) {
    case PRIM_CIRCLE:
      if (lPOLY* c = full_circle(p.x1, p.y1, p.width / 2)) out.push_front(new_polygroup(c, NO_NET));
      break;
    case PRIM_RECT: {
      const int32_t hx = (p.width + 1) >> 1, hy = (p.height + 1) >> 1;
      if (p.width > 0 && p.height > 0)
        if (lPOLY* r = closed_points({{hx - p.width, hy - p.height}, {hx, hy - p.height}, {hx, hy}, {hx - p.width, hy}},
                                     {p.x1, p.y1}))
          out.push_front(new_polygroup(r, NO_NET));
      break;
    }
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      if (lPOLY* s = stroke_segment_outline(p.x1, p.y1, p.x2, p.y2, p.width, p.type == PRIM_LINE_ROUND))
        out.push_front(new_polygroup(s, NO_NET));
      break;
    case PRIM_RING:
      if (lPOLY* outer = full_circle(p.x1, p.y1, p.width / 2)) {
        lPOLYGROUP* g = new_polygroup(outer, NO_NET);
        if (p.height > 0 && p.height < p.width) circle_outline(p.height, *g, p.x1, p.y1);
        out.push_front(g);
      }
      break;
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: out.first = stroke_arc_outline(p.arc, p.width); break;
    default: out.first = polygon_group_of_primitive(p); break;
  }
  if (!out.first) return nullptr;
  out.set_orientation(true);
  make_well_formed_list(out);
  lPOLYGROUP* result = out.first;
  out.first = nullptr;
  return result;
}

namespace {

// The records of a block in order with their polarity; false for no list.
bool primitive_records(const APERTURE_SHAPE& shape, std::vector<PRIMITIVE>& out) {
  const std::vector<uint8_t> block = shape.real_type() == SHAPE_CUSTOM ? shape.data : aperture_primitive_list(shape);
  if (block.size() < CUSTOM_HEADER_BYTES || !custom_block_valid(block)) return false;
  out = primitives_of(block);
  return !out.empty();
}

}  // namespace

namespace {

using BOX = boost::geometry::model::box<boost::geometry::model::point<int32_t, 2, boost::geometry::cs::cartesian>>;
using RUN_TREE = boost::geometry::index::rtree<std::pair<BOX, size_t>, boost::geometry::index::quadratic<16>>;

// The primitives' outlines as runs of one polarity, paint first (a leading scratch run covers
// nothing) and alternating. Each outline joins the earliest run of its polarity after the last run
// of the other polarity that its box meets, which leaves the ordered combination as it was: else
// a macro of alternating polarity makes a run per primitive, each combined with all before it.
std::vector<std::vector<GROUP_PTR>> primitive_runs(const std::vector<PRIMITIVE>& records) {
  std::vector<std::vector<GROUP_PTR>> runs;
  RUN_TREE placed[2];  // boxes of the outlines placed so far, by polarity (0 scratch, 1 paint)
  for (const PRIMITIVE& p : records) {
    const bool paint = p.polarity != 0;
    if (runs.empty() && !paint) continue;
    if (runs.empty() || (runs.size() % 2 == 1) != paint) runs.emplace_back();
    GROUP_PTR g(primitive_outline(p));
    if (!g || !g->polygons) continue;
    const lRECT& b = g->polygons->box;
    const BOX box({b.xmin, b.ymin}, {b.xmax, b.ymax});
    size_t home = paint ? 0 : 1;
    const RUN_TREE& other = placed[paint ? 0 : 1];
    for (auto it = other.qbegin(boost::geometry::index::intersects(box)); it != other.qend(); ++it)
      home = std::max(home, it->second + 1);
    placed[paint ? 1 : 0].insert({box, home});
    runs[home].push_back(std::move(g));
  }
  return runs;
}

}  // namespace

void custom_aperture_outline(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape) {
  free_polygroup_list(out.first);
  out.first = nullptr;
  std::vector<PRIMITIVE> records;
  if (!primitive_records(shape, records)) return;
  BOOLEAN_ENGINE_GUARD guard(0);
  OUTLINE_BUILDER builder;
  std::vector<std::vector<GROUP_PTR>> runs = primitive_runs(records);
  for (size_t i = 0; i < runs.size(); ++i) {
    POLYGROUP_LIST run;
    LIST_TAIL<lPOLYGROUP> tail(run.first);
    for (GROUP_PTR& g : runs[i]) tail.append(g.release());
    add_run(builder, run, i % 2 == 0);
  }
  finish_sets(builder);
  LAYER_POLY_SET result(0, true);
  combine_runs(builder, result);
  result.tree_to_list();
  out.take(result.groups);
  result.count = 0;
}

bool leading_scratch_outline(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape) {
  free_polygroup_list(out.first);
  out.first = nullptr;
  std::vector<PRIMITIVE> records;
  if (!primitive_records(shape, records)) return false;
  LIST_TAIL<lPOLYGROUP> tail(out.first);
  for (const PRIMITIVE& p : records) {
    if (p.polarity) break;
    if (lPOLYGROUP* g = primitive_outline(p)) tail.append(g);
  }
  unite(out);
  return out.first != nullptr;
}

lPOLYGROUP* stroked_path_outline(pkPOLY_D& path) {
  const int32_t tool = path.tool_size();
  if (tool <= 0) return nullptr;
  POLYGROUP_LIST strokes;
  // Straight strokes go in front, arcs at the end (which pushing in front leaves where it was).
  LIST_TAIL<lPOLYGROUP> arcs(strokes.first);
  auto stroke = [&](const lSEG& s) {
    if (s.is_arc()) {
      if (lPOLYGROUP* g = stroke_arc_outline(outline_arc_words(s), tool)) arcs.append(g);
    } else {
      add_segment_stroke(s, strokes, tool);
    }
  };
  for (const lSEG& s : path_segments(path, path.compensation() != COMPENSATION_NONE)) stroke(s);
  if (path.has_lead())
    path.for_lead_segments([](const lSEG& s, void* arg) { (*static_cast<decltype(stroke)*>(arg))(s); }, &stroke);
  make_well_formed_list(strokes);
  unite(strokes);
  lPOLYGROUP* out = strokes.first;
  strokes.first = nullptr;
  return out;
}
