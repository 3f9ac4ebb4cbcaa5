// The three exports of the medial-axis engine and the Voronoi flow under them: the group is fed to
// the Voronoi kit edge by edge, the kit marks the inner medial axis and finds the largest inscribed
// circle, and the results come back in database units.

#include "medial_axis/medial_axis.h"

#include <algorithm>
#include <cmath>

#include "geometry/planar_graph.h"
#include "medial_axis/medial_axis_job.h"
#include "platform/voronoi/voronoi_kit.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

AXIS_EDGE_LIST* axis_edges = nullptr;
AXIS_POINT_LIST* end_points = nullptr;
STRAND_EDGE_INDEX* edge_index = nullptr;
STRAND_LIST* strands = nullptr;

namespace {

// Axis points whose two nearest boundary points subtend less than this are left out: the branches
// that nearly straight vertices (such as the chord vertices of an arc) would grow.
constexpr double AXIS_ANGLE_THRESHOLD = 0.08726646259971647;  // 5 degrees

// The kit works in database units: results map back with scale 1 and no shift.
constexpr double KIT_SCALE = 1.0;
constexpr double KIT_SHIFT_X = 0.0;
constexpr double KIT_SHIFT_Y = 0.0;

platform::VORONOI_KIT& kit() {
  static platform::VORONOI_KIT k;
  return k;
}

bool job_is_clear() { return !axis_edges && !end_points && !edge_index && !strands; }
const bool job_state_registered = register_process_state("medial-axis job state", job_is_clear, release_job);

// The engine's own copy of the geometry library asks the engine itself.
const bool circle_source_installed = (set_inscribed_circle_source(get_maximum_inscribed_cicle), true);

double map_back(double v, double shift) { return v / KIT_SCALE + shift; }

// Rounded to the nearest unit (halves to even), then to the even value at or below it.
int32_t even_coordinate(double v) { return round_i32(v) & ~1; }

[[noreturn]] void kit_failed() { throw QTR_EXCEPTION("The Voronoi diagram of the outline could not be computed."); }

// The kit's diagram of the fed input; false when there was nothing to build it from.
bool compute_diagram() {
  switch (kit().compute_diagram()) {
    case platform::VK_RESULT::ok: return true;
    case platform::VK_RESULT::no_input: return false;
    default: kit_failed();
  }
}

CIRCLE box_circle(const lPOLY& outer) {
  CIRCLE c;
  lPOINT m;
  outer.box.center(m);
  c.x = m.x;
  c.y = m.y;
  c.r = std::min(double(outer.box.xmax) - outer.box.xmin, double(outer.box.ymax) - outer.box.ymin) / 2.0;
  return c;
}

// The kit's circle; a group that encloses no area has none, and gets a zero circle at the centre
// of its outer box.
CIRCLE inscribed_circle_from_kit(const lPOLYGROUP& group) {
  free_kit_data();
  CIRCLE c;
  try {
    feed_group(group);
    platform::VK_CIRCLE kc;
    if (kit().diagram_attempts() > 0 && kit().maximum_inscribed_circle(kc) == platform::VK_RESULT::ok) {
      c.x = round_i32(map_back(kc.x, KIT_SHIFT_X));
      c.y = round_i32(map_back(kc.y, KIT_SHIFT_Y));
      c.r = kc.radius / KIT_SCALE;
    } else {
      lPOINT m;
      group.get_center(m);
      c.x = m.x;
      c.y = m.y;
      c.r = 0;
    }
  } catch (...) {
    free_kit_data();
    throw;
  }
  free_kit_data();
  return c;
}

// Moves every strand's pieces (vertex order, a ring's closing edge included) to the head of
// axis_edges, freeing the strands.
void strands_to_axis_edges() {
  while (strands && strands->count > 0) {
    STRAND s = strands->RemoveHead();
    const lPOLY& p = *s.polyline;
    const bool ring = !(p.flags & POLY_OPEN);
    const int32_t n = p.count;
    int32_t i = 0;
    for (int32_t k = 0; k < (ring ? n : n - 1); ++k) {
      const lPOINT a = p.vertex_point(i);
      i = p.next_index(i);
      const lPOINT b = p.vertex_point(i);
      axis_edges->AddHead(END_PTS{a.x, a.y, b.x, b.y});
    }
    delete s.polyline;
  }
  delete strands;
  strands = nullptr;
}

}  // namespace

void free_kit_data() { kit().reset(); }

void reset_job() {
  axis_edges = nullptr;
  end_points = nullptr;
  edge_index = nullptr;
  strands = nullptr;
  free_kit_data();
}

void release_job() {
  free_kit_data();
  delete strands;
  strands = nullptr;
  delete axis_edges;
  axis_edges = nullptr;
  delete end_points;
  end_points = nullptr;
  delete edge_index;
  edge_index = nullptr;
}

ARC_APPROXIMATION arc_approximation_for(const lPOLYGROUP& group) {
  ARC_APPROXIMATION a;
  bool arcs = false;
  double perimeter = 0;
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    arcs |= (p->flags & POLY_HAS_ARCS) != 0;
    perimeter += p->perimeter();
  }
  if (!arcs || !group.polygons) return a;
  const double c = perimeter > 0 ? 12.566370614359172 * group.area() / (perimeter * perimeter) : 0;
  const lRECT& box = group.polygons->box;
  const int64_t m = std::min(int64_t(box.xmax) - box.xmin, int64_t(box.ymax) - box.ymin);
  if (c > 0.6) {
    if (m > 3000) a.absolute_tolerance = double(std::min<int64_t>(3000, m / 20));
    else a.relative_tolerance = 0.01;
  } else if (c > 0.11) {
    a.relative_tolerance = 0.004;
  } else if (c > 0.025) {
    a.relative_tolerance = 0.002;
  } else {
    a.use_default = true;
  }
  return a;
}

// The kit takes edges that meet only at their ends. An outline may still meet itself a fraction of a
// unit away from a vertex (an arc that passes back across the edge it leaves, which the geometry
// takes as touching): the kit's chords of that arc would cross the edge, and no diagram is built.
// Each such meeting becomes a vertex of both edges first.
void split_at_own_meetings(lPOLYGROUP& group) {
  for (lPOLY* p = group.polygons; p; p = p->next) {
    const size_t edges = static_cast<size_t>(p->count);
    try {
      for (int round = 0; round < 8 && split_edges_at_crossings(*p, edges); ++round) {}
    } catch (const WORK_BOUND_EXCEPTION&) {
      // Too tangled to split within its bounds: fed as it is.
    }
    p->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  }
}

void feed_group(const lPOLYGROUP& group) {
  {
    lPOLYGROUP copy(group);
    split_at_own_meetings(copy);
    copy.set_orientation(true);
    for (const lPOLY* p = copy.polygons; p; p = p->next) {
      int32_t i = 0;
      for (int32_t k = 0; k < p->count && p->used > 0; ++k) {
        lSEG s;
        p->get_segment(s, i);
        if (s.is_arc()) {
          s.to_absolute();
          kit().add_arc({s.x1, s.y1}, {s.x2, s.y2}, {s.cx, s.cy}, s.is_ccw() ? 1 : -1);
        } else {
          kit().add_segment({s.x1, s.y1}, {s.x2, s.y2});
        }
        i = p->next_index(i);
      }
    }
  }
  // The kit chords every arc within VK_CHORD_TOLERANCE (1/8 unit), inside every tolerance this record
  // asks for; it is worked out for what the engine would ask of a kit with coarser chords.
  (void)arc_approximation_for(group);
  compute_diagram();
}

void collect_axis_edges(const lPOLYGROUP& group, double distance) {
  feed_group(group);
  axis_edges = new AXIS_EDGE_LIST();
  if (kit().diagram_attempts() == 0) return;  // nothing to build a diagram from
  if (kit().compute_medial_axis(AXIS_ANGLE_THRESHOLD, distance) != platform::VK_RESULT::ok) kit_failed();
  for (const platform::VK_AXIS_EDGE& e : kit().medial_axis()) {
    lSEG s = lSEG::line(even_coordinate(map_back(e.x1, KIT_SHIFT_X)), even_coordinate(map_back(e.y1, KIT_SHIFT_Y)),
                        even_coordinate(map_back(e.x2, KIT_SHIFT_X)), even_coordinate(map_back(e.y2, KIT_SHIFT_Y)));
    s.order_ends();
    axis_edges->AddHead(END_PTS{s.x1, s.y1, s.x2, s.y2});
  }
}

// ---- Exports ------------------------------------------------------------------------------------

extern "C" OSMIRAD_EXPORT CIRCLE get_maximum_inscribed_cicle(const lPOLYGROUP& group) {
  const lPOLY* outer = group.polygons;
  if (!outer) return CIRCLE{};
  int32_t head[ARC_HEAD_WORDS];
  if (!outer->next && (outer->is_circle(head) || outer->is_axis_rectangle())) return box_circle(*outer);
  return inscribed_circle_from_kit(group);
}

extern "C" OSMIRAD_EXPORT AXIS_EDGE_LIST* generate_medial_axis(const lPOLYGROUP& group, bool raw, unsigned int d) {
  reset_job();
  const double D = 2.0 * d;
  try {
    collect_axis_edges(group, raw ? 0 : D);
    free_kit_data();
    build_edge_index();
    if (raw) {
      edge_index->for_each(edge_index->root, [](BBNODE<STRAND_EDGE>& e) {
        axis_edges->AddHead(END_PTS{e.item.a.x, e.item.a.y, e.item.b.x, e.item.b.y});
      });
      delete edge_index;
      edge_index = nullptr;
    } else {
      build_strands(D, false);
      strands_to_axis_edges();
    }
    while (end_points->count > 0) {
      const lPOINT p = end_points->RemoveHead();
      axis_edges->AddHead(END_PTS{p.x, p.y, p.x, p.y});
    }
    delete end_points;
    end_points = nullptr;
  } catch (...) {
    release_job();
    throw;
  }
  AXIS_EDGE_LIST* result = axis_edges;
  axis_edges = nullptr;  // the caller's now
  return result;
}

extern "C" OSMIRAD_EXPORT AXIS_POINT_LIST* get_medial_axis_endpoints(const lPOLYGROUP& group, unsigned int d) {
  reset_job();
  const double D = 2.0 * d;
  try {
    collect_axis_edges(group, D);
    free_kit_data();
    build_edge_index();
    delete axis_edges;
    axis_edges = nullptr;
    build_strands(D, true);
    if (end_points->count == 0) {
      lPOINT c;
      group.get_center(c);
      end_points->AddHead(c);
    }
  } catch (...) {
    release_job();
    throw;
  }
  AXIS_POINT_LIST* result = end_points;
  end_points = nullptr;  // the caller's now
  return result;
}
