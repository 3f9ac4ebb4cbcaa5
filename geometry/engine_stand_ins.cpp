#include "geometry/engine_stand_ins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/line.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"

int32_t merge_polygon_groups(POLYGROUP_LIST& list, bool) {
  const int32_t n0 = list.count();
  if (n0 < 2) return n0;
  std::vector<pkPOLY*> items;
  while (lPOLYGROUP* g = list.pop_front()) {
    auto* p = new pkPOLY(g);
    p->prepare(true);
    if (p->is_empty()) delete p;
    else items.push_back(p);
  }
  const size_t n = items.size();
  std::vector<lRECT> box(n);
  for (size_t i = 0; i < n; ++i) box[i] = *items[i]->outer_box();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return box[a].xmin < box[b].xmin; });
  // Pairs of overlapping boxes, by a sweep over x. A union can only meet groups whose boxes meet one
  // of its parts, so these pairs are all that need trying.
  std::vector<std::pair<size_t, size_t>> pairs;
  std::vector<size_t> active;
  for (const size_t i : order) {
    size_t keep = 0;
    for (const size_t j : active) {
      if (box[j].xmax < box[i].xmin) continue;
      active[keep++] = j;
      if (!box[j].disjoint(box[i])) pairs.emplace_back(std::min(i, j), std::max(i, j));
    }
    active.resize(keep);
    active.push_back(i);
  }
  std::stable_sort(pairs.begin(), pairs.end());
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& [i, j] : pairs) {
    const size_t ri = find(i), rj = find(j);
    if (ri == rj) continue;
    pkPOLY* a = items[ri];
    pkPOLY* b = items[rj];
    if (a->outer_box()->disjoint(*b->outer_box())) continue;
    pkPOLY* u = merge_pkpoly_pair(a, b);
    if (!u) continue;
    if (u != a) delete a;
    if (u != b) delete b;
    items[ri] = u;
    items[rj] = nullptr;
    parent[rj] = ri;
  }
  int32_t left = 0;
  for (size_t i = n; i-- > 0;) {
    if (parent[i] != i || !items[i]) continue;
    if (lPOLYGROUP* g = items[i]->take_group()) {
      list.push_front(g);
      ++left;
    }
    delete items[i];
  }
  return left;
}
