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

struct CLEARANCE_RUN {
  pkPOLY* edge;
  bool only_worst;
  uint32_t best = NO_DISTANCE;
  POINT_PAIR best_segment{0, 0, 0, 0};
  int best_layer = 0;
};

bool clearance_of_layer(int layer, void* arg) {
  auto& run = *static_cast<CLEARANCE_RUN*>(arg);
  quote->set_layer(layer);
  LAYER_POLY_SET set(layer, true);
  get_layer_polygons(set);
  POLYGROUP_PTR_LIST groups;
  set.group_ptr_list(groups);
  for (const lPOLYGROUP* g : groups.items) {
    poll_user_cancel();
    POINT_PAIR segment;
    if (run.only_worst) {
      const uint32_t d = edge_clearance(*run.edge, *g, run.best, segment);
      if (d < run.best) run.best = d, run.best_segment = segment, run.best_layer = layer;
      continue;
    }
    // Copper outside the board is listed whatever its distance.
    const lPOINT first = g->polygons->vertex_point(0);
    const bool outside = !run.edge->contains_point(first.x, first.y);
    const uint32_t d =
        edge_clearance(*run.edge, *g, outside ? NO_DISTANCE : static_cast<uint32_t>(report_limit), segment);
    if (d == NO_DISTANCE && !outside) continue;
    if (!add_counted_result("%d, %s\n", layer, format_segment(segment).c_str())) break;
  }
  return true;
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
  CLEARANCE_RUN run{&edge, only_worst};
  layers.for_each(clearance_of_layer, &run);
  if (!only_worst) return;
  if (run.best == NO_DISTANCE) {
    add_result("No path\n");
    return;
  }
  add_result("%d, %s\n", run.best_layer, format_segment(run.best_segment).c_str());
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
