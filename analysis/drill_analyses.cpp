/*
 * Gathers drilled holes into groups, then tells how near they stand to each other and how they sit
 * in a layer's copper. collect_holes comes first; the searches and checks name a hole by group and
 * index, so the groups must stay unchanged while such references are in use. Pair searches compare
 * centre points, while the copper checks move one circle per group from hole to hole and measure
 * it against polygons. The order number given at collection settles ties and prevents double
 * listing.
 */
#include "analysis/drill_analyses.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "analysis/spacing_analyses.h"
#include "geometry/distance.h"
#include "geometry/intersection_tests.h"
#include "geometry/outline_distance.h"
#include "geometry/polygon.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/nc_tools.h"
#include "model/walks.h"
#include "utility/progress.h"

namespace {

// State passed through the walk's void pointer: hole_bucket picks the group and add_hole appends
// to it, so a bucket's callback must run before those of its elements.
struct COLLECTING {
  std::vector<HOLE_GROUP>* groups = nullptr;
  uint32_t group = 0;  // the group of the current bucket
  uint32_t next_order = 0;
};

bool hole_bucket(EL_BUCKET* bucket, void* arg) {
  if (bucket->type != EL_PAD) return false;
  const APERTURE_SHAPE& shape = bucket_aperture_shape(bucket);
  if (shape.type != SHAPE_NC_TOOL) return false;
  auto& c = *static_cast<COLLECTING*>(arg);
  const int tool = shape.tool_number();
  // A tool number outside 1 to 255 gets size 0 instead of an index past the table.
  const uint32_t size = tool >= 1 && tool <= 255 ? nc_tool_table.size[tool] : 0;
  // Plated and non-plated holes of one size are checked differently: they never share a group.
  const bool plated = tool_is_plated(static_cast<uint32_t>(tool));
  auto& groups = *c.groups;
  const auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const HOLE_GROUP& g) { return g.size == size && tool_is_plated(g.tool) == plated; });
  if (it == groups.end()) {
    groups.push_back({{}, static_cast<uint32_t>(tool), size});
    // An index is kept rather than a pointer, since a later push_back may move the groups.
    c.group = static_cast<uint32_t>(groups.size() - 1);
  } else {
    c.group = static_cast<uint32_t>(it - groups.begin());
  }
  return true;
}

// Numbering runs on across groups: if the third hole visited is the first of a second group, it
// still gets order 2.
bool add_hole(void* arg) {
  auto& c = *static_cast<COLLECTING*>(arg);
  lPOINT p;
  dbp_anchor_point_repeated(current_element, p);
  (*c.groups)[c.group].holes.push_back({current_element, p.x, p.y, c.next_order++});
  return true;
}

// Works in 64 bits and clamps, so a box near the end of the coordinate range stops there instead
// of wrapping: x = 2147483000 with d = 1000 gives xmax 2147483647.
lRECT grown(int32_t x, int32_t y, int64_t d) {
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(x - d), clamp(y - d), clamp(x + d), clamp(y + d)};
}

int64_t squared_gap(const HOLE_RECORD& a, const HOLE_RECORD& b) {
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
  return dx * dx + dy * dy;
}

// A hole's circle, built once per size and moved from hole to hole.
class HOLE_CIRCLE {
 public:
  explicit HOLE_CIRCLE(uint32_t size) : circle_(lPOLY(0, 0, static_cast<int32_t>(std::max<uint32_t>(size, 2)))) {
    circle_.prepare(true);
  }
  // Moves by the difference from the last place, so at_ must follow each move. The same object
  // comes back each time: a reference kept from an earlier hole shows the new position.
  pkPOLY& at(int32_t x, int32_t y) {
    circle_.translate({x - at_.x, y - at_.y});
    at_ = {x, y};
    return circle_;
  }

 private:
  pkPOLY circle_;
  lPOINT at_{0, 0};
};

// Does a clearance void of the group (one of its holes) come within the void length of the circle?
bool void_near(pkPOLY& group, pkPOLY& circle, int32_t void_length) {
  if (!group.holes || !circle.outer) return false;
  const lRECT& cb = *circle.outer_box();
  // The grown box limits the exact distance test to holes that can be near enough.
  const lRECT query{cb.xmin - void_length, cb.ymin - void_length, cb.xmax + void_length, cb.ymax + void_length};
  return group.holes->query(
      group.holes->root,
      [&](HOLE_INDEX& index) {
        return distance_to(index.current->item.item, *circle.outer) <= static_cast<uint32_t>(void_length);
      },
      query);
}

}  // namespace

bool collect_holes(int drill_layer, std::vector<HOLE_GROUP>& groups) {
  groups.clear();
  if (drill_layer < 1 || drill_layer > MAX_LAYER) return false;
  COLLECTING c{&groups};
  // add_hole reads the global current_element during the walk, so the caller's value is put back
  // afterwards.
  const DBP saved = current_element;
  walk_layer_set_elements(3, LAYER_SET::single(drill_layer), hole_bucket, add_hole, &c, true);
  current_element = saved;
  // hole_bucket opens a group before an element of the bucket is seen, so a group can end up
  // without holes.
  std::erase_if(groups, [](const HOLE_GROUP& g) { return g.holes.empty(); });
  return c.next_order != 0;
}

// Only ids_ is reordered; the hole vector is held by reference, so it must outlive the index and
// stay unchanged.
HOLE_POINT_INDEX::HOLE_POINT_INDEX(const std::vector<HOLE_RECORD>& holes) : holes_(holes), ids_(holes.size()) {
  for (uint32_t i = 0; i < ids_.size(); ++i) ids_[i] = i;
  build(0, static_cast<uint32_t>(ids_.size()), 0);
}

// Puts the median at the middle of the range and switches axis at each level. With five holes,
// place 2 splits by x, then places 0 to 1 and 3 to 4 split by y. No nodes are stored: query relies
// on the same midpoint formula and starting axis.
void HOLE_POINT_INDEX::build(uint32_t lo, uint32_t hi, int axis) {
  if (hi - lo < 2) return;
  const uint32_t mid = lo + (hi - lo) / 2;
  std::nth_element(ids_.begin() + lo, ids_.begin() + mid, ids_.begin() + hi, [&](uint32_t a, uint32_t b) {
    return axis ? holes_[a].y < holes_[b].y : holes_[a].x < holes_[b].x;
  });
  build(lo, mid, axis ^ 1);
  build(mid + 1, hi, axis ^ 1);
}

void HOLE_POINT_INDEX::query(const lRECT& box, std::vector<uint32_t>& out) const {
  out.clear();
  query(0, static_cast<uint32_t>(ids_.size()), 0, box, out);
}

void HOLE_POINT_INDEX::query(uint32_t lo, uint32_t hi, int axis, const lRECT& box, std::vector<uint32_t>& out) const {
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const HOLE_RECORD& h = holes_[ids_[mid]];
    if (h.x >= box.xmin && h.x <= box.xmax && h.y >= box.ymin && h.y <= box.ymax) out.push_back(ids_[mid]);
    const int32_t at = axis ? h.y : h.x;
    const int32_t low = axis ? box.ymin : box.xmin, high = axis ? box.ymax : box.xmax;
    // Centres equal to the splitting one may lie on either side of it, so both comparisons let
    // equality through. The loop itself continues into the right half.
    if (low <= at) query(lo, mid, axis ^ 1, box, out);
    if (high < at) return;
    lo = mid + 1;
    axis ^= 1;
  }
}

void for_each_close_hole_pairs(const std::vector<HOLE_GROUP>& groups, uint32_t max_size, int32_t spacing,
                               const std::function<bool(const std::vector<HOLE_PAIR>&)>& fn) {
  std::vector<HOLE_POINT_INDEX> indexes;
  indexes.reserve(groups.size());
  for (const HOLE_GROUP& g : groups) indexes.emplace_back(g.holes);
  auto eligible = [&](uint32_t g) { return groups[g].size < max_size; };
  std::vector<uint32_t> found;
  std::vector<HOLE_PAIR> pairs;
  for (uint32_t ga = 0; ga < groups.size(); ++ga) {
    if (!eligible(ga)) continue;
    const HOLE_GROUP& A = groups[ga];
    // B may be A's own group. A group that is not eligible never takes the part of A, so its pairs
    // are listed here whatever their order.
    for (uint32_t gb = 0; gb < groups.size(); ++gb) {
      // For the threshold, sizes 20 and 25 with spacing 10 give (20 + 25 + 1) >> 1 = 23, plus 10,
      // so 33 for an exact 32.5.
      const HOLE_GROUP& B = groups[gb];
      // The centre distance at which the two edges are spacing apart, rounded up.
      const int64_t threshold = ((int64_t{A.size} + B.size + 1) >> 1) + spacing;
      for (uint32_t ia = 0; ia < A.holes.size(); ++ia) {
        poll_user_cancel();
        const HOLE_RECORD& a = A.holes[ia];
        indexes[gb].query(grown(a.x, a.y, threshold), found);
        pairs.clear();
        for (uint32_t ib : found) {
          const HOLE_RECORD& b = B.holes[ib];
          // Two eligible holes are listed once, from the later one; a itself never.
          if (eligible(gb) && b.order >= a.order) continue;
          // The box reaches farther at its corners than the threshold, so the centre distance,
          // rounded to the nearest unit, decides.
          const int64_t d = std::llround(std::sqrt(static_cast<double>(squared_gap(a, b))));
          if (d <= threshold) pairs.push_back({{ga, ia}, {gb, ib}, static_cast<uint32_t>(d)});
        }
        if (pairs.empty()) continue;
        std::sort(pairs.begin(), pairs.end(), [&](const HOLE_PAIR& x, const HOLE_PAIR& y) {
          return B.holes[x.b.index].order < B.holes[y.b.index].order;
        });
        // The vector is refilled for the next hole, so fn must copy what it keeps. False ends the
        // whole search, not just this group.
        if (!fn(pairs)) return;
      }
    }
  }
}

bool closest_hole_pair(const std::vector<HOLE_GROUP>& groups, HOLE_REF& first, HOLE_REF& second) {
  struct ITEM {
    int32_t x, y;
    uint32_t order;
    HOLE_REF ref;
  };
  std::vector<ITEM> items;
  for (uint32_t g = 0; g < groups.size(); ++g)
    for (uint32_t i = 0; i < groups[g].holes.size(); ++i) {
      const HOLE_RECORD& h = groups[g].holes[i];
      items.push_back({h.x, h.y, h.order, {g, i}});
    }
  if (items.size() < 2) return false;
  std::sort(items.begin(), items.end(),
            [](const ITEM& a, const ITEM& b) { return std::tie(a.x, a.y, a.order) < std::tie(b.x, b.y, b.order); });
  // Sweep in x with the points of the strip ordered by y.
  std::set<std::tuple<int32_t, uint32_t, uint32_t>> strip;  // {y, order, item}
  int64_t best = INT64_MAX;
  std::pair<uint32_t, uint32_t> best_orders{UINT32_MAX, UINT32_MAX};
  std::pair<uint32_t, uint32_t> best_items{0, 0};
  // The strip holds items left to i - 1. Those before left are too far behind for later points
  // too, because x only grows and reach never does.
  uint32_t left = 0;
  for (uint32_t i = 0; i < items.size(); ++i) {
    poll_user_cancel();
    const ITEM& p = items[i];
    // reach: the largest whole distance not above the best.
    const int64_t reach =
        best == INT64_MAX ? INT64_MAX / 4 : static_cast<int64_t>(std::sqrt(static_cast<double>(best))) + 1;
    // The one added to the truncated root keeps equally close pairs in view for the tie rule: a
    // best of 25 gives reach 6. Before a first pair is known, INT64_MAX / 4 admits every point and
    // leaves room for the arithmetic.
    while (left < i && int64_t{p.x} - items[left].x > reach) {
      strip.erase({items[left].y, items[left].order, left});
      ++left;
    }
    // Clamped before narrowing to the key's 32 bits, where a lower value would wrap and start the
    // scan at a wrong y.
    const int64_t ylo = std::max<int64_t>(INT32_MIN, int64_t{p.y} - reach);
    for (auto it = strip.lower_bound({static_cast<int32_t>(ylo), 0, 0}); it != strip.end(); ++it) {
      const auto& [y, order, k] = *it;
      if (int64_t{y} - p.y > reach) break;
      const int64_t dx = int64_t{p.x} - items[k].x, dy = int64_t{p.y} - y;
      const int64_t d2 = dx * dx + dy * dy;
      const std::pair<uint32_t, uint32_t> orders{std::min(order, p.order), std::max(order, p.order)};
      // At equal distance the pairs of order numbers are compared, smaller number first: (0, 5)
      // beats (1, 2).
      if (d2 < best || (d2 == best && orders < best_orders)) {
        best = d2;
        best_orders = orders;
        best_items = order < p.order ? std::pair{k, i} : std::pair{i, k};
      }
    }
    strip.insert({p.y, p.order, i});
  }
  first = items[best_items.first].ref;
  second = items[best_items.second].ref;
  return true;
}

const char* drill_kind_word(int kind) {
  static const char* const words[] = {"PD", "CVD", "CD"};
  return kind >= 0 && kind <= 2 ? words[kind] : "";
}

// 0.0005 inch is 500 millionths of an inch, or 0.0127 mm, which is 1270 steps of 0.00001 mm.
int32_t void_distance(bool metric) { return metric ? 1270 : 500; }

// Vias count as plated. Asked with a group's first tool, the answer holds for the whole group,
// because hole_bucket splits groups by this same test.
bool tool_is_plated(uint32_t tool) {
  if (tool < 1 || tool > 255) return false;
  return nc_tool_table.type[tool] == TOOL_PLATED || nc_tool_table.type[tool] == TOOL_VIA;
}

void check_drill_regions(LAYER_POLY_SET& copper, const std::vector<HOLE_GROUP>& groups, const DRILL_LIMITS& limits,
                         const std::function<void(const DRILL_VIOLATION&)>& report) {
  INDEXED_GROUPS index(copper);
  const int64_t limit = std::max(limits.report, limits.count);
  std::vector<uint32_t> near;
  for (uint32_t g = 0; g < groups.size(); ++g) {
    const HOLE_GROUP& group = groups[g];
    const bool plated = tool_is_plated(group.tool);
    HOLE_CIRCLE circle(group.size);
    // Half the size rounded up, the larger limit and one spare unit: size 25 and limit 10 give 13
    // + 10 + 1 = 24 from the centre.
    const int64_t margin = ((int64_t{group.size} + 1) >> 1) + limit + 1;
    for (uint32_t h = 0; h < group.holes.size(); ++h) {
      poll_user_cancel();
      const HOLE_RECORD& hole = group.holes[h];
      pkPOLY& disc = circle.at(hole.x, hole.y);
      index.query(grown(hole.x, hole.y, margin), near);
      const auto meeting =
          std::find_if(near.begin(), near.end(), [&](uint32_t k) { return relation(index.group(k), disc) != 0; });
      DRILL_VIOLATION v{DRILL_PD, {g, h}};
      if (meeting == near.end()) {
        if (plated && limits.plane) {
          report(v);  // a plated hole with no copper on a plane layer
          continue;
        }
        // The first group that qualifies, in the order the index returned them, ends the loop,
        // which keeps to one violation per hole.
        for (uint32_t k : near) {
          pkPOLY& copper_group = index.group(k);
          const uint32_t d = distance_to(copper_group, disc);
          // A negative limit is raised to 0 first, since as an unsigned number it would let every
          // distance pass.
          if (d > static_cast<uint32_t>(std::max(0, limits.report))) continue;
          if (d <= static_cast<uint32_t>(limits.void_distance) && void_near(copper_group, disc, limits.void_distance)) {
            v.kind = DRILL_CVD;
            report(v);
            break;
          }
          // A distance must be more than five units below the limit: with 100, 94 is reported and
          // 95 is not.
          if (int64_t{d} + 5 >= limits.report) continue;
          v = {DRILL_CD, {g, h}, d, true, distance_best_pair};
          report(v);
          break;
        }
        continue;
      }
      // Ring width matters only for plated holes, so a non-plated one that meets copper ends here.
      if (!plated) continue;
      pkPOLY& pad = index.group(*meeting);
      const uint32_t d = distance_to(pad, disc);
      // Tested before the ring, so a hole that cuts into a void is listed as DRILL_CVD and not as
      // a failed ring.
      if (d == 0 && void_near(pad, disc, limits.void_distance)) {
        v.kind = DRILL_CVD;
        report(v);
        continue;
      }
      // A hole whose edge crosses the pad's edge (breakout) has no ring at all: the worst ring
      // failure, listed like a plated hole without copper.
      if (int64_t{d} + 5 < limits.count) {
        if (d == 0) {
          report(v);
        } else {
          report({DRILL_PD, {g, h}, d, true, distance_best_pair});
        }
      }
    }
  }
}

// Pass the same worst for each layer to get the worst over all. Only a strictly smaller distance
// replaces a best, so ties keep the earlier hole.
void find_worst_drill_regions(LAYER_POLY_SET& copper, int layer, const std::vector<HOLE_GROUP>& groups,
                              int32_t void_length, DRILL_WORST& worst) {
  copper.build_tree();
  for (uint32_t g = 0; g < groups.size(); ++g) {
    const HOLE_GROUP& group = groups[g];
    if (group.size == 0) continue;
    HOLE_CIRCLE circle(group.size);
    for (uint32_t h = 0; h < group.holes.size(); ++h) {
      poll_user_cancel();
      const HOLE_RECORD& hole = group.holes[h];
      pkPOLY& disc = circle.at(hole.x, hole.y);
      NEAREST_GROUP nearest;
      copper.nearest_to_group(nearest, disc);
      if (!nearest.entry) continue;
      pkPOLY& k = nearest.entry->item.item;
      const uint32_t d = distance_to(k, disc);
      // The centre alone picks the branch: inside the copper d is a ring width, outside it is a
      // clearance.
      const bool inside = k.contains_point(hole.x, hole.y);
      // The hole's own tool is looked up, because a group that is not plated may mix tools of
      // different types.
      const int tool = bucket_tool_number(hole.element.bucket);
      auto take = [&](int kind) {
        worst.found[kind] = true;
        worst.hole[kind] = {g, h};
        worst.layer[kind] = layer;
      };
      if (inside) {
        const bool non_plated = tool >= 1 && tool <= 255 && nc_tool_table.type[tool] == TOOL_NON_PLATED;
        // d == 0 inside the copper: a breakout unless the hole cuts into a clearance void.
        const bool breakout = d == 0 && !void_near(k, disc, void_length);
        if ((d > 0 || breakout) && d < worst.best_pd && !non_plated) {
          worst.best_pd = d;
          take(DRILL_PD);
        }
      } else if (d == 0) {
        // A void hit has no distance to compare, so a later one replaces an earlier one.
        if (void_near(k, disc, void_length)) take(DRILL_CVD);
      } else if (d < worst.best_cd) {
        worst.best_cd = d;
        take(DRILL_CD);
      }
    }
  }
}
