#include "analysis/edge_analyses.h"

#include <algorithm>
#include <tuple>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_text.h"
#include "formats/rout_builder.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/outline_distance.h"
#include "geometry/prepared_group.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/walks.h"
#include "utility/progress.h"

namespace {

bool by_address(const DBP& a, const DBP& b) { return std::tie(a.bucket, a.record) < std::tie(b.bucket, b.record); }

bool collect_outline_edge(void* arg) {
  auto& edges = *static_cast<std::vector<ROUT_EDGE>*>(arg);
  // No reach: only ends that meet exactly join, so a gap in the outline stays a gap.
  if (std::optional<ROUT_EDGE> e = rout_edge_of(current_element, 0)) edges.push_back(*e);
  return true;
}

struct OUTLINE {
  std::vector<ROUT_CHAIN> paths;
  std::unique_ptr<lPOLY> polygon;  // set when the layer forms exactly one path
};

// The outline layer's selection is dropped, as these commands always have; its paths are read from
// both tables all the same.
OUTLINE single_outline(int layer) {
  deselect_layer(layer);
  OUTLINE outline{outline_paths(layer), nullptr};
  if (outline.paths.size() == 1) outline.polygon = outline_polygon(outline.paths.front());
  return outline;
}

// A piece of merged copper lies where its elements do, give or take the boolean engine's rounding.
constexpr uint32_t COPPER_REACH_MARGIN = 16;

// The least distance from the area of the layer's elements (dark or clear, whatever their level) to
// the outline, which no piece of the layer's merged copper comes nearer than (less the margin).
// An element is measured by its box, and by its own outline when the box comes nearer than `below`
// (a pour whose box takes in a notch or a corner of the outline); only those are built.
struct ELEMENT_REACH {
  const pkPOLY& edge;
  lPOINT edge_point;  // a point on the outline
  uint32_t below;
  bool bound_follows;              // below drops to the nearest found (the closest copper)
  bool stop_when_near;             // the walk stops at the first element below, or outside (the listing)
  uint32_t nearest = NO_DISTANCE;  // NO_DISTANCE: none below `below`
  bool outside = false;            // some element lies outside the outline
};

// The distance of an area to the outline when below `below`: 0 when the outline lies in it.
uint32_t area_distance(const ELEMENT_REACH& r, const pkPOLY& area) {
  if (area.contains_point(r.edge_point.x, r.edge_point.y)) return 0;
  return distance_below(r.edge, area, r.below);
}

// Notes an area's distance (from area_distance); inner is a point of the area.
void note_distance(ELEMENT_REACH& r, uint32_t d, const lPOINT& inner) {
  if (d == NO_DISTANCE) {
    // Farther than below: the area lies wholly on one side of the outline.
    if (!r.edge.contains_point(inner.x, inner.y)) r.outside = true;
    return;
  }
  r.nearest = std::min(r.nearest, d);
  if (r.bound_follows) r.below = r.nearest;
}

bool element_reach(void* arg) {
  auto& r = *static_cast<ELEMENT_REACH*>(arg);
  poll_user_cancel();
  lRECT box;
  dbp_bbox(current_element, box, true);
  if (!box.is_ordered()) return true;
  const auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -COORD_LIMIT, COORD_LIMIT)); };
  const lRECT b{at(int64_t{box.xmin} + repeat_offset.x), at(int64_t{box.ymin} + repeat_offset.y),
                at(int64_t{box.xmax} + repeat_offset.x), at(int64_t{box.ymax} + repeat_offset.y)};
  const lPOINT centre{int32_t((int64_t{b.xmin} + b.xmax) / 2), int32_t((int64_t{b.ymin} + b.ymax) / 2)};
  if (r.below != NO_DISTANCE) {
    // No edge of the outline within below of the box: it lies wholly on one side, that far.
    const int64_t reach = r.below;
    const lRECT near{at(b.xmin - reach), at(b.ymin - reach), at(b.xmax + reach), at(b.ymax + reach)};
    if (!r.edge.walk_edges_in_box(
            near, [](lPOLY*, int32_t, void*) { return true; }, nullptr)) {
      note_distance(r, NO_DISTANCE, centre);
      return !(r.stop_when_near && r.outside);
    }
  }
  const std::unique_ptr<lPOLY> corners(
      make_poly({{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}}));
  pkPOLY box_area(*corners);
  box_area.prepare();
  // A box without area (a point, a line) is measured by the element's own outline.
  const uint32_t d = box_area.is_empty() || !box_area.outer ? 0 : area_distance(r, box_area);
  if (d == NO_DISTANCE) {
    note_distance(r, d, centre);
  } else if (!each_placed_outline([&](const pkPOLY& shape) {
               note_distance(r, area_distance(r, shape), shape.group->polygons->vertex_point(0));
               return true;
             })) {
    // No outline to measure: the box decides, whichever side it lies on.
    r.nearest = std::min(r.nearest, d), r.outside = true;
  }
  return !(r.stop_when_near && (r.outside || r.nearest != NO_DISTANCE));
}

// The distance below which the layer's merged copper may come to the outline: 0 for a negative
// layer (its copper reaches its frame), NO_DISTANCE for a layer without elements.
uint32_t layer_reach(const pkPOLY& edge, int layer, uint32_t below, bool bound_follows, bool* outside) {
  if (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) {
    if (outside) *outside = true;
    return 0;
  }
  const lPOINT first = edge.group->polygons->vertex_point(0);
  ELEMENT_REACH r{edge, first, below, bound_follows, !bound_follows};
  const DBP saved = current_element;
  walk_layer_set_elements(3, LAYER_SET::single(layer), nullptr, element_reach, &r, true);
  current_element = saved;
  if (outside) *outside = r.outside;
  if (r.nearest == NO_DISTANCE) return NO_DISTANCE;
  return r.nearest > COPPER_REACH_MARGIN ? r.nearest - COPPER_REACH_MARGIN : 0;
}

// Each piece of the layer's merged copper, until each returns false.
template <class EACH>
void each_copper_piece(int layer, EACH&& each) {
  LAYER_POLY_SET set(layer, true);
  get_layer_polygons(set);
  POLYGROUP_PTR_LIST groups;
  set.group_ptr_list(groups);
  for (const lPOLYGROUP* g : groups.items) {
    poll_user_cancel();
    if (!each(*g)) break;
  }
}

// The layer's merged copper, listed where a piece is outside the outline or nearer than the limit.
// A layer whose elements all lie inside and farther than the limit has no such piece: it is passed
// without being merged.
void list_layer_clearances(const pkPOLY& edge, int layer) {
  quote->set_layer(layer);
  const uint32_t limit = static_cast<uint32_t>(report_limit);
  bool outside = false;
  if (layer_reach(edge, layer, limit + COPPER_REACH_MARGIN, false, &outside) == NO_DISTANCE && !outside) return;
  each_copper_piece(layer, [&](const lPOLYGROUP& g) {
    // Copper outside the board is listed whatever its distance.
    const lPOINT first = g.polygons->vertex_point(0);
    const bool out = !edge.contains_point(first.x, first.y);
    POINT_PAIR segment;
    const uint32_t d = edge_clearance(edge, g, out ? NO_DISTANCE : limit, segment);
    return (d == NO_DISTANCE && !out) || add_counted_result("%d, %s\n", layer, format_segment(segment).c_str());
  });
}

struct CLOSEST {
  uint32_t best = NO_DISTANCE;
  POINT_PAIR segment{0, 0, 0, 0};
  int layer = 0;
};

// The closest piece of copper is the first of the least distance in layer order and, within a layer,
// in piece order. The layers are merged nearest first by the reach of their elements, until the
// next cannot come nearer than the closest piece found (nor as near from an earlier layer).
CLOSEST closest_copper(const pkPOLY& edge, const LAYER_SET& layers) {
  std::vector<std::pair<uint32_t, int>> order;
  layers.for_each_layer(
      [&](int layer) { order.emplace_back(layer_reach(edge, layer, NO_DISTANCE, true, nullptr), layer); });
  std::sort(order.begin(), order.end());
  CLOSEST closest;
  for (const auto& entry : order) {
    // Named apart: a lambda cannot take a structured binding.
    const uint32_t reach = entry.first;
    const int layer = entry.second;
    if (reach > closest.best || (reach == closest.best && layer > closest.layer)) break;
    quote->set_layer(layer);
    each_copper_piece(layer, [&](const lPOLYGROUP& g) {
      // A tie goes to the earlier layer. The pair found does not depend on the bound above it.
      const uint32_t below = layer < closest.layer && closest.best != NO_DISTANCE ? closest.best + 1 : closest.best;
      POINT_PAIR segment;
      const uint32_t d = edge_clearance(edge, g, below, segment);
      if (d != NO_DISTANCE) closest = {d, segment, layer};
      return true;
    });
  }
  return closest;
}

void run_edge_clearance(bool only_worst) {
  const int outline_layer = next_layer();
  if (!only_worst) report_limit = next_nonneg_distance();
  LAYER_SET layers = next_layer_set(true, false);
  layers.set(outline_layer, false);
  COMPUTE_SCOPE scope(layers, ANALYSIS_CANCEL_THRESHOLD);
  const OUTLINE outline = single_outline(outline_layer);
  if (!outline.polygon) {
    add_result("No path\n");
    return;
  }
  pkPOLY edge(*outline.polygon);
  edge.prepare();
  if (!only_worst) {
    layers.for_each_layer([&](int layer) { list_layer_clearances(edge, layer); });
    return;
  }
  const CLOSEST closest = closest_copper(edge, layers);
  if (closest.best == NO_DISTANCE) {
    add_result("No path\n");
    return;
  }
  add_result("%d, %s\n", closest.layer, format_segment(closest.segment).c_str());
}

}  // namespace

uint32_t edge_clearance(const pkPOLY& edge, const lPOLYGROUP& group, uint32_t below, POINT_PAIR& segment) {
  pkPOLY copper(group);
  copper.prepare();
  const uint32_t d = distance_below(edge, copper, below);
  segment = d == NO_DISTANCE || distance_best_pair.x1 == NO_POINT ? POINT_PAIR{0, 0, 0, 0} : distance_best_pair;
  return d;
}

std::vector<ROUT_CHAIN> outline_paths(int layer) {
  std::vector<ROUT_EDGE> edges;
  // The outline's selected elements draw it too (the design-rules check reads it as it stands).
  walk_layer_set_elements(3, LAYER_SET::single(layer), nullptr, collect_outline_edge, &edges, false);
  std::vector<ROUT_CHAIN> paths;
  build_rout_chains(edges, true, [&](const ROUT_CHAIN& chain) {
    paths.push_back(chain);
    return true;
  });
  return paths;
}

size_t main_outline_path(const std::vector<ROUT_CHAIN>& paths) {
  size_t main = 0;
  int64_t largest = -1;
  for (size_t i = 0; i < paths.size(); ++i) {
    lRECT box = lRECT::empty();
    for (const lSEG& s : paths[i].outline) {
      const POINT_PAIR ends = travel_ends(s);
      box.extend(ends.x1, ends.y1);
      box.extend(ends.x2, ends.y2);
    }
    const int64_t side = std::max(int64_t(box.xmax) - box.xmin, int64_t(box.ymax) - box.ymin);
    if (side > largest) largest = side, main = i;
  }
  return main;
}

std::unique_ptr<lPOLY> outline_polygon(const ROUT_CHAIN& path) {
  const std::unique_ptr<pkPOLY_D> made(path_from_chain(path.outline, 1, COMPENSATION_NONE, path.closed));
  if (!made || !made->line) return nullptr;
  auto polygon = std::make_unique<lPOLY>(*made->line);
  polygon->flags &= ~POLY_OPEN;
  return polygon;
}

void OutlineIsUnbrokenPath() {
  const int layer = next_layer();
  select_all_elements(false);
  const std::vector<ROUT_CHAIN> paths = outline_paths(layer);
  if (paths.empty()) {
    add_result("None\n");
    return;
  }
  const ROUT_CHAIN& main = paths[main_outline_path(paths)];
  if (!main.closed) {
    const POINT_PAIR ends = travel_ends(main.outline.back());
    add_result("Open, %s\n", format_result_point({ends.x2, ends.y2}).c_str());
    return;
  }
  const std::unique_ptr<lPOLY> polygon = outline_polygon(main);
  if (polygon && is_self_intersecting(*polygon, false)) {
    add_result("Intersects, %s\n", format_result_point(last_intersection_point).c_str());
    return;
  }
  add_result("Closed\n");
  struct STRAYS {
    std::vector<DBP> on_path;
    bool full = false;
  } strays{main.elements};
  std::sort(strays.on_path.begin(), strays.on_path.end(), by_address);
  // Everything was deselected above; both tables are walked all the same.
  walk_layer_set_elements(
      3, LAYER_SET::single(layer), nullptr,
      [](void* arg) {
        auto& s = *static_cast<STRAYS*>(arg);
        if (std::binary_search(s.on_path.begin(), s.on_path.end(), current_element, by_address)) return true;
        // The listing stops quietly at the error limit.
        if (quote->result_count >= quote->error_limit) return false;
        add_counted_result("%s\n", element_text(current_element).c_str());
        return true;
      },
      &strays, false);
}

void MinimumEdgeClearance() { run_edge_clearance(false); }

void GetMinimumEdgeClearance() { run_edge_clearance(true); }
