#include "model/routing_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "geometry/arc.h"
#include "geometry/direct_offset.h"
#include "geometry/offset.h"
#include "geometry/poly_builder.h"
#include "model/custom_props.h"
#include "model/nc_tools.h"
#include "model/routing_path_walk.h"
#include "utility/le_codec.h"

namespace {
// Vertices of an open line closer than this are merged before it is offset.
constexpr int32_t OPEN_LINE_MERGE = 500;
constexpr int32_t OFFSET_CLEANUP_TOLERANCE = 200;
constexpr int32_t OPEN_OFFSET_TOLERANCE = 1000;
constexpr int32_t CHAIN_SMOOTHING = 50;

struct POLY_DELETER {
  void operator()(lPOLY* p) const { free_lpoly_chain(p); }
};
using OWNED_POLY = std::unique_ptr<lPOLY, POLY_DELETER>;

lSEG point_segment(const lPOINT& p) { return lSEG::line(p.x, p.y, p.x, p.y); }

// Half the tool, rounded toward zero, to the right of the line for right compensation.
int32_t compensation_distance(int32_t tool_size, int side) {
  const int32_t d = tool_size / 2;
  return side == COMPENSATION_RIGHT ? d : side == COMPENSATION_LEFT ? -d : 0;
}

lPOINT rounded(const dPOINT& p) { return {round_i32(p.x), round_i32(p.y)}; }

// The arc from start to end that is tangent to the outline at the touch point (start or end): its
// centre lies on the outline's normal there and on the chord's bisector. A straight segment when
// the two points and the normal leave no such circle.
lSEG tangent_lead(const lPOINT& from, const lPOINT& to, const lPOINT& touch, const dPOINT& normal) {
  const lPOINT& other = touch == to ? from : to;
  const double vx = double(touch.x) - other.x, vy = double(touch.y) - other.y;
  const double along_normal = normal.x * vx + normal.y * vy;
  if (std::fabs(along_normal) < 1e-9 || from == to) return lSEG::line(from.x, from.y, to.x, to.y);
  const double t = -(vx * vx + vy * vy) / (2 * along_normal);
  const dPOINT centre{touch.x + t * normal.x, touch.y + t * normal.y};
  const double cross = (from.x - centre.x) * (to.y - centre.y) - (from.y - centre.y) * (to.x - centre.x);
  lSEG arc;
  arc.fit_arc(centre.x, centre.y, from, to, cross > 0);
  if (arc.r == NO_POINT || arc.r <= 0) return lSEG::line(from.x, from.y, to.x, to.y);
  return arc;
}

lRECT segment_box(const lSEG& s) {
  lRECT box;
  if (!s.is_arc()) {
    box.set_normalized(lRECT::from_pair(s.pair()));
    return box;
  }
  lRECT relative;
  s.bounding_rect(relative);
  relative.translated(box, s.centre());
  return box;
}

double fmod_positive(double a, double b) { return b > 0 ? std::fmod(std::fabs(a), b) : 0; }

bool same_within(double a, double b) { return std::fabs(a - b) <= 0.001; }

void put_segment(uint8_t* p, const lSEG& s) {
  const int32_t words[7] = {s.x1, s.y1, s.x2, s.y2, s.cx, s.cy, s.r};
  for (int k = 0; k < 7; ++k) le::put_u32(p + 4 * k, static_cast<uint32_t>(words[k]));
  le::put_u32(p + 28, s.quadrants);
  le::put_u32(p + 32, s.flags);
}

lSEG get_segment(const uint8_t* p) {
  lSEG s;
  s.x1 = le::get_i32(p);
  s.y1 = le::get_i32(p + 4);
  s.x2 = le::get_i32(p + 8);
  s.y2 = le::get_i32(p + 12);
  s.cx = le::get_i32(p + 16);
  s.cy = le::get_i32(p + 20);
  s.r = le::get_i32(p + 24);
  s.quadrants = static_cast<uint8_t>(le::get_u32(p + 28));
  s.flags = le::get_u32(p + 32) & (SEG_ARC | SEG_CCW | SEG_NORMALIZED);
  return s;
}

}  // namespace

POINT_PAIR travel_ends(const lSEG& s) {
  if (!s.is_arc()) return s.pair();
  lSEG t = s;
  t.denormalize();
  return {t.x1 + t.cx, t.y1 + t.cy, t.x2 + t.cx, t.y2 + t.cy};
}

pkPOLY_D::pkPOLY_D(lPOLY* centre_line, uint32_t tool_number, uint32_t extra_word, uint8_t path_flags)
    : line(centre_line), tool(tool_number), extra(extra_word), flags(path_flags) {
  reset_lead();
}

pkPOLY_D::pkPOLY_D(const pkPOLY_D& o)
    : EL_REC{},
      line(copy_poly_chain(o.line)),
      cached_outline(copy_poly_chain(o.cached_outline)),
      net(o.net),
      props(copy_property_list(o.props)),
      tool(o.tool),
      extra(o.extra),
      flags(o.flags),
      lead(o.lead),
      lead_in(o.lead_in),
      lead_out(o.lead_out),
      entry(o.entry) {}

pkPOLY_D& pkPOLY_D::operator=(const pkPOLY_D& o) {
  if (this == &o) return *this;
  pkPOLY_D copy(o);
  std::swap(line, copy.line);
  std::swap(cached_outline, copy.cached_outline);
  std::swap(props, copy.props);
  net = o.net;
  tool = o.tool;
  extra = o.extra;
  flags = o.flags;
  lead = o.lead;
  lead_in = o.lead_in;
  lead_out = o.lead_out;
  entry = o.entry;
  return *this;
}

pkPOLY_D::~pkPOLY_D() {
  free_property_list(props);
  free_lpoly_chain(cached_outline);
  free_lpoly_chain(line);
}

int32_t pkPOLY_D::tool_size() const {
  return tool >= 1 && tool <= 255 ? static_cast<int32_t>(nc_tool_table.size[tool]) : 0;
}

int pkPOLY_D::compensation() const {
  if (!(flags & PATH_COMPENSATED)) return COMPENSATION_NONE;
  return (flags & PATH_COMPENSATE_RIGHT) ? COMPENSATION_RIGHT : COMPENSATION_LEFT;
}

const char* pkPOLY_D::compensation_name() const {
  static const char* const names[] = {"None", "Left", "Right"};
  return names[compensation()];
}

const char* pkPOLY_D::direction_text() const {
  if (!line || is_open()) return "Open";
  return line->get_orientation() == 1 ? "CW" : "CCW";
}

void pkPOLY_D::drop_outline() {
  free_lpoly_chain(cached_outline);
  cached_outline = nullptr;
}

const lPOLY* pkPOLY_D::outline() {
  if (cached_outline) return cached_outline;
  if (!line || !(flags & PATH_COMPENSATED)) return line;
  const int32_t d = compensation_distance(tool_size(), compensation());
  if (d == 0) return line;
  cached_outline = make_compensated_outline(*line, d, false);
  if (!cached_outline) {
    flags &= static_cast<uint8_t>(~PATH_COMPENSATED);
    return line;
  }
  return cached_outline;
}

lRECT pkPOLY_D::bbox() const { return poly_box(line); }

lRECT pkPOLY_D::bbox(bool with_tool) {
  lRECT box = poly_box(outline());
  if (has_lead()) {
    box.add_in_place(segment_box(lead_in));
    box.add_in_place(segment_box(lead_out));
  }
  if (with_tool && box.is_ordered()) box.inflate((tool_size() + 1) >> 1);
  return box;
}

bool pkPOLY_D::start_point(lPOINT& out) const { return poly_first_vertex(cached_outline ? cached_outline : line, out); }

double pkPOLY_D::length() {
  const lPOLY* o = outline();
  if (!o) return 0;
  const double perimeter = OUTLINE_WALK(*o).total;
  if (!has_lead()) return perimeter;
  return perimeter + lead_in.length() + lead_out.length() + fmod_positive(tool_size() * lead.overlap, perimeter);
}

void pkPOLY_D::translate(int32_t dx, int32_t dy) {
  translate_poly_chain(line, dx, dy);
  translate_poly_chain(cached_outline, dx, dy);
  const lPOINT d{dx, dy};
  // Arc records keep their ends relative to the centre: moving the centre moves the arc.
  for (lSEG* s : {&lead_in, &lead_out}) {
    if (s->is_arc()) {
      s->cx += dx;
      s->cy += dy;
    } else {
      s->translate(d);
    }
  }
  entry = entry + d;
}

bool pkPOLY_D::equals(const pkPOLY_D& o) const {
  if (tool != o.tool || flags != o.flags || lead.kind != o.lead.kind) return false;
  if (!same_within(lead.entry_position, o.lead.entry_position)) return false;
  if (lead.kind != LEAD_NONE && !(same_within(lead.overlap, o.lead.overlap) && same_within(lead.along, o.lead.along) &&
                                  same_within(lead.across, o.lead.across)))
    return false;
  return poly_chains_equal(line, o.line);
}

uint32_t pkPOLY_D::bytes() const {
  uint32_t n = PATH_REC_BYTES + (line ? poly_chain_bytes(line) - 44 : 0);
  if (cached_outline) n += poly_chain_bytes(cached_outline);
  return n;
}

void pkPOLY_D::for_lead_segments(void (*fn)(const lSEG&, void*), void* arg) const {
  if (!has_lead()) return;
  fn(lead_in, arg);
  fn(lead_out, arg);
}

bool pkPOLY_D::anchor_lead(const lPOINT& on_outline, const lPOINT& outer_end) {
  const lPOLY* o = outline();
  if (!o || is_open()) return false;
  const OUTLINE_WALK walk(*o);
  if (walk.empty()) return false;
  const double s =
      walk.snap_to_vertex(walk.position_of({double(on_outline.x), double(on_outline.y)}), LEAD_VERTEX_SNAP);
  dPOINT p, u;
  walk.point_at(s, p, u);
  const lPOINT at = rounded(p);
  const double dx = double(outer_end.x) - at.x, dy = double(outer_end.y) - at.y;
  lead.entry_position = s;
  lead.along = dx * u.x + dy * u.y;
  lead.across = -dx * u.y + dy * u.x;
  update_entry_point();
  return true;
}

void pkPOLY_D::update_entry_point() {
  const lPOLY* o = outline();
  if (!o || o->used <= 0) {
    lead_in = lead_out = point_segment(entry);
    return;
  }
  if (is_open()) {
    const lPOINT first = o->vertex_point(0);
    int32_t last_index = 0;
    for (int32_t k = 0, n = o->count - 1; k < n; ++k) last_index = o->next_index(last_index);
    lead_in = point_segment(first);
    lead_out = point_segment(o->vertex_point(last_index));
    entry = first;
    return;
  }
  const OUTLINE_WALK walk(*o);
  dPOINT p, u;
  const double entry_at = walk.snap_to_vertex(lead.entry_position, LEAD_VERTEX_SNAP);
  walk.point_at(entry_at, p, u);
  entry = rounded(p);
  if (lead.kind == LEAD_NONE) {
    lead_in = lead_out = point_segment(entry);
    return;
  }
  dPOINT q, v;
  walk.point_at(entry_at + fmod_positive(tool_size() * lead.overlap, walk.total), q, v);
  const lPOINT exit = rounded(q);
  const lPOINT outer_in =
      rounded({p.x + lead.along * u.x - lead.across * u.y, p.y + lead.along * u.y + lead.across * u.x});
  const lPOINT outer_out =
      rounded({q.x - lead.along * v.x - lead.across * v.y, q.y - lead.along * v.y + lead.across * v.x});
  if (lead.kind == LEAD_ARC) {
    lead_in = tangent_lead(outer_in, entry, entry, {-u.y, u.x});
    lead_out = tangent_lead(exit, outer_out, exit, {-v.y, v.x});
  } else {
    lead_in = lSEG::line(outer_in.x, outer_in.y, entry.x, entry.y);
    lead_out = lSEG::line(exit.x, exit.y, outer_out.x, outer_out.y);
  }
}

void pkPOLY_D::reset_lead() {
  lead = PATH_LEAD{};
  lead.kind = LEAD_STRAIGHT;
  update_entry_point();
}

bool pkPOLY_D::set_start_point(int32_t x, int32_t y) {
  const POINT_PAIR in = travel_ends(lead_in);
  if (in.x1 == x && in.y1 == y) return false;
  if (is_open()) {
    // An open path is cut from either end: the other end becomes the start.
    line->reverse();
    drop_outline();
    update_entry_point();
    return true;
  }
  const lPOLY* o = outline();
  if (!o) return false;
  const OUTLINE_WALK walk(*o);
  lead.entry_position = walk.snap_to_vertex(walk.position_of({double(x), double(y)}), LEAD_VERTEX_SNAP);
  update_entry_point();
  return true;
}

bool pkPOLY_D::set_compensation(int side) {
  if (side == compensation()) return false;
  flags &= static_cast<uint8_t>(~(PATH_COMPENSATED | PATH_COMPENSATE_RIGHT));
  if (side == COMPENSATION_LEFT) flags |= PATH_COMPENSATED;
  if (side == COMPENSATION_RIGHT) flags |= PATH_COMPENSATED | PATH_COMPENSATE_RIGHT;
  // The lead keeps its place along the outline and its offsets.
  drop_outline();
  update_entry_point();
  return true;
}

void pkPOLY_D::flip_side() {
  if (is_open()) line->reverse();
  flags ^= PATH_COMPENSATE_RIGHT;
  const POINT_PAIR in = travel_ends(lead_in);
  drop_outline();
  if (!anchor_lead(in.p2(), in.p1())) update_entry_point();
}

bool pkPOLY_D::set_orientation(bool clockwise) {
  if (!line || is_open() || line->get_orientation() == (clockwise ? 1 : 0)) return false;
  // The old exit becomes the new entry, so the cut keeps its overlap over the same stretch.
  const POINT_PAIR out = travel_ends(lead_out);
  lead.across = -lead.across;
  line->reverse();
  drop_outline();
  const lPOLY* o = outline();
  if (o) {
    const OUTLINE_WALK walk(*o);
    lead.entry_position = walk.position_of({double(out.x1), double(out.y1)});
  }
  update_entry_point();
  return true;
}

void pkPOLY_D::transform_lead(bool no_mirror) {
  if (!no_mirror) flags ^= PATH_COMPENSATE_RIGHT;
  const POINT_PAIR in = travel_ends(lead_in);
  lPOINT on = in.p2(), outer = in.p1();
  on.transform();
  outer.transform();
  drop_outline();
  if (!anchor_lead(on, outer)) update_entry_point();
}

void pkPOLY_D::transform(bool no_mirror) {
  drop_outline();
  if (line) {
    // An arc goes through the transform whole, not piece by piece: each piece would have its centre
    // found again on its own, and a piece whose centre moved off the axis point it ends at was split
    // again there into a sliver of a unit or two.
    if (!line->apply_transform_joined(no_mirror)) line->apply_transform(no_mirror);
    line->remove_redundant_vertices(0);
  }
  transform_lead(no_mirror);
}

void pkPOLY_D::flatten_arcs(int32_t tolerance) {
  drop_outline();
  const POINT_PAIR in = travel_ends(lead_in);
  if (line && (line->flags & POLY_HAS_ARCS)) {
    // The largest radius needs the finest step to keep every chord within the tolerance.
    int32_t largest = 0;
    for (int32_t i = 0; i < line->used; i = line->next_index(i)) {
      if (line->is_arc_entry(i)) largest = std::max(largest, line->points[i + 3]);
      if (line->next_index(i) == 0) break;
    }
    CHORD_SETTINGS chords;
    chords.mode = 1;
    const double t = std::clamp(double(std::max(tolerance, 1)) / std::max(largest, 1), 0.0, 1.0);
    chords.step_degrees = std::max(2 * std::acos(1 - t) * 180 / M_PI, 0.1);
    line->flatten_arcs(chords);
    line->remove_redundant_vertices(0);
  }
  if (!anchor_lead(in.p2(), in.p1())) update_entry_point();
}

void pkPOLY_D::mirror_in_place() {
  const POINT_PAIR in = travel_ends(lead_in);
  if (line) line->apply_transform(false);
  if (cached_outline) cached_outline->apply_transform(false);
  flags ^= PATH_COMPENSATE_RIGHT;
  lPOINT on = in.p2(), outer = in.p1();
  on.transform();
  outer.transform();
  if (!anchor_lead(on, outer)) update_entry_point();
}

bool pkPOLY_D::set_lead(int32_t kind, double overlap, const lPOINT& on_outline, const lPOINT& outer_end) {
  const PATH_LEAD before = lead;
  lead.kind = kind;
  lead.overlap = overlap;
  if (!anchor_lead(on_outline, outer_end)) {
    lead = before;
    return false;
  }
  // A lead-in that comes from ahead of the entry runs against the cut: cut on the other side.
  if (lead.along > 0) {
    flip_side();
    anchor_lead(on_outline, outer_end);
  }
  if (flags & PATH_COMPENSATED) {
    const bool wants_left = !(flags & PATH_COMPENSATE_RIGHT);
    if ((lead.across < 0) == wants_left && lead.across != 0) {
      const POINT_PAIR in = travel_ends(lead_in);
      set_start_point(in.x1, in.y1);
    }
  }
  return true;
}

void pkPOLY_D::set_leads_from_segments(const lSEG& in, const lSEG& out) {
  const POINT_PAIR a = travel_ends(in), b = travel_ends(out);
  if (a == POINT_PAIR{} && b == POINT_PAIR{}) {
    reset_lead();
    return;
  }
  const lPOLY* o = outline();
  if (!o || is_open()) {
    update_entry_point();
    return;
  }
  const OUTLINE_WALK walk(*o);
  // Collapsed segments are a plain lead: kind 0 and a straight lead without offsets cut the same.
  lead.kind = in.is_arc() ? LEAD_ARC : LEAD_STRAIGHT;
  lead.overlap = 0;
  anchor_lead(a.p2(), a.p1());
  if (tool_size() > 0 && walk.total > 0) {
    const double exit_at = walk.position_of({double(b.x1), double(b.y1)});
    double run = exit_at - lead.entry_position;
    if (run < 0) run += walk.total;
    lead.overlap = run / tool_size();
  }
  update_entry_point();
}

namespace {

lPOLY* compensated_closed_outline(const lPOLY& centre_line, int32_t d, std::string* why) {
  const int32_t width = 2 * std::abs(d);
  OWNED_POLY direct(new lPOLY(centre_line));
  offset_by_edges(*direct, d, true, OFFSET_CLEANUP_TOLERANCE);
  // The clean-up's answer says whether it changed anything, not whether the outline is sound.
  if (direct->used > 0) direct->clean(0);
  if (direct->used > 0 && !direct->is_degenerate()) {
    direct->get_orientation();
    return direct.release();
  }
  // The edge offset folded over itself: grow or shrink the area instead and orient it as the line.
  lPOLY copy(centre_line);
  const bool clockwise = copy.get_orientation() == 1;
  const bool grows = (d > 0) != clockwise;
  lPOLYGROUP group(centre_line);
  // The offset may come back in several parts: the list owns them all, the first is the outline.
  POLYGROUP_LIST grown;
  grown.first = offset_polygroup(grows ? width : -width, group, false, nullptr, false);
  const lPOLY* result = grown.first ? grown.first->polygons : nullptr;
  // An inward offset leaves a real outline down to any size (a 4 mm circle cut inside with a 2 mm
  // tool leaves a 2 mm circle); only a collapsed sliver is none.
  const bool none = !result || result->is_degenerate() ||
                    int64_t(result->box.xmax) - result->box.xmin <= OFFSET_CLEANUP_TOLERANCE ||
                    int64_t(result->box.ymax) - result->box.ymin <= OFFSET_CLEANUP_TOLERANCE;
  if (none) {
    if (why) *why = grows ? "nothing remains of its offset" : "it is too narrow for the tool";
    return nullptr;
  }
  OWNED_POLY out(new lPOLY(*result));
  out->set_orientation(clockwise);
  return out.release();
}

}  // namespace

lPOLY* make_compensated_outline(const lPOLY& centre_line, int32_t d, bool keep_corners, std::string* why) {
  try {
    if (!(centre_line.flags & POLY_OPEN)) return compensated_closed_outline(centre_line, d, why);
    OWNED_POLY open(new lPOLY(centre_line));
    open->remove_redundant_vertices(OPEN_LINE_MERGE);
    if (open->count >= 2) offset_by_edges(*open, d, !keep_corners, OPEN_OFFSET_TOLERANCE);
    if (open->used <= 0 || open->count < 2) {
      if (why) *why = "nothing remains of its offset";
      return nullptr;
    }
    return open.release();
  } catch (const OFFSET_FAILURE& e) {
    if (why) *why = e.reason;
    return nullptr;
  }
}

std::string compensation_refusal(const pkPOLY_D& path, int side) {
  if (!path.line || side == COMPENSATION_NONE) return {};
  const int32_t d = compensation_distance(path.tool_size(), side);
  if (d == 0) return {};
  std::string why;
  OWNED_POLY made(make_compensated_outline(*path.line, d, false, &why));
  return made ? std::string() : why;
}

pkPOLY_D* path_from_polygon(const lPOLY& polygon, uint32_t tool, int compensation) {
  if (polygon.count < 2) return nullptr;
  OWNED_POLY line(new lPOLY(polygon));
  line->next = nullptr;
  line->clean(0);
  if (line->count < 2) return nullptr;
  auto* path = new pkPOLY_D(line.release(), tool);
  path->set_compensation(compensation);
  return path;
}

pkPOLY_D* path_from_chain(const std::vector<lSEG>& chain, uint32_t tool, int compensation, bool closed) {
  if (chain.empty()) return nullptr;
  POLY_BUILDER builder;
  for (const lSEG& s : chain) builder.add_segment(s);
  OWNED_POLY line(new lPOLY());
  if (!builder.move_into(*line)) return nullptr;
  if (closed) {
    line->drop_closing_duplicates();
  } else {
    line->flags |= POLY_OPEN;
  }
  line->remove_redundant_vertices(CHAIN_SMOOTHING);
  // No spike clean-up: a cusp where the cut turns back on itself (an arc ending tangent to a line
  // that reverses) is where the tool goes, and cleaning blunted it, further at every round trip.
  // A closed chain of two straight edges (out and back) or within a few units encloses nothing.
  if (line->count < 2) return nullptr;
  if (closed && (line->count == 2 ? !(line->flags & POLY_HAS_ARCS)
                                  : std::max(int64_t{line->box.xmax} - line->box.xmin,
                                             int64_t{line->box.ymax} - line->box.ymin) <= 12))
    return nullptr;
  auto* path = new pkPOLY_D(line.release(), tool);
  path->set_compensation(compensation);
  return path;
}

std::vector<lSEG> path_segments(pkPOLY_D& path, bool use_outline) {
  std::vector<lSEG> out;
  const lPOLY* o = use_outline ? path.outline() : path.line;
  if (!o || o->used <= 0) return out;
  int32_t i = 0;
  for (int32_t k = 0, n = o->edge_count(); k < n; ++k) {
    lSEG s;
    o->next_segment(s, i);
    out.push_back(s);
  }
  return out;
}

namespace {

// The segment with its points mapped. Arc records keep their ends relative to the centre: those are
// mapped as absolute points and made relative to the mapped centre again, and the radius follows.
lSEG placed_segment(lSEG s, const LEAD_POINT_MAP& place) {
  if (!place) return s;
  if (!s.is_arc()) {
    const lPOINT a = place({s.x1, s.y1}), b = place({s.x2, s.y2});
    s.x1 = a.x, s.y1 = a.y, s.x2 = b.x, s.y2 = b.y;
    return s;
  }
  // A lead read from a file may hold any words: the sums wrap as 32-bit words do instead of
  // overflowing, and a nonsense lead stays nonsense without undefined behaviour.
  const auto plus = [](int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
  };
  const auto minus = [](int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
  };
  const lPOINT c = place({s.cx, s.cy});
  const lPOINT a = place({plus(s.x1, s.cx), plus(s.y1, s.cy)}), b = place({plus(s.x2, s.cx), plus(s.y2, s.cy)});
  s.x1 = minus(a.x, c.x), s.y1 = minus(a.y, c.y), s.x2 = minus(b.x, c.x), s.y2 = minus(b.y, c.y);
  s.cx = c.x, s.cy = c.y;
  s.r = static_cast<int32_t>(std::llround(std::hypot(double(s.x1), double(s.y1))));
  return s;
}

bool arc_ends_in_range(const lSEG& s) {
  if (!s.is_arc()) return true;
  for (const int64_t v : {int64_t{s.x1} + s.cx, int64_t{s.y1} + s.cy, int64_t{s.x2} + s.cx, int64_t{s.y2} + s.cy})
    if (v < INT32_MIN || v > INT32_MAX) return false;
  return true;
}

}  // namespace

void write_path_leads(const pkPOLY_D& path, uint8_t out[PATH_LEAD_RECORD_BYTES], const LEAD_POINT_MAP& place) {
  std::memset(out, 0, PATH_LEAD_RECORD_BYTES);
  if (!path.has_lead()) return;
  put_segment(out, placed_segment(path.lead_in, place));
  put_segment(out + SEGMENT_RECORD_BYTES, placed_segment(path.lead_out, place));
}

void read_path_leads(pkPOLY_D& path, const uint8_t in[PATH_LEAD_RECORD_BYTES], const LEAD_POINT_MAP& place) {
  const lSEG a = get_segment(in), b = get_segment(in + SEGMENT_RECORD_BYTES);
  const bool empty =
      a.x1 == 0 && a.y1 == 0 && a.x2 == 0 && a.y2 == 0 && b.x1 == 0 && b.y1 == 0 && b.x2 == 0 && b.y2 == 0;
  // An arc whose ends, taken from its centre, leave the coordinate range is no lead a writer made:
  // the path keeps no lead rather than one whose points cannot be computed.
  if (empty || !arc_ends_in_range(a) || !arc_ends_in_range(b)) {
    path.set_leads_from_segments(empty ? a : lSEG{}, empty ? b : lSEG{});
    return;
  }
  path.set_leads_from_segments(placed_segment(a, place), placed_segment(b, place));
}

lPOINT path_cut_start(const pkPOLY_D& path) { return travel_ends(path.lead_in).p1(); }

lPOINT path_cut_end(const pkPOLY_D& path) { return travel_ends(path.lead_out).p2(); }
