#include "analysis/trace_width.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/spacing_analyses.h"
#include "geometry/distance.h"
#include "geometry/edge_pairs.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/narrow_place.h"
#include "geometry/narrowest_width.h"
#include "geometry/outline_distance.h"
#include "geometry/prepared_group.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "utility/progress.h"

namespace {
constexpr int32_t GAP_TREE_DEPTH = 7;
// The least distance of a negative layer's frame from its shapes, as the layers' conversion keeps it.
constexpr int32_t NEGATIVE_FRAME_MARGIN = 1000;
constexpr int32_t EDGES_PER_PROGRESS_NOTE = 512;

lRECT gap_box(const POINT_PAIR& g) {
  return {std::min(g.x1, g.x2), std::min(g.y1, g.y2), std::max(g.x1, g.x2), std::max(g.y1, g.y2)};
}

class REMOVE_TOO_CLOSE : public ELEMENT_PICKER_FRAME<GAP_VIOLATION> {
 public:
  POINT_PAIR query;
  int32_t separation = 0;
  int32_t removed = 0;
  bool pick(GAP_VIOLATION& stored) override {
    if (straight_segment_distance(query, stored.gap()) > separation) return false;
    ++removed;
    return true;
  }
};

void collect_leaves(const EDGE_BOX_NODE* node, std::vector<const EDGE_BOX_NODE*>& out) {
  if (!node) return;
  if (node->is_leaf()) {
    out.push_back(node);
    return;
  }
  collect_leaves(node->left, out);
  collect_leaves(node->right, out);
}

// Two straight edges side by side are closest along the whole stretch where they overlap; the pair
// found first may be at an end of it, next to a bend, where the corner tests would throw it away. The
// middle of the overlap stands for the stretch when it is no more than 1 unit farther.
POINT_PAIR centred_gap(const lSEG& e, const lSEG& f, const POINT_PAIR& gap, uint32_t d) {
  const double ex = static_cast<double>(e.x2) - e.x1, ey = static_cast<double>(e.y2) - e.y1;
  const double len2 = ex * ex + ey * ey;
  if (e.is_arc() || f.is_arc() || len2 == 0) return gap;
  auto along_e = [&](double x, double y) { return std::clamp(((x - e.x1) * ex + (y - e.y1) * ey) / len2, 0.0, 1.0); };
  const double t = (along_e(f.x1, f.y1) + along_e(f.x2, f.y2)) / 2;
  const lPOINT p{static_cast<int32_t>(std::lround(e.x1 + t * ex)), static_cast<int32_t>(std::lround(e.y1 + t * ey))};
  lPOINT q;
  f.closest_point(q, p.x, p.y);
  const POINT_PAIR middle{p.x, p.y, q.x, q.y};
  return static_cast<uint32_t>(segment_length(middle)) <= d + 1 ? middle : gap;
}

// The best partner of one edge: the nearest edge across the copper.
struct EDGE_SEARCH {
  const pkPOLY& prepared;
  uint32_t limit;
  POLY_EDGE_REF e;
  uint32_t best;
  POINT_PAIR best_gap{};
  POLY_EDGE_REF best_f{};

  void evaluate(const POLY_EDGE_REF& f) {
    if (e.polygon == f.polygon && edge_adjacency(e, f) != 0) return;
    lSEG se, sf;
    e.get_segment(se);
    f.get_segment(sf);
    const int32_t signed_d = segment_distance(se, sf);
    if (signed_d < 0) return;
    const uint32_t d = static_cast<uint32_t>(signed_d);
    if (d >= best) return;
    const POINT_PAIR gap = centred_gap(se, sf, closest_pair, d);
    if (!facing(gap, e, f)) return;
    // The gap must leave both edges into the copper; across a hole or a slot it measures nothing.
    if (corner_artifact(gap, e, f)) return;
    if (e.polygon == f.polygon) {
      if (!gap_inside(prepared, gap)) return;
      if (near_straight_corner(e, {gap.x1, gap.y1}) || near_straight_corner(f, {gap.x2, gap.y2})) return;
      const double tolerance = std::min(14.0 * d, 3.0 * limit);
      if (short_boundary(*e.polygon, {gap.x1, gap.y1}, e.index, {gap.x2, gap.y2}, f.index, tolerance)) return;
    }
    best = d;
    best_gap = gap;
    best_f = f;
  }
};

// The copy of the group without the polygons too small to hold a narrow place of interest; null when
// the outer one is among them.
lPOLYGROUP* copy_without_tiny_polygons(const lPOLYGROUP& group, uint32_t limit) {
  auto copy = std::make_unique<lPOLYGROUP>(group);
  const double threshold = static_cast<double>(limit) * limit / 10;
  if (threshold <= 0) return copy.release();
  auto tiny = [](lPOLY* p, void* t) { return std::fabs(p->signed_area()) < *static_cast<const double*>(t); };
  if (!copy->polygons || tiny(copy->polygons, const_cast<double*>(&threshold))) return nullptr;
  copy->remove_holes_if(tiny, const_cast<double*>(&threshold), 0x7FFFFFFF);
  return copy.release();
}
}  // namespace

FILTERED_DIM_VIOLATION_COLLECTOR::FILTERED_DIM_VIOLATION_COLLECTOR(const lRECT& group_box,
                                                                   DIM_VIOLATION_COLLECTOR& inner_collector)
    : inner(inner_collector) {
  stored.init(group_box, 0);
  stored.depth = GAP_TREE_DEPTH;
}

bool FILTERED_DIM_VIOLATION_COLLECTOR::ARE_TOO_CLOSE::interact(GAP_VIOLATION& stored) {
  return straight_segment_distance(query, stored.gap()) <= separation;
}

void FILTERED_DIM_VIOLATION_COLLECTOR::add(const POINT_PAIR& gap, bool severity, uint32_t distance) {
  const int32_t separation = static_cast<int32_t>(std::rint(distance * 0.5));
  lRECT near_box = gap_box(gap);
  near_box.inflate(separation);
  if (distance >= smallest) {
    ARE_TOO_CLOSE near;
    near.query = gap;
    near.separation = separation;
    near.box = near_box;
    if (stored.interact_walk(stored.root, near)) return;
  } else {
    smallest = distance;
    REMOVE_TOO_CLOSE remove;
    remove.query = gap;
    remove.separation = separation;
    remove.frame = near_box;
    stored.remove_picked_in_frame(stored.root, remove);
    stored_count -= remove.removed;
  }
  stored.insert_entry({GAP_VIOLATION{gap.x1, gap.y1, gap.x2, gap.y2, static_cast<uint8_t>(severity)}, gap_box(gap)});
  ++stored_count;
}

void FILTERED_DIM_VIOLATION_COLLECTOR::call(GAP_VIOLATION& gap) { inner.collect(gap.gap(), gap.severity != 0, 0); }

void FILTERED_DIM_VIOLATION_COLLECTOR::flush() {
  // Taken out of the tree first: the inner collector may end the search by throwing.
  std::vector<GAP_VIOLATION> gaps;
  stored.for_each(stored.root, [&](BBNODE<GAP_VIOLATION>& node) { gaps.push_back(node.item); });
  stored.free_root();
  stored_count = 0;
  for (GAP_VIOLATION& g : gaps) call(g);
}

void check_group_width(WIDTH_REQUEST& request, const lPOLYGROUP& group) {
  const uint32_t limit = request.limit;
  pkPOLY prepared(copy_without_tiny_polygons(group, limit));
  if (prepared.is_empty()) return;
  request.second_limit = 0;
  POINT_PAIR estimate_segment;
  if (min_width(*prepared.group, estimate_segment) >= limit) return;
  prepared.prepare(true);

  const EDGE_BOX_TREE tree(prepared.group);
  std::vector<const EDGE_BOX_NODE*> edges;
  collect_leaves(tree.root, edges);
  lRECT group_box;
  bbox_of_polygroups(group_box, prepared.group);
  FILTERED_DIM_VIOLATION_COLLECTOR filtered(group_box, *request.collector);
  const lPOLY* outer = prepared.group->polygons;

  int32_t remaining = static_cast<int32_t>(edges.size());
  for (const EDGE_BOX_NODE* leaf : edges) {
    poll_user_cancel();
    if (--remaining % EDGES_PER_PROGRESS_NOTE == 0) {
      char note[40];
      std::snprintf(note, sizeof note, "%d: %d", request.remaining_groups, remaining);
      progress_note_throttled(note);
    }
    EDGE_SEARCH search{prepared, limit, leaf->edge(), limit};
    lRECT box = leaf->box;
    box.inflate(static_cast<int32_t>(std::min<uint32_t>(limit, 0x3FFFFFFF)));
    edge_tree_walk_box(box, tree.root, [&](lPOLY* polygon, int32_t index) {
      search.evaluate({polygon, index});
      return false;
    });
    if (search.best < limit) {
      const bool severity = search.e.polygon == outer && search.best_f.polygon == outer;
      filtered.add(search.best_gap, severity, search.best);
    }
  }
  if (filtered.is_empty() && estimate_segment.x1 != NO_POINT) request.collector->collect(estimate_segment, true, 0);
  filtered.flush();
}

void find_narrow_places(WIDTH_REQUEST& request, const POLYGROUP_LIST& groups) {
  request.remaining_groups = groups.count();
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    poll_user_cancel();
    --request.remaining_groups;
    check_group_width(request, *g);
  }
}

namespace {

// Every gap outside the blank-out areas becomes a counted violation line.
class MTW_COLLECTOR : public DIM_VIOLATION_COLLECTOR {
 public:
  void collect(const POINT_PAIR& gap, bool severity, int) override {
    if (!blankouts.covers_segment(gap)) write_counted_violation(gap, severity ? 1 : 0);
  }

 private:
  BLANKOUT_INDEX blankouts;
};

// Keeps the narrowest gap of severity 1 per layer; flush writes it.
class GET_MTW_COLLECTOR : public DIM_VIOLATION_COLLECTOR {
 public:
  int32_t search_layer = 0;

  void collect(const POINT_PAIR& gap, bool severity, int) override {
    if (!severity) return;
    if (search_layer != layer) {
      flush();
      layer = search_layer;
      best_width = NO_BEST;
    }
    const uint32_t width = static_cast<uint32_t>(segment_length(gap));
    if (width < best_width) best_width = width, best_gap = gap;
  }
  bool holds_best() const { return layer == search_layer && best_width != NO_BEST; }
  void flush() {
    if (layer <= 0 || best_width == NO_BEST) return;
    add_result("%d, %s\n", layer, format_segment(best_gap).c_str());
    layer = -1;
    best_width = NO_BEST;
  }

 private:
  static constexpr uint32_t NO_BEST = 0xFFFFFFFFu;
  int32_t layer = -1;
  POINT_PAIR best_gap{};
  uint32_t best_width = NO_BEST;
};

// The layer's groups in the set's order.
void copy_layer_groups(const LAYER_POLY_SET& set, POLYGROUP_LIST& out) {
  POLYGROUP_PTR_LIST groups;
  set.group_ptr_list(groups);
  for (auto it = groups.items.rbegin(); it != groups.items.rend(); ++it) out.push_front(new lPOLYGROUP(**it));
}

// The copper of a negative layer is the plane round its drawn shapes, and where the plane ends is
// not known. The frame the conversion puts round the shapes is no edge of the board's copper: it
// stands as far from them as they reach across and beyond the limit, so that the strip between it
// and the shapes is never a narrow place of its own.
void width_polygons(LAYER_POLY_SET& set) {
  if (!(layer_attrs[set.layer].cfg.state & LAYER_NEGATIVE)) {
    get_layer_polygons(set);
    return;
  }
  get_drawn_layer_polygons(set);
  set.tree_to_list();
  lRECT box;
  bbox_of_polygroups(box, set.groups.first);
  if (!box.is_ordered()) return;
  const int64_t margin = std::max<int64_t>({int64_t{box.xmax} - box.xmin, int64_t{box.ymax} - box.ymin, 0}) +
                         std::max(report_limit, NEGATIVE_FRAME_MARGIN);
  auto out = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -COORD_LIMIT, COORD_LIMIT)); };
  negative_to_positive(
      set, {out(box.xmin - margin), out(box.ymin - margin), out(box.xmax + margin), out(box.ymax + margin)});
}

bool narrow_places_of_layer(int layer, void* arg) {
  quote->progress_for_layer(layer, "MTW in layer %s");
  LAYER_POLY_SET set(layer, true);
  width_polygons(set);
  POLYGROUP_LIST groups;
  copy_layer_groups(set, groups);
  WIDTH_REQUEST request;
  request.limit = static_cast<uint32_t>(report_limit);
  request.collector = static_cast<DIM_VIOLATION_COLLECTOR*>(arg);
  find_narrow_places(request, groups);
  return true;
}

bool narrowest_of_layer(int layer, void* arg) {
  auto* collector = static_cast<GET_MTW_COLLECTOR*>(arg);
  quote->progress_for_layer(layer, "Processing layer %s");
  LAYER_POLY_SET set(layer, true);
  width_polygons(set);
  POLYGROUP_LIST groups;
  copy_layer_groups(set, groups);
  POINT_PAIR narrowest;
  narrowest_place(groups, narrowest);
  const int32_t width = segment_length(narrowest);
  if (!collector || width == 0 || width > report_limit) {
    add_result("%d, %s\n", layer, format_segment(narrowest).c_str());
    return true;
  }
  collector->search_layer = layer;
  WIDTH_REQUEST request;
  request.limit = static_cast<uint32_t>(report_limit);
  request.collector = collector;
  find_narrow_places(request, groups);
  if (!collector->holds_best()) add_result("%d, %s\n", layer, format_segment({0, 0, report_limit, 0}).c_str());
  return true;
}

constexpr int32_t SMALLEST_SEARCHED_LIMIT = 8;

}  // namespace

void MinimumTraceWidth() {
  read_two_limits();
  if (report_limit <= SMALLEST_SEARCHED_LIMIT) return;
  MTW_COLLECTOR collector;
  for_each_layer_with_progress(narrow_places_of_layer, static_cast<DIM_VIOLATION_COLLECTOR*>(&collector));
}

void GetMinimumTraceWidth() {
  report_limit = next_nonneg_distance();
  if (report_limit <= SMALLEST_SEARCHED_LIMIT) {
    for_each_layer_with_progress(narrowest_of_layer, nullptr);
    return;
  }
  GET_MTW_COLLECTOR collector;
  for_each_layer_with_progress(narrowest_of_layer, &collector);
  collector.flush();
}
