#include "geometry/cut_in_bridges.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/prepared_group.h"

namespace {

uint64_t point_key(const lPOINT& p) {
  return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y);
}

// A straight edge by its ends in point-key order, so that the two senses of one line sort together.
struct UNDIRECTED_EDGE {
  uint64_t low = 0, high = 0;
  bool forward = false;  // runs from low to high
  int32_t entry = 0;     // position in the entry list
};

// Marks the edges that cancel: for each line, as many forward as backward traversals.
std::vector<bool> opposite_edge_pairs(const lPOLY& p, const std::vector<int32_t>& starts) {
  const size_t n = starts.size();
  std::vector<UNDIRECTED_EDGE> edges;
  edges.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    if (p.is_arc_entry(starts[k])) continue;
    const uint64_t from = point_key(p.vertex_point(starts[k]));
    const uint64_t to = point_key(p.vertex_point(starts[(k + 1) % n]));
    if (from == to) continue;
    edges.push_back({std::min(from, to), std::max(from, to), from < to, static_cast<int32_t>(k)});
  }
  std::sort(edges.begin(), edges.end(), [](const UNDIRECTED_EDGE& a, const UNDIRECTED_EDGE& b) {
    if (a.low != b.low) return a.low < b.low;
    if (a.high != b.high) return a.high < b.high;
    return a.entry < b.entry;
  });
  std::vector<bool> dropped(n, false);
  std::vector<int32_t> forward, backward;
  for (size_t run = 0; run < edges.size();) {
    size_t end = run;
    forward.clear();
    backward.clear();
    for (; end < edges.size() && edges[end].low == edges[run].low && edges[end].high == edges[run].high; ++end)
      (edges[end].forward ? forward : backward).push_back(edges[end].entry);
    for (size_t i = 0; i < std::min(forward.size(), backward.size()); ++i) {
      dropped[static_cast<size_t>(forward[i])] = true;
      dropped[static_cast<size_t>(backward[i])] = true;
    }
    run = end;
  }
  return dropped;
}

// A maximal run of kept edges, as positions in the entry list (last may wrap below first).
struct EDGE_RUN {
  size_t first = 0, last = 0;
  int32_t next_run = -1;
  bool linked_to = false;
  bool traced = false;
};

}  // namespace

lPOLYGROUP* split_cut_in_rings(const lPOLY& outline) {
  if (outline.used <= 0 || (outline.flags & POLY_OPEN) || outline.count < 4) return nullptr;
  std::vector<int32_t> starts;
  starts.reserve(static_cast<size_t>(outline.count));
  for (int32_t i = 0; i < outline.used; i = outline.points[i] == NO_POINT ? i + ARC_ENTRY_WORDS : i + 2)
    starts.push_back(i);
  const size_t n = starts.size();
  const std::vector<bool> dropped = opposite_edge_pairs(outline, starts);
  const auto first_dropped = std::find(dropped.begin(), dropped.end(), true);
  if (first_dropped == dropped.end()) return nullptr;

  // Runs in outline order, starting after a dropped edge so that none wraps past the start unseen.
  const size_t origin = static_cast<size_t>(first_dropped - dropped.begin());
  std::vector<EDGE_RUN> runs;
  for (size_t step = 1; step <= n; ++step) {
    const size_t k = (origin + step) % n;
    if (dropped[k]) continue;
    if (step > 1 && !dropped[(k + n - 1) % n]) runs.back().last = k;
    else runs.push_back({k, k});
  }
  if (runs.empty()) return nullptr;

  // Each run continues with the one run that leaves the point where it ends.
  std::unordered_map<uint64_t, int32_t> run_leaving;
  run_leaving.reserve(runs.size() * 2);
  for (size_t r = 0; r < runs.size(); ++r) {
    if (!run_leaving.emplace(point_key(outline.vertex_point(starts[runs[r].first])), static_cast<int32_t>(r)).second)
      return nullptr;
  }
  for (EDGE_RUN& run : runs) {
    const auto found = run_leaving.find(point_key(outline.vertex_point(starts[(run.last + 1) % n])));
    if (found == run_leaving.end() || runs[static_cast<size_t>(found->second)].linked_to) return nullptr;
    run.next_run = found->second;
    runs[static_cast<size_t>(found->second)].linked_to = true;
  }

  struct RING {
    std::unique_ptr<lPOLY> polygon;
    double area = 0;
  };
  std::vector<RING> rings;
  std::vector<int32_t> ranges;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].traced) continue;
    ranges.clear();
    for (size_t k = r; !runs[k].traced; k = static_cast<size_t>(runs[k].next_run)) {
      runs[k].traced = true;
      const size_t after_last = runs[k].last + 1;
      ranges.push_back(starts[runs[k].first]);
      ranges.push_back(after_last == n ? outline.used : starts[after_last]);
    }
    auto ring = std::make_unique<lPOLY>(outline, ranges.data(), static_cast<int32_t>(ranges.size()));
    if (ring->is_degenerate()) return nullptr;
    const double area = ring->signed_area();
    if (area == 0) return nullptr;
    rings.push_back({std::move(ring), area});
  }

  const auto outer = std::max_element(
      rings.begin(), rings.end(), [](const RING& a, const RING& b) { return std::fabs(a.area) < std::fabs(b.area); });
  const double sense = outer->area > 0 ? 1.0 : -1.0;
  for (const RING& ring : rings)
    if (&ring != &*outer && ring.area * sense > 0) return nullptr;
  std::sort(rings.begin(), rings.end(),
            [sense](const RING& a, const RING& b) { return a.area * sense > b.area * sense; });
  auto group = std::make_unique<lPOLYGROUP>(rings.front().polygon.release());
  for (size_t i = rings.size(); i-- > 1;) group->add_hole(rings[i].polygon.release());
  return group.release();
}

lPOLYGROUP* open_cut_in_group(const lPOLYGROUP& group) {
  if (!group.polygons || group.polygons->next) return nullptr;
  std::unique_ptr<lPOLYGROUP> opened(split_cut_in_rings(*group.polygons));
  if (!opened) return nullptr;
  opened->net = group.net;
  opened->clean();
  if (opened->is_degenerate() || is_self_intersecting(*opened, false)) return nullptr;
  // Rings that do not meet are nested or apart: each hole must lie inside the outer ring.
  pkPOLY_PG outer{build_edge_box_tree(opened->polygons), opened->polygons};
  bool holes_inside = true;
  for (const lPOLY* h = opened->polygons->next; h && holes_inside; h = h->next) {
    const lPOINT v = h->vertex_point(0);
    holes_inside = outer.contains_point(v.x, v.y);
  }
  outer.free_tree();
  return holes_inside ? opened.release() : nullptr;
}
