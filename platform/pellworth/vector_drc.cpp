#include "platform/pellworth/vector_drc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "analysis/analysis_support.h"
#include "analysis/drill_analyses.h"
#include "analysis/edge_analyses.h"
#include "analysis/spacing_analyses.h"
#include "geometry/box_index.h"
#include "geometry/containment.h"
#include "geometry/distance.h"
#include "geometry/outline_distance.h"
#include "geometry/predicates.h"
#include "geometry/seg_intersect.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/job_file.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/replace_file.h"
#include "utility/text_units.h"

namespace {

constexpr uint8_t TYPE_DRI = 2;
// A gap's end point lies on a pad when a flash outline comes this close (the outlines are chords).
constexpr int32_t PAD_TOUCH_TOLERANCE = 2;
// A meeting with an arc is a computed, rounded point: this close to an end it is the joint there.
constexpr int32_t ARC_END_TOLERANCE = 2;
constexpr int HISTOGRAM_BINS = 10;
constexpr size_t MESSAGE_MAX = 80;

// A trace end joins another trace's centre line this close: an end on a slanted line can only lie
// on the grid point nearest to it.
constexpr int32_t CENTRE_LINE_TOLERANCE = 2;

int32_t to_library(int64_t v) { return round_to_int(double(v) * DRC_EXPORT_SCALE); }

struct DRC_CHECK {
  const DRC_RULES& rules;
  std::vector<CDRCViolation>& out;
  int32_t max_errors = 0;
  bool full = false;

  uint32_t options() const { return uint32_t(rules.words[DRC_W_OPTIONS]); }
  bool enabled(uint32_t bits) const { return options() & bits; }
  // A rule back in database units.
  int32_t limit(int word) const { return rules.words[word] * DRC_IMPORT_SCALE; }

  // False once the error limit is reached. With the frame-only option a violation counts only when
  // it lies wholly in the job frame, as the data written for the check does.
  bool add(int code, int layer, uint32_t distance, const POINT_PAIR& segment) {
    if (full) return false;
    if (options() & DRC_FRAME_ONLY) {
      lRECT frame;
      frame.set_normalized(job_display.frame);
      if (!frame.contains_points(segment)) return true;
    }
    CDRCViolation v;
    v.x1 = to_library(segment.x1), v.y1 = to_library(segment.y1);
    v.x2 = to_library(segment.x2), v.y2 = to_library(segment.y2);
    v.distance = distance == NO_DISTANCE ? 0 : to_library(distance);
    v.board_layer = layer;
    v.code = code;
    out.push_back(v);
    if (max_errors > 0 && int32_t(out.size()) >= max_errors) full = true;
    return !full;
  }
};

bool layer_marked_visible(int layer) {
  const uint8_t state = layer_attrs[layer].cfg.state;
  return (state & LAYER_MARKED) && (state & LAYER_VISIBLE) && layer_has_elements(layer);
}

// Drill layers are visible for the ring check only: their holes are not copper to check.
std::vector<int> copper_layers() {
  std::vector<int> layers;
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_marked_visible(layer) && is_electrical_layer(layer) && layer_attrs[layer].cfg.type != TYPE_DRI)
      layers.push_back(layer);
  return layers;
}

LAYER_SET layer_set_of(const std::vector<int>& layers) {
  LAYER_SET set(false);
  for (int layer : layers) set.set(layer, true);
  return set;
}

// ---- Element checks: the traces and pads of one layer as elements, not as merged copper --------

// The centre line of a trace or an arc (its ends relative to the centre, as arcs keep them), its two
// ends and half its width.
struct TRACE_LINE {
  lPOINT a, b;
  int32_t half_width = 0;
  lSEG centre_line;
  bool is_arc() const { return centre_line.is_arc(); }
};

struct LAYER_ELEMENTS {
  std::vector<TRACE_LINE> traces;
  std::vector<std::unique_ptr<pkPOLY>> trace_shapes;  // beside traces, null where none is made
  std::vector<std::unique_ptr<pkPOLY>> pads;
  std::vector<std::unique_ptr<pkPOLY>> polygons;  // poured areas: a trace may end in them
  // The net words beside traces, pads and polygons.
  std::vector<int32_t> trace_nets, pad_nets, polygon_nets;
  bool with_shapes = false;  // trace outlines are made only for the checks that measure them
  bool has_nets = false;     // some element carries a net
};

// A net word that names a net: not "no net", "<Several>" or "N/C".
bool names_a_net(int32_t word) {
  const int32_t net = net_of_word(word);
  return net >= 0 || net < NET_NC;
}

std::unique_ptr<pkPOLY> moved_outline(const lPOINT& shift) {
  POLYGROUP_PTR outline(dbp_outline(current_element));
  if (!outline) return nullptr;
  auto shape = std::make_unique<pkPOLY>(*outline);
  if (shift.x || shift.y) shape->translate(shift);
  if (shape->is_empty() || !shape->outer) return nullptr;
  return shape;
}

bool collect_element(void* arg) {
  auto& out = *static_cast<LAYER_ELEMENTS*>(arg);
  // Only copper: a clear level of a positive layer (a panel's cut lines) and a dark one of a negative
  // layer draw none.
  if (current_element.bucket->is_clear() != current_element.bucket->layer_negative()) return true;
  const uint8_t type = current_element.bucket->type;
  const lPOINT shift{repeat_offset.x, repeat_offset.y};
  const int32_t* net_field = element_net_field(type, static_cast<EL_REC*>(current_element.record));
  const int32_t net = net_field ? *net_field : NO_NET;
  if (type == EL_TRACE || type == EL_ARC) {
    TRACE_LINE t;
    if (type == EL_ARC) t.centre_line = arc_segment(static_cast<const ARC_REC*>(current_element.record)->arc);
    else if (dbp_segment(current_element, t.centre_line) != EL_TRACE) return true;
    t.centre_line.move_by(shift);
    POINT_PAIR ends;
    t.centre_line.abs_ends(ends);
    t.a = ends.p1(), t.b = ends.p2();
    lRECT bare, full;
    dbp_bbox(current_element, bare, false);
    dbp_bbox(current_element, full, true);
    t.half_width = bare.xmin - full.xmin;
    out.traces.push_back(t);
    out.trace_shapes.push_back(out.with_shapes ? moved_outline(shift) : nullptr);
    out.trace_nets.push_back(net);
  } else if (type == EL_PAD) {
    if (std::unique_ptr<pkPOLY> pad = moved_outline(shift)) {
      out.pads.push_back(std::move(pad));
      out.pad_nets.push_back(net);
    }
  } else if (type == EL_POLYGON) {
    if (std::unique_ptr<pkPOLY> area = moved_outline(shift)) {
      out.polygons.push_back(std::move(area));
      out.polygon_nets.push_back(net);
    }
  } else {
    return true;
  }
  out.has_nets = out.has_nets || names_a_net(net);
  return true;
}

LAYER_ELEMENTS layer_elements(int layer, bool with_trace_shapes) {
  LAYER_ELEMENTS out;
  out.with_shapes = with_trace_shapes;
  const DBP saved = current_element;
  walk_layer_set_elements(3, LAYER_SET::single(layer), nullptr, collect_element, &out, true);
  current_element = saved;
  return out;
}

lRECT trace_box(const TRACE_LINE& t, int32_t grow) {
  lRECT box;
  t.centre_line.bounding_rect(box);
  return {box.xmin - grow, box.ymin - grow, box.xmax + grow, box.ymax + grow};
}

STATIC_BOX_INDEX trace_index(const std::vector<TRACE_LINE>& traces) {
  std::vector<lRECT> boxes;
  for (const TRACE_LINE& t : traces) boxes.push_back(trace_box(t, t.half_width));
  return STATIC_BOX_INDEX(std::move(boxes));
}

STATIC_BOX_INDEX pad_index(const std::vector<std::unique_ptr<pkPOLY>>& pads) {
  std::vector<lRECT> boxes;
  for (const auto& p : pads) boxes.push_back(*p->outer_box());
  return STATIC_BOX_INDEX(std::move(boxes));
}

double distance_to_centre_line(const lPOINT& p, const TRACE_LINE& t) {
  if (t.is_arc()) return point_edge_distance(t.centre_line, p);
  const double dx = double(t.b.x) - t.a.x, dy = double(t.b.y) - t.a.y;
  const double length2 = dx * dx + dy * dy;
  double u = length2 > 0 ? ((double(p.x) - t.a.x) * dx + (double(p.y) - t.a.y) * dy) / length2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(t.a.x + u * dx - p.x, t.a.y + u * dy - p.y);
}

// What the ends of a gap lie on: a pad of the layer, and the net of the copper there.
class GAP_ENDS {
 public:
  explicit GAP_ENDS(int layer)
      : e_(layer_elements(layer, false)),
        pads_(pad_index(e_.pads)),
        traces_(e_.has_nets ? trace_index(e_.traces) : STATIC_BOX_INDEX()),
        polygons_(e_.has_nets ? pad_index(e_.polygons) : STATIC_BOX_INDEX()) {}
  bool on_pad(int32_t x, int32_t y) {
    query(pads_, x, y);
    return std::any_of(near_.begin(), near_.end(), [&](uint32_t k) { return touches(*e_.pads[k], x, y); });
  }
  // The net of the elements whose copper reaches the point, when they name one and the same net;
  // NO_NET otherwise.
  int32_t net_at(int32_t x, int32_t y) {
    if (!e_.has_nets) return NO_NET;
    int32_t net = NO_NET;
    bool mixed = false;
    auto take = [&](int32_t word) {
      if (!names_a_net(word)) mixed = true;
      else if (net == NO_NET) net = word & ~NET_WORD_FLAGS;
      else if ((word & ~NET_WORD_FLAGS) != net) mixed = true;
    };
    query(pads_, x, y);
    for (uint32_t k : near_)
      if (touches(*e_.pads[k], x, y)) take(e_.pad_nets[k]);
    query(polygons_, x, y);
    for (uint32_t k : near_)
      if (touches(*e_.polygons[k], x, y)) take(e_.polygon_nets[k]);
    query(traces_, x, y);
    for (uint32_t k : near_)
      if (distance_to_centre_line({x, y}, e_.traces[k]) <= double(e_.traces[k].half_width) + PAD_TOUCH_TOLERANCE)
        take(e_.trace_nets[k]);
    return mixed ? NO_NET : net;
  }

 private:
  void query(const STATIC_BOX_INDEX& index, int32_t x, int32_t y) {
    const int32_t t = PAD_TOUCH_TOLERANCE;
    near_.clear();
    index.query({x - t, y - t, x + t, y + t}, near_);
  }
  static bool touches(pkPOLY& shape, int32_t x, int32_t y) {
    return shape.contains_point(x, y) || distance_to_point(shape, x, y) <= uint32_t(PAD_TOUCH_TOLERANCE);
  }

  LAYER_ELEMENTS e_;
  STATIC_BOX_INDEX pads_, traces_, polygons_;
  std::vector<uint32_t> near_;
};

// Gaps between separate copper pieces, named by what the two ends lie on.
void check_gaps(DRC_CHECK& check, int layer) {
  const struct {
    uint32_t bit;
    int word;
    int code;
  } rule_of[3] = {
      {DRC_TRACE_TRACE, DRC_W_TRACE_TRACE, 1}, {DRC_TRACE_PAD, DRC_W_TRACE_PAD, 3}, {DRC_PAD_PAD, DRC_W_PAD_PAD, 2}};
  int32_t widest = 0;
  for (const auto& r : rule_of)
    if (check.enabled(r.bit)) widest = std::max(widest, check.limit(r.word));
  if (widest <= 0) return;
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  GAP_ENDS ends(layer);
  for_each_spacing_gap(copper, widest, nullptr, [&](const SPACING_GAP& gap) {
    const POINT_PAIR& s = gap.segment;
    const int pad_ends = int(ends.on_pad(s.x1, s.y1)) + ends.on_pad(s.x2, s.y2);
    const auto& r = rule_of[pad_ends];
    if (!check.enabled(r.bit) || gap.distance >= uint32_t(check.limit(r.word))) return;
    // Copper of one net apart on this layer is joined elsewhere: its gaps are checked only when asked.
    if (!check.enabled(DRC_SAME_NET)) {
      const int32_t net = ends.net_at(s.x1, s.y1);
      if (net != NO_NET && net == ends.net_at(s.x2, s.y2)) return;
    }
    check.add(r.code, layer, gap.distance, gap.segment);
  });
}

// A thermal flashed on a copper layer: its centre and the radius of its inner opening.
struct THERMAL_SITE {
  lPOINT centre;
  int32_t inner_radius = 0;
};

bool collect_thermal(void* arg) {
  if (current_element.bucket->type != EL_PAD) return true;
  const APERTURE_SHAPE& shape = aperture_at(current_element.bucket->aperture).shape;
  if (shape.type != SHAPE_THERMAL) return true;
  lPOINT centre;
  dbp_anchor_point(current_element, centre);
  centre.x += repeat_offset.x, centre.y += repeat_offset.y;
  static_cast<std::vector<THERMAL_SITE>*>(arg)->push_back({centre, int32_t((shape.thermal_inner() + 1) / 2)});
  return true;
}

// The holes that a thermal of the layer surrounds (their centres inside its inner opening), and the
// others, each in groups of the drill layer's order.
struct HOLES_BY_RELIEF {
  std::vector<HOLE_GROUP> thermal, other;
};

std::vector<THERMAL_SITE> thermal_sites(int layer) {
  std::vector<THERMAL_SITE> sites;
  const DBP saved = current_element;
  walk_layer_set_elements(3, LAYER_SET::single(layer), nullptr, collect_thermal, &sites, true);
  current_element = saved;
  return sites;
}

HOLES_BY_RELIEF split_at_thermals(const std::vector<THERMAL_SITE>& sites, const std::vector<HOLE_GROUP>& groups) {
  HOLES_BY_RELIEF out;
  if (sites.empty()) {
    out.other = groups;
    return out;
  }
  std::vector<lRECT> boxes;
  for (const THERMAL_SITE& t : sites)
    boxes.push_back({t.centre.x - t.inner_radius, t.centre.y - t.inner_radius, t.centre.x + t.inner_radius,
                     t.centre.y + t.inner_radius});
  const STATIC_BOX_INDEX index(std::move(boxes));
  std::vector<uint32_t> near;
  auto under_thermal = [&](const HOLE_RECORD& hole) {
    near.clear();
    index.query({hole.x, hole.y, hole.x, hole.y}, near);
    return std::any_of(near.begin(), near.end(), [&](uint32_t k) {
      const THERMAL_SITE& t = sites[k];
      return std::hypot(double(hole.x) - t.centre.x, double(hole.y) - t.centre.y) < t.inner_radius;
    });
  };
  for (const HOLE_GROUP& g : groups) {
    HOLE_GROUP thermal{{}, g.tool, g.size}, other{{}, g.tool, g.size};
    for (const HOLE_RECORD& hole : g.holes) (under_thermal(hole) ? thermal : other).holes.push_back(hole);
    if (!thermal.holes.empty()) out.thermal.push_back(std::move(thermal));
    if (!other.holes.empty()) out.other.push_back(std::move(other));
  }
  return out;
}

// Rings and clearances of the holes of every visible drill layer on one copper layer. The ring of a
// hole inside a thermal is the copper between the hole and the thermal's opening: it has a rule and a
// kind of its own.
void check_rings(DRC_CHECK& check, int layer, const std::vector<std::vector<HOLE_GROUP>>& drills) {
  const bool plane = is_plane_layer(layer), outer = is_outer_board_layer(layer);
  const int ring_word = plane ? DRC_W_DRILL_PLANE : outer ? DRC_W_DRILL_OUTER : DRC_W_DRILL_OTHER;
  const int ring_code = plane ? 7 : outer ? 5 : 6;
  DRILL_LIMITS limits;
  limits.report = check.limit(DRC_W_DRILL_OTHER);
  limits.void_distance = void_distance(job_metric);
  // On outer layers every plated hole needs a pad, on planes copper around it.
  limits.plane = plane || outer;
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  auto check_holes = [&](const std::vector<HOLE_GROUP>& groups, int word, int thin_ring_code) {
    limits.count = check.limit(word);
    check_drill_regions(copper, groups, limits, [&](const DRILL_VIOLATION& v) {
      const HOLE_RECORD& hole = groups[v.hole.group].holes[v.hole.index];
      const POINT_PAIR at = v.has_segment ? v.segment : POINT_PAIR{hole.x, hole.y, hole.x, hole.y};
      int code = 6;
      if (v.kind == DRILL_PD) code = v.has_segment ? thin_ring_code : (plane ? 7 : 9);
      check.add(code, layer, v.has_segment ? v.distance : 0, at);
    });
  };
  const std::vector<THERMAL_SITE> thermals = thermal_sites(layer);
  for (const std::vector<HOLE_GROUP>& groups : drills) {
    const HOLES_BY_RELIEF holes = split_at_thermals(thermals, groups);
    if (!holes.other.empty()) check_holes(holes.other, ring_word, ring_code);
    if (!holes.thermal.empty() && !check.full) check_holes(holes.thermal, DRC_W_DRILL_THERMAL, 8);
  }
}

// A piece of merged copper lies where its elements do, give or take the boolean engine's rounding.
constexpr int32_t OUTLINE_REACH_MARGIN = 16;

struct FAR_INSIDE_TEST {
  const pkPOLY& edge;
  int32_t reach;
  bool far_inside = true;
};

bool element_far_inside(void* arg) {
  auto& test = *static_cast<FAR_INSIDE_TEST*>(arg);
  lRECT box;
  dbp_bbox(current_element, box, true);
  if (!box.is_ordered()) return true;
  const int64_t r = test.reach;
  const auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const lRECT near{at(box.xmin + repeat_offset.x - r), at(box.ymin + repeat_offset.y - r),
                   at(box.xmax + repeat_offset.x + r), at(box.ymax + repeat_offset.y + r)};
  // No edge of the outline within reach of the box: the element lies wholly on one side of it.
  if (!test.edge.walk_edges_in_box(
          near, [](lPOLY*, int32_t, void*) { return true; }, nullptr)) {
    const int64_t cx = (int64_t{near.xmin} + near.xmax) / 2, cy = (int64_t{near.ymin} + near.ymax) / 2;
    return test.far_inside = test.edge.contains_point(int32_t(cx), int32_t(cy));
  }
  // A pour whose box takes in a notch or a corner of the outline: its own outline decides.
  if (!each_placed_outline([&](const pkPOLY& shape) {
        const lPOINT first = shape.group->polygons->vertex_point(0);
        if (test.edge.contains_point(first.x, first.y) &&
            distance_below(test.edge, shape, uint32_t(test.reach)) == NO_DISTANCE)
          return true;
        return test.far_inside = false;
      }))
    test.far_inside = false;
  return test.far_inside;
}

// Every element of the layer (dark or clear, whatever its level) lies inside the outline and
// farther from it than reach, so every piece of the merged copper does too: the layer needs no
// merging to pass. A negative layer's copper reaches its frame: never so.
bool layer_far_inside(const pkPOLY& edge, int layer, int32_t reach) {
  if (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) return false;
  FAR_INSIDE_TEST test{edge, reach};
  const DBP saved = current_element;
  walk_layer_set_elements(3, LAYER_SET::single(layer), nullptr, element_far_inside, &test, true);
  current_element = saved;
  return test.far_inside;
}

// Copper closer to the board outline than the rule, or outside it. Only copper near the outline
// can fail: a layer whose elements all keep away is passed without building its copper, and a piece
// inside is measured only as far as the rule (the same distance and pair when it is closer).
void check_outline(DRC_CHECK& check, pkPOLY& edge, int layer) {
  const int32_t limit = check.limit(DRC_W_OUTLINE);
  if (layer_far_inside(edge, layer, std::max(limit, 0) + OUTLINE_REACH_MARGIN)) return;
  LAYER_POLY_SET copper(layer, true);
  get_layer_polygons(copper);
  POLYGROUP_PTR_LIST groups;
  copper.group_ptr_list(groups);
  for (const lPOLYGROUP* g : groups.items) {
    pkPOLY piece(*g);
    piece.prepare();
    const lPOINT first = g->polygons->vertex_point(0);
    const bool outside = !edge.contains_point(first.x, first.y);
    const uint32_t d = outside ? distance_to(edge, piece) : distance_below(edge, piece, uint32_t(std::max(limit, 0)));
    if (d >= uint32_t(limit) && !outside) continue;
    const POINT_PAIR segment = d == NO_DISTANCE ? POINT_PAIR{first.x, first.y, first.x, first.y} : distance_best_pair;
    if (!check.add(13, layer, d, segment)) return;
  }
}

bool has_no_extent(const TRACE_LINE& t) { return t.is_arc() ? t.centre_line.r == 0 : t.a == t.b; }

bool at_an_end(const TRACE_LINE& t, const lPOINT& p) {
  return t.centre_line.end_near_abs(p.x, p.y, ARC_END_TOLERANCE) != 0;
}

double squared_distance(const lPOINT& a, const lPOINT& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return dx * dx + dy * dy;
}

// The ends of one trace that lie on the other's centre line: joints, wherever rounding (a unit
// switch, a grid) put the end a unit before or past the line. Ends this close to each other are one
// joint (two traces ending together). Empty when the two only cross.
std::vector<lPOINT> joints_of(const TRACE_LINE& s, const TRACE_LINE& t) {
  std::vector<lPOINT> joints;
  for (const auto& [end_of, line] : {std::pair{&s, &t}, std::pair{&t, &s}})
    for (const lPOINT& p : {end_of->a, end_of->b}) {
      if (distance_to_centre_line(p, *line) > CENTRE_LINE_TOLERANCE) continue;
      const double same = 4.0 * CENTRE_LINE_TOLERANCE * CENTRE_LINE_TOLERANCE;
      if (std::none_of(joints.begin(), joints.end(), [&](const lPOINT& j) { return squared_distance(j, p) <= same; }))
        joints.push_back(p);
    }
  return joints;
}

// The point of a centre line in the direction of (x, y) from an arc's centre; (x, y) on a line.
dPOINT towards(const TRACE_LINE& t, double x, double y) {
  if (!t.is_arc()) return {x, y};
  const double dx = x - t.centre_line.cx, dy = y - t.centre_line.cy, length = std::hypot(dx, dy);
  if (length == 0) return {x, y};
  const double k = t.centre_line.r / length;
  return {t.centre_line.cx + dx * k, t.centre_line.cy + dy * k};
}

// Where a centre line with an arc meets another away from the ends of both: up to two points. The
// meeting nearest to a joint is that joint, moved by the rounding of the end. A touch (an arc on a
// tangent, two arcs touching) is one point wherever rounding moved the two: two meetings that stay
// within the tolerance of each other between them, or none where the lines come that close.
bool add_arc_crossings(DRC_CHECK& check, int layer, const TRACE_LINE& s, const TRACE_LINE& t) {
  POINT_PAIR meet;
  intersect_segments(meet, s.centre_line, t.centre_line);
  struct MEETING {
    lPOINT at;
    bool joint;
  };
  std::vector<MEETING> points;
  for (const lPOINT& p : {meet.p1(), meet.p2()})
    if (p.x != NO_POINT) points.push_back({p, at_an_end(s, p) || at_an_end(t, p)});
  if (points.size() == 2 && points[0].at == points[1].at) points.pop_back();  // a touch, found from both sides
  const std::vector<lPOINT> joints = joints_of(s, t);
  std::vector<bool> taken(points.size(), false);
  for (const lPOINT& joint : joints) {
    size_t nearest = points.size();
    for (size_t k = 0; k < points.size(); ++k)
      if (!taken[k] && (nearest == points.size() ||
                        squared_distance(points[k].at, joint) < squared_distance(points[nearest].at, joint)))
        nearest = k;
    if (nearest == points.size()) break;
    taken[nearest] = true;
  }
  std::vector<lPOINT> crossings;
  for (size_t k = 0; k < points.size(); ++k)
    if (!taken[k] && !points[k].joint) crossings.push_back(points[k].at);
  if (crossings.size() == 2) {
    const double mx = (double(crossings[0].x) + crossings[1].x) / 2, my = (double(crossings[0].y) + crossings[1].y) / 2;
    const dPOINT on_s = towards(s, mx, my), on_t = towards(t, mx, my);
    if (std::hypot(on_s.x - on_t.x, on_s.y - on_t.y) <= CENTRE_LINE_TOLERANCE) {
      const lPOINT touch{round_to_int((on_s.x + on_t.x) / 2), round_to_int((on_s.y + on_t.y) / 2)};
      crossings = {touch};
    }
  } else if (points.empty() && joints.empty() &&
             segment_distance(s.centre_line, t.centre_line) <= CENTRE_LINE_TOLERANCE) {
    crossings.push_back(midpoint(closest_pair.p1(), closest_pair.p2()));
  }
  for (const lPOINT& p : crossings)
    if (!check.add(16, layer, 0, {p.x, p.y, p.x, p.y})) return false;
  return true;
}

// Centre lines that cross, or touch away from both ends (a T joint is a joint, not a crossing).
void check_intersections(DRC_CHECK& check, int layer, const LAYER_ELEMENTS& e) {
  const STATIC_BOX_INDEX index = trace_index(e.traces);
  std::vector<uint32_t> near;
  for (uint32_t i = 0; i < e.traces.size(); ++i) {
    const TRACE_LINE& s = e.traces[i];
    near.clear();
    index.query(trace_box(s, 0), near);
    std::sort(near.begin(), near.end());
    for (uint32_t j : near) {
      const TRACE_LINE& t = e.traces[j];
      if (j <= i || has_no_extent(s) || has_no_extent(t)) continue;
      if (s.is_arc() || t.is_arc()) {
        if (!add_arc_crossings(check, layer, s, t)) return;
        continue;
      }
      const int o1 = orientation(t.a, s.a, s.b), o2 = orientation(t.b, s.a, s.b);
      const int o3 = orientation(s.a, t.a, t.b), o4 = orientation(s.b, t.a, t.b);
      // Only proper crossings: an end on the other line is how traces join. Two straight lines meet
      // once, so an end that lies on the other line within the rounding makes that meeting the joint.
      if (o1 * o2 >= 0 || o3 * o4 >= 0 || !joints_of(s, t).empty()) continue;
      const double d1 =
          double(o1) * std::abs(double(cross_wide(s.b.x - s.a.x, s.b.y - s.a.y, t.a.x - s.a.x, t.a.y - s.a.y)));
      const double d2 =
          double(o2) * std::abs(double(cross_wide(s.b.x - s.a.x, s.b.y - s.a.y, t.b.x - s.a.x, t.b.y - s.a.y)));
      const double u = d1 / (d1 - d2);
      const int32_t x = round_to_int(t.a.x + u * (double(t.b.x) - t.a.x));
      const int32_t y = round_to_int(t.a.y + u * (double(t.b.y) - t.a.y));
      if (!check.add(16, layer, 0, {x, y, x, y})) return;
    }
  }
}

// What a trace end meets: the indexes of a layer's traces, pads and poured areas.
class END_LOOKUP {
 public:
  explicit END_LOOKUP(const LAYER_ELEMENTS& e)
      : e_(e), traces_(trace_index(e.traces)), pads_(pad_index(e.pads)), polygons_(pad_index(e.polygons)) {}

  // The smallest distance from the point to the centre line of a trace other than self, whose
  // copper lies within reach of the point (give or take the rounding); infinite when none does.
  double nearest_centre_line(uint32_t self, const lPOINT& p, int32_t reach) {
    double best = HUGE_VAL;
    near_.clear();
    const int32_t r = reach + PAD_TOUCH_TOLERANCE;
    traces_.query({p.x - r, p.y - r, p.x + r, p.y + r}, near_);
    for (uint32_t k : near_) {
      if (k == self) continue;
      const double d = distance_to_centre_line(p, e_.traces[k]);
      if (d <= double(reach) + e_.traces[k].half_width + PAD_TOUCH_TOLERANCE && d < best) best = d;
    }
    return best;
  }
  // Whether a trace's copper holds the point (an end inside another trace is joined to it), an end
  // on its edge too, wherever rounding put it.
  bool inside_trace(uint32_t self, const lPOINT& p) {
    const int32_t t = PAD_TOUCH_TOLERANCE;
    near_.clear();
    traces_.query({p.x - t, p.y - t, p.x + t, p.y + t}, near_);
    return std::any_of(near_.begin(), near_.end(), [&](uint32_t k) {
      return k != self && distance_to_centre_line(p, e_.traces[k]) <= double(e_.traces[k].half_width) + t;
    });
  }
  // The smallest distance from the point to a pad or a poured area within reach; 0 on or inside one,
  // NO_DISTANCE when none is within reach.
  uint32_t nearest_area(const lPOINT& p, int32_t reach) {
    uint32_t best = NO_DISTANCE;
    auto search = [&](STATIC_BOX_INDEX& index, const std::vector<std::unique_ptr<pkPOLY>>& shapes) {
      near_.clear();
      index.query({p.x - reach, p.y - reach, p.x + reach, p.y + reach}, near_);
      for (uint32_t k : near_) {
        pkPOLY& shape = *shapes[k];
        const uint32_t d = shape.contains_point(p.x, p.y) ? 0 : distance_to_point(shape, p.x, p.y);
        if (d <= uint32_t(reach)) best = std::min(best, d);
      }
    };
    search(pads_, e_.pads);
    if (best != 0) search(polygons_, e_.polygons);
    return best;
  }

 private:
  const LAYER_ELEMENTS& e_;
  STATIC_BOX_INDEX traces_, pads_, polygons_;
  std::vector<uint32_t> near_;
};

// Calls fn with each trace's index and each of its ends; a ring's ends are one joint and not offered.
template <class FN>
void for_each_trace_end(const LAYER_ELEMENTS& e, FN&& fn) {
  for (uint32_t i = 0; i < e.traces.size(); ++i) {
    if (e.traces[i].centre_line.is_full_circle()) continue;
    for (const lPOINT& p : {e.traces[i].a, e.traces[i].b})
      if (!fn(i, p)) return;
  }
}

// Trace and arc ends that meet no pad, no poured area and no other trace (within that trace's half
// width). An end on an edge meets it: the outlines are chords and the end may be rounded past it.
void check_unterminated(DRC_CHECK& check, int layer, const LAYER_ELEMENTS& e) {
  END_LOOKUP ends(e);
  for_each_trace_end(e, [&](uint32_t i, const lPOINT& p) {
    if (ends.inside_trace(i, p) || ends.nearest_area(p, PAD_TOUCH_TOLERANCE) != NO_DISTANCE) return true;
    return check.add(15, layer, 0, {p.x, p.y, p.x, p.y});
  });
}

// Trace ends whose copper meets other copper while their centre line reaches neither a pad's (or
// poured area's) copper nor another trace's centre line: joined by copper, apart by centre lines.
void check_centre_lines(DRC_CHECK& check, int layer, const LAYER_ELEMENTS& e) {
  END_LOOKUP ends(e);
  for_each_trace_end(e, [&](uint32_t i, const lPOINT& p) {
    const int32_t reach = e.traces[i].half_width;
    const double line = ends.nearest_centre_line(i, p, reach);
    if (line <= CENTRE_LINE_TOLERANCE) return true;
    const uint32_t area = ends.nearest_area(p, reach + PAD_TOUCH_TOLERANCE);
    if (area <= uint32_t(PAD_TOUCH_TOLERANCE)) return true;
    if (std::isinf(line) && area == NO_DISTANCE) return true;  // nothing touches: a loose end
    return check.add(17, layer, 0, {p.x, p.y, p.x, p.y});
  });
}

// Pads that touch or overlap another pad of the layer without one covering the other.
void check_pad_contact(DRC_CHECK& check, int layer, LAYER_ELEMENTS& e) {
  const STATIC_BOX_INDEX index = pad_index(e.pads);
  std::vector<uint32_t> near;
  for (uint32_t i = 0; i < e.pads.size(); ++i) {
    near.clear();
    index.query(*e.pads[i]->outer_box(), near);
    std::sort(near.begin(), near.end());
    for (uint32_t j : near) {
      if (j <= i) continue;
      pkPOLY &a = *e.pads[i], &b = *e.pads[j];
      // A pad wholly covered by another is one piece of copper with it (a dot flashed on a pad).
      if (contains(a, b) != 0 || contains(b, a) != 0) continue;
      const uint32_t d = distance_to(a, b);
      POINT_PAIR at = distance_best_pair;
      lPOINT inner;
      const bool inside = (b.outer->any_vertex(inner) && a.contains_point(inner.x, inner.y)) ||
                          (a.outer->any_vertex(inner) && b.contains_point(inner.x, inner.y));
      // Pads that touch: their outlines are chords and rounded, so they meet within the tolerance.
      if (d > uint32_t(PAD_TOUCH_TOLERANCE) && !inside) continue;
      if (d != 0 && inside) at = {inner.x, inner.y, inner.x, inner.y};
      if (!check.add(14, layer, 0, at)) return;
    }
  }
}

// ---- Gaps between layers: silkscreen and soldermask against the copper of their side ------------

constexpr uint8_t TYPE_SIGNAL = 0, TYPE_UPPER_COPPER = 5, TYPE_LOWER_COPPER = 6, TYPE_UPPER_SILK = 7,
                  TYPE_UPPER_MASK = 9;

// An outer copper layer of either side (type 0) faces both; CPU only the upper, CPL only the lower.
bool faces(int copper_layer, int side_layer) {
  const uint8_t copper = layer_attrs[copper_layer].cfg.type, side = layer_attrs[side_layer].cfg.type;
  if (copper == TYPE_SIGNAL) return true;
  const bool upper = side == TYPE_UPPER_SILK || side == TYPE_UPPER_MASK;
  return copper == (upper ? TYPE_UPPER_COPPER : TYPE_LOWER_COPPER);
}

std::vector<int> marked_layers_where(bool (*is_kind)(int)) {
  std::vector<int> layers;
  for (int layer = 1; layer <= 255; ++layer)
    if (layer_marked_visible(layer) && is_kind(layer)) layers.push_back(layer);
  return layers;
}

// Every shape of `shapes` whose boundary comes closer than the limit to a group of `set` (or crosses
// it, or lies inside it) gets a violation, unless skip says otherwise.
void check_shapes_against(DRC_CHECK& check, int code, int layer, int32_t limit, INDEXED_GROUPS& groups,
                          std::vector<std::unique_ptr<pkPOLY>>& shapes,
                          const std::function<bool(uint32_t shape, pkPOLY& group)>& skip) {
  if (limit <= 0) return;
  std::vector<uint32_t> near;
  for (uint32_t i = 0; i < shapes.size(); ++i) {
    const lRECT& b = *shapes[i]->outer_box();
    groups.query({b.xmin - limit, b.ymin - limit, b.xmax + limit, b.ymax + limit}, near);
    for (uint32_t k : near) {
      pkPOLY& group = groups.group(k);
      const uint32_t d = distance_to(*shapes[i], group);
      if (d >= uint32_t(limit) || (skip && skip(i, group))) continue;
      if (!check.add(code, layer, d, distance_best_pair)) return;
      break;
    }
  }
}

// Silkscreen closer to a pad than the rule, or on it.
void check_silkscreen(DRC_CHECK& check, const std::vector<int>& copper) {
  for (int silk : marked_layers_where(is_silk_layer)) {
    LAYER_POLY_SET print(silk, true);
    get_layer_polygons(print);
    INDEXED_GROUPS groups(print);
    for (int layer : copper) {
      if (!is_outer_board_layer(layer) || !faces(layer, silk)) continue;
      LAYER_ELEMENTS e = layer_elements(layer, false);
      // Inside the print counts too: its boundary is then the gap.
      check_shapes_against(check, 4, layer, check.limit(DRC_W_SILK_PAD), groups, e.pads, nullptr);
    }
  }
}

// Mask openings closer to a pad's edge or a trace than the rules, and mask webs between openings
// narrower than the mask-to-mask rule. A trace that ends inside an opening leads to the pad it
// exposes and is not a fault.
void check_soldermask(DRC_CHECK& check, const std::vector<int>& copper) {
  for (int mask : marked_layers_where(is_mask_layer)) {
    LAYER_POLY_SET openings(mask, true);
    get_layer_polygons(openings);
    const int32_t web = check.limit(DRC_W_MASK_MASK);
    if (web > 0)
      for_each_spacing_gap(openings, web, nullptr,
                           [&](const SPACING_GAP& gap) { check.add(12, mask, gap.distance, gap.segment); });
    INDEXED_GROUPS groups(openings);
    for (int layer : copper) {
      if (!is_outer_board_layer(layer) || !faces(layer, mask)) continue;
      LAYER_ELEMENTS e = layer_elements(layer, true);
      check_shapes_against(check, 10, layer, check.limit(DRC_W_PAD_MASK), groups, e.pads, nullptr);
      std::vector<std::unique_ptr<pkPOLY>> traces;
      std::vector<TRACE_LINE> lines;
      for (size_t i = 0; i < e.traces.size(); ++i)
        if (e.trace_shapes[i]) {
          traces.push_back(std::move(e.trace_shapes[i]));
          lines.push_back(e.traces[i]);
        }
      check_shapes_against(check, 11, layer, check.limit(DRC_W_TRACE_MASK), groups, traces,
                           [&](uint32_t i, pkPOLY& opening) {
                             return opening.contains_point(lines[i].a.x, lines[i].a.y) ||
                                    opening.contains_point(lines[i].b.x, lines[i].b.y);
                           });
    }
  }
}

std::string ini_path() { return drc_exchange_stem + ".ini"; }

// The parameter file must be there and name its units: it is where the answer goes.
bool parameters_readable() {
  std::string text;
  return !drc_exchange_stem.empty() && read_text_file(ini_path().c_str(), text, 1 << 20) &&
         text.find("Units=") != std::string::npos;
}

void write_result(const std::string& message, bool shorts) {
  REPLACING_FILE file;
  if (!file.open(ini_path())) return;
  std::string text =
      "[DRC]\r\nDCode=0\r\nMessage=" + message.substr(0, MESSAGE_MAX) + "\r\nShorts=" + (shorts ? "y" : "n") + "\r\n";
  if (file.write(text.data(), text.size())) file.commit();
}

// The report name is the program's report log, which every operation appends its section to: the
// check's section goes after what is there, never in its place.
void write_text_report(const char* path, const std::vector<CDRCViolation>& records, size_t first) {
  std::string text = "\r\n\r\nVector DRC report\r\n";
  for (size_t i = first; i < records.size(); ++i) {
    const CDRCViolation& v = records[i];
    text += format_temp("%s, layer %d, %d, %d, %d, %d, %d\r\n", drc_code_name(v.code), v.board_layer,
                        v.distance * DRC_IMPORT_SCALE, v.x1 * DRC_IMPORT_SCALE, v.y1 * DRC_IMPORT_SCALE,
                        v.x2 * DRC_IMPORT_SCALE, v.y2 * DRC_IMPORT_SCALE);
  }
  FILE* file = std::fopen(path, "ab");
  bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file && std::fclose(file) != 0) written = false;
  if (!written) file_write_error(path);
}

}  // namespace

namespace {

void run_vector_drc(DRC_RULES* rules, const char* report_path, std::vector<CDRCViolation>* violations) {
  const size_t first = violations->size();
  DRC_CHECK check{*rules, *violations, rules->words[DRC_W_MAX_ERRORS]};
  const std::vector<int> layers = copper_layers();
  // The silkscreen and soldermask layers are measured too, so their polygons belong to the scope.
  LAYER_SET measured = layer_set_of(layers);
  for (int layer : marked_layers_where([](int l) { return is_silk_layer(l) || is_mask_layer(l); }))
    measured.set(layer, true);
  COMPUTE_SCOPE scope(measured, ANALYSIS_CANCEL_THRESHOLD);
  for (int layer : layers)
    if (!check.full) check_gaps(check, layer);
  if (check.enabled(DRC_ANNULAR_RING)) {
    std::vector<std::vector<HOLE_GROUP>> drills;
    for (int layer = 1; layer <= 255; ++layer) {
      if (layer_attrs[layer].cfg.type != TYPE_DRI || !(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) continue;
      std::vector<HOLE_GROUP> groups;
      if (collect_holes(layer, groups)) drills.push_back(std::move(groups));
    }
    for (int layer : layers)
      if (!check.full) check_rings(check, layer, drills);
  }
  const bool element_checks = check.enabled(DRC_INTERSECTIONS | DRC_UNTERMINATED | DRC_PAD_CONTACT | DRC_CENTERLINE);
  for (int layer : layers) {
    if (check.full || !element_checks) break;
    LAYER_ELEMENTS elements = layer_elements(layer, false);
    if (check.enabled(DRC_PAD_CONTACT)) check_pad_contact(check, layer, elements);
    if (check.enabled(DRC_UNTERMINATED) && !check.full) check_unterminated(check, layer, elements);
    if (check.enabled(DRC_CENTERLINE) && !check.full) check_centre_lines(check, layer, elements);
    if (check.enabled(DRC_INTERSECTIONS) && !check.full) check_intersections(check, layer, elements);
  }
  if (check.enabled(DRC_SILKSCREEN) && !check.full) check_silkscreen(check, layers);
  if (check.enabled(DRC_SOLDERMASK) && !check.full) check_soldermask(check, layers);
  if (check.enabled(DRC_OUTLINE)) {
    const int outline = drc_outline_layer();
    std::vector<ROUT_CHAIN> paths = outline ? outline_paths(outline) : std::vector<ROUT_CHAIN>{};
    if (paths.empty()) {
      write_result("No closed board outline on the marked layers", false);
      return;
    }
    std::unique_ptr<lPOLY> polygon = outline_polygon(paths[main_outline_path(paths)]);
    pkPOLY edge(*polygon);
    edge.prepare();
    for (int layer : layers)
      if (!check.full) check_outline(check, edge, layer);
  }
  if (report_path && *report_path && check.enabled(DRC_TEXT_REPORT)) write_text_report(report_path, *violations, first);
  write_result(check.full ? format_temp("Success: stopped at %d errors", check.max_errors) : "Success", false);
}

void run_vector_histogram(DRC_RULES* rules, const char* report_path) {
  const int32_t max_gap = rules->words[DRC_W_TRACE_TRACE] * DRC_IMPORT_SCALE;
  std::vector<uint32_t> gaps;
  const std::vector<int> layers = copper_layers();
  COMPUTE_SCOPE scope(layer_set_of(layers), ANALYSIS_CANCEL_THRESHOLD);
  for (int layer : layers) {
    LAYER_POLY_SET copper(layer, true);
    get_layer_polygons(copper);
    for_each_spacing_gap(copper, max_gap, nullptr, [&](const SPACING_GAP& gap) { gaps.push_back(gap.distance); });
  }
  if (report_path && *report_path) {
    std::string path = report_path;
    change_extension(path, "dst");
    const std::string text = drc_gap_histogram_text(gaps, max_gap);
    REPLACING_FILE file;
    if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit()) {
      file_write_error(path.c_str());
      write_result("Can't write the histogram file", false);
      return;
    }
  }
  write_result("Success", false);
}

}  // namespace

std::string drc_gap_histogram_text(const std::vector<uint32_t>& gaps, int32_t max_gap) {
  std::string text = "Gap, Count\r\n";
  if (max_gap <= 0) return text;
  int counts[HISTOGRAM_BINS] = {};
  for (uint32_t g : gaps)
    if (g < uint32_t(max_gap)) ++counts[std::min<int64_t>(HISTOGRAM_BINS - 1, int64_t(g) * HISTOGRAM_BINS / max_gap)];
  for (int bin = 0; bin < HISTOGRAM_BINS; ++bin)
    text += format_temp("%lld, %d\r\n", (long long)(int64_t(max_gap) * (bin + 1) / HISTOGRAM_BINS), counts[bin]);
  return text;
}

// Cancel in the check's progress window ends the run as one that was not performed: the program
// shows the answer and leaves what was found unshown.
void vector_drc_dll(DRC_RULES* rules, const char* report_path, std::vector<CDRCViolation>* violations) {
  if (!parameters_readable()) return;
  try {
    run_vector_drc(rules, report_path, violations);
  } catch (const USER_CANCEL_EXCEPTION&) {
    write_result("Aborted", false);
  }
}

void vector_histogram_dll(DRC_RULES* rules, const char* report_path) {
  if (!parameters_readable()) return;
  try {
    run_vector_histogram(rules, report_path);
  } catch (const USER_CANCEL_EXCEPTION&) {
    write_result("Aborted", false);
  }
}

PELLWORTH_PORT pellworth_vector_port() {
  PELLWORTH_PORT port;
  port.vector_drc = vector_drc_dll;
  port.vector_histogram = vector_histogram_dll;
  port.measures_polygons = true;
  return port;
}
