#include "geometry/hole_cutter.h"

#include <algorithm>
#include <climits>

#include "geometry/poly_builder.h"
#include "geometry/scan_crossings.h"
#include "utility/debug_log.h"

namespace {
int compare_serial(const lPOLY* p, const lPOLY* q) {
  return p->serial < q->serial ? -1 : (p->serial > q->serial ? 1 : 0);
}

int compare_poly_ymin(lPOLY* const& p, lPOLY* const& q) {
  return (p->box.ymin > q->box.ymin) - (p->box.ymin < q->box.ymin);
}

// The ring and edge where a cut starts.
int compare_cut_start(const CUT_SEG& x, const lPOLY* ring, int32_t edge) {
  if (int c = compare_serial(x.a, ring)) return c;
  return (x.a_edge > edge) - (x.a_edge < edge);
}

// The first cut of the array that starts on the edge, null when none does.
CUT_SEG* first_cut_on_edge(CUT_SEG_ARRAY& cuts, int32_t n, const lPOLY* ring, int32_t edge) {
  auto end = cuts.begin() + n;
  auto it = std::lower_bound(cuts.begin(), end, 0,
                             [&](const CUT_SEG& c, int) { return compare_cut_start(c, ring, edge) < 0; });
  return it != end && compare_cut_start(*it, ring, edge) == 0 ? &*it : nullptr;
}

bool taken(const std::vector<int64_t>& serials, const lPOLY* p) {
  return std::binary_search(serials.begin(), serials.end(), p->serial);
}

}  // namespace

int compare_cut_seg(const CUT_SEG& x, const CUT_SEG& y) {
  if (int c = compare_serial(x.a, y.a)) return c;
  if (x.a_edge != y.a_edge) return x.a_edge < y.a_edge ? -1 : 1;
  lSEG s;
  x.a->get_segment(s, x.a_edge);
  if (int c = s.compare_along(x.px, x.py, y.px, y.py)) return c;
  if (int c = compare_serial(x.b, y.b)) return c;
  return (x.b_edge > y.b_edge) - (x.b_edge < y.b_edge);
}

void cut_holes_at_y(int32_t y, pkPOLY& group, CListE<lPOLY*>& holes, std::vector<CUT_SEG>& cuts) {
  std::vector<int64_t> serials;
  // The list is sorted by ymin: no hole after the first one starting above the line reaches it.
  for (auto* n = holes.head; n && n->item->box.ymin <= y;) {
    auto* next = n->next;
    if (n->item->box.ymin <= y && n->item->box.ymax >= y) {
      serials.push_back(n->item->serial);
      holes.RemoveAt(n);
    }
    n = next;
  }
  std::sort(serials.begin(), serials.end());
  CListE<SCAN_CROSSING> found;
  scan_crossings(group, found, y);
  found.sort([](const SCAN_CROSSING& p, const SCAN_CROSSING& q) { return (p.x > q.x) - (p.x < q.x); });
  // Each pair of crossings bounds one span of material on the line.
  for (auto* n = found.head; n && n->next; n = n->next->next) {
    const SCAN_CROSSING& p = n->item;
    const SCAN_CROSSING& q = n->next->item;
    if (p.polygon == q.polygon || !(taken(serials, p.polygon) || taken(serials, q.polygon))) continue;
    cuts.push_back({p.x, p.y, p.polygon, p.index, q.x, q.y, q.polygon, q.index, 0});
  }
}

CUT_SEG* find_reverse_cut(const CUT_SEG& cut, CUT_SEG_ARRAY& cuts, int32_t n) {
  const CUT_SEG key = cut.reversed();
  auto end = cuts.begin() + n;
  auto it = std::lower_bound(cuts.begin(), end, key,
                             [](const CUT_SEG& x, const CUT_SEG& k) { return compare_cut_seg(x, k) < 0; });
  return it != end && compare_cut_seg(*it, key) == 0 ? &*it : nullptr;
}

int32_t drop_surplus_outline_cuts(CUT_SEG_ARRAY& cuts, int32_t n, const lPOLYGROUP& group) {
  const lPOLY* outline = group.polygons;
  std::vector<bool> dropped(static_cast<size_t>(n), false);
  for (int32_t run = 0; run < n;) {
    int32_t end = run;
    while (end < n && cuts[static_cast<size_t>(end)].a == cuts[static_cast<size_t>(run)].a) ++end;
    if (cuts[static_cast<size_t>(run)].a != outline) {
      int count[2] = {0, 0};
      for (int32_t i = run; i < end; ++i) {
        const CUT_SEG& c = cuts[static_cast<size_t>(i)];
        if (!dropped[static_cast<size_t>(i)] && c.b == outline) ++count[c.px < c.qx ? 1 : 0];
      }
      for (int32_t i = run; i < end; ++i) {
        const CUT_SEG& c = cuts[static_cast<size_t>(i)];
        const int dir = c.px < c.qx ? 1 : 0;
        if (dropped[static_cast<size_t>(i)] || c.b != outline || count[dir] <= 1) continue;
        dropped[static_cast<size_t>(i)] = true;
        if (CUT_SEG* r = find_reverse_cut(c, cuts, n)) dropped[static_cast<size_t>(r - cuts.data())] = true;
        --count[dir];
      }
    }
    run = end;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (!dropped[static_cast<size_t>(i)]) cuts[static_cast<size_t>(kept++)] = cuts[static_cast<size_t>(i)];
  return kept;
}

bool trace_cut_outline(CUT_SEG& start, lPOLYGROUP*& out, CUT_SEG_ARRAY& cuts, int32_t n, int64_t budget) {
  POLY_BUILDER builder;
  const lPOINT first = start.p();
  CUT_SEG* c = &start;
  for (;;) {
    builder.add_point(c->px, c->py);
    c->used = 1;
    CUT_SEG* r = find_reverse_cut(*c, cuts, n);
    if (!r) return false;
    builder.add_point_after_edge(r->px, r->py, {r->a, r->a_edge});
    CUT_SEG* after = r + 1;
    if (after < cuts.data() + n && after->a == r->a && after->a_edge == r->a_edge) {
      c = after;
    } else {
      lPOLY* ring = r->a;
      int32_t i = r->a_edge;
      for (;;) {
        if (--budget < 0) return false;
        i = ring->next_index(i);
        builder.add_entry({ring, i});
        if (CUT_SEG* s = first_cut_on_edge(cuts, n, ring, i)) {
          c = s;
          break;
        }
      }
    }
    if (c->p() == first) break;
    if (--budget < 0 || c->used) return false;
  }
  auto* p = new lPOLY();
  if (!builder.finish(*p)) {
    delete p;
    return false;
  }
  auto* g = new lPOLYGROUP(p);
  g->next = out;
  out = g;
  return true;
}

bool build_cut_outlines(CUT_SEG_ARRAY& cuts, int32_t n, POLYGROUP_LIST& out) {
  // Each cut and each ring edge is passed once per outline; more steps mean the cuts do not fit.
  int64_t budget = 2LL * n + 8;
  for (int32_t i = 0; i < n; ++i) budget += cuts[static_cast<size_t>(i)].a->count;
  for (int32_t i = 0; i < n; ++i) {
    if (cuts[static_cast<size_t>(i)].used) continue;
    if (!trace_cut_outline(cuts[static_cast<size_t>(i)], out.first, cuts, n, budget)) {
      free_polygroup_list(out.first);
      out.first = nullptr;
      return false;
    }
  }
  return true;
}

void POLYGROUP_LIST::cut_holes() {
  make_well_formed(true, false, false);
  POLYGROUP_LIST rest;
  rest.first = first;
  first = nullptr;
  while (lPOLYGROUP* g = rest.pop_front()) {
    if (!g->polygons || !g->polygons->next) {
      push_front(g);
      continue;
    }
    pkPOLY group(g);
    group.prepare(true);
    if (group.is_empty()) continue;
    CListE<lPOLY*> holes;
    for (lPOLY* h = group.group->polygons->next; h; h = h->next) holes.AddTail(h);
    holes.sort(compare_poly_ymin);
    std::vector<CUT_SEG> collected;
    while (holes.count) {
      // The common y range of the next holes in ymin order, as long as it stays 2 units high.
      INTERVAL range{INT32_MIN, INT32_MAX};
      bool any = false;
      for (auto* n = holes.head; n; n = n->next) {
        INTERVAL next = range;
        next.intersect(n->item->box.ymin, n->item->box.ymax);
        if (next.lo > next.hi || static_cast<int64_t>(next.hi) - next.lo < 2) break;
        range = next;
        any = true;
      }
      if (!any) range = {holes.head->item->box.ymin, holes.head->item->box.ymax};
      const int32_t y = static_cast<int32_t>((static_cast<int64_t>(range.lo) + range.hi) / 2);
      cut_holes_at_y(y, group, holes, collected);
    }
    CUT_SEG_ARRAY cuts;
    cuts.reserve(collected.size() * 2);
    for (const CUT_SEG& c : collected) {
      cuts.push_back(c);
      cuts.push_back(c.reversed());
    }
    std::sort(cuts.begin(), cuts.end(), [](const CUT_SEG& x, const CUT_SEG& y) { return compare_cut_seg(x, y) < 0; });
    const int32_t n = drop_surplus_outline_cuts(cuts, static_cast<int32_t>(cuts.size()), *group.group);
    if (n == 0) {
      // No line reached a hole (nothing a well-formed group should give): keep the group as it is
      // rather than lose it.
      push_front(group.take_group());
      continue;
    }
    POLYGROUP_LIST made;
    if (!build_cut_outlines(cuts, n, made)) {
      // A trace that does not close would lose that outline's material: the group stays whole.
      const lRECT& b = group.group->polygons->box;
      safe_debug_printf("cut_holes: trace failed, group kept with its holes (%d,%d)-(%d,%d)\n", b.xmin, b.ymin, b.xmax,
                        b.ymax);
      push_front(group.take_group());
      continue;
    }
    for (lPOLYGROUP* m = made.first; m; m = m->next) m->net = group.group->net;
    prepend_chain(made.first);
    made.first = nullptr;
  }
}
