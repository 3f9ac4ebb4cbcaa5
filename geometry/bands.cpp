#include "geometry/bands.h"

#include <algorithm>

#include "geometry/containment.h"
#include "geometry/poly_builder.h"

namespace {
int dy_sign(const lPOLY& p, int32_t index) {
  POINT_PAIR e;
  p.edge_ends(e, index);
  return (e.y2 > e.y1) - (e.y2 < e.y1);
}

bool rises(const INTERSECTION& c) { return dy_sign(*c.polygon, c.index) >= 0; }

// Rings are told apart by serial number, so the order is the same from run to run.
int compare_edges(const lPOLY* p, int32_t i, const lPOLY* q, int32_t j) {
  if (p->serial != q->serial) return p->serial < q->serial ? -1 : 1;
  return (i > j) - (i < j);
}

int compare_lower(const INTERSECTION& a, const INTERSECTION& b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return compare_edges(a.polygon, a.index, b.polygon, b.index);
}

int compare_upper(const INTERSECTION& a, const INTERSECTION& b) {
  if (a.x != b.x) return a.x > b.x ? -1 : 1;
  if (a.y != b.y) return a.y > b.y ? -1 : 1;
  return compare_edges(a.polygon, a.index, b.polygon, b.index);
}

// From the crossing's edge on to the next edge that is not horizontal: does it rise?
bool next_sloped_edge_rises(const INTERSECTION& c) {
  const lPOLY& p = *c.polygon;
  int32_t i = c.index;
  for (int32_t k = 0; k < p.count; ++k) {
    i = p.next_index(i);
    const int s = dy_sign(p, i);
    if (s != 0) return s > 0;
  }
  return rises(c);
}

// Copies the holes of the group that lie inside the part after the part's outline.
void carry_holes(pkPOLY& group, lPOLYGROUP& part) {
  lPOLY* outline = part.polygons;
  const lRECT& box = outline->box;
  pkPOLY_PG part_item(build_edge_box_tree(outline), outline);
  std::vector<lPOLY*> taken;
  for (lPOLY* h = group.group->polygons->next; h; h = h->next) {
    if (h->used <= 0 || !h->box.is_inside(box)) continue;
    pkPOLY_PG hole_item(build_edge_box_tree(h), h);
    const int code = polygon_location(hole_item, part_item);
    hole_item.free_tree();
    bool keep = code == LOC_INSIDE;
    if (code == LOC_INSIDE_TOUCHING) {
      // A hole resting on the cut line with a flat edge would close the part there.
      keep = true;
      for (const int32_t y : {box.ymin, box.ymax}) {
        if (h->box.ymin != y && h->box.ymax != y) continue;
        for (int32_t i = 0;;) {
          POINT_PAIR e;
          h->edge_ends(e, i);
          if (e.y1 == y && e.y2 == y && !h->is_arc_entry(i)) keep = false;
          i = h->next_index(i);
          if (i == 0) break;
        }
      }
    }
    if (keep) taken.push_back(h);
  }
  part_item.free_tree();
  lPOLY** tail = &outline->next;
  for (lPOLY* h : taken) {
    auto* copy = new lPOLY(*h);
    copy->next = *tail;
    *tail = copy;
    tail = &copy->next;
  }
}
}  // namespace

void sort_intersection_list(CListE<INTERSECTION>& list, bool lower) {
  list.sort(lower ? compare_lower : compare_upper);
}

void band_edge_cuts(CUT_SEGMENT_LIST& out, pkPOLY& group, int32_t y, bool lower) {
  CListE<INTERSECTION> found;
  scan_crossings(group, found, y);
  if (!found.count) return;
  sort_intersection_list(found, lower);
  std::vector<INTERSECTION> xs;
  xs.reserve(static_cast<size_t>(found.count));
  for (auto* n = found.head; n; n = n->next) xs.push_back(n->item);
  // Crossings at one point: the one leaving the band side comes first; a line that only touches
  // the outline from outside the band gives no crossing there.
  const int start = lower ? 2 : 1;
  for (size_t i = 0; i + 1 < xs.size();) {
    INTERSECTION& a = xs[i];
    INTERSECTION& b = xs[i + 1];
    const unsigned counter = static_cast<unsigned>(start) + static_cast<unsigned>(i);
    if (a.x == b.x && a.y == b.y) {
      const bool a_rises = rises(a);
      if (a.polygon != b.polygon || a.index != b.index) {
        if ((counter & 1) != static_cast<unsigned>(a_rises)) std::swap(a, b);
      } else if (lower == a_rises && next_sloped_edge_rises(a) != a_rises) {
        xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(i), xs.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        continue;
      }
    }
    ++i;
  }
  for (size_t i = 0; i + 1 < xs.size(); i += 2) {
    const INTERSECTION& a = xs[i];
    const INTERSECTION& b = xs[i + 1];
    out.push_back({a.x, a.y, a.polygon, a.index, b.x, b.y, b.polygon, b.index, 0});
  }
}

CUT_ARRAY::CUT_ARRAY(CUT_SEGMENT_LIST& segments) {
  reserve(segments.size());
  std::vector<const lPOLY*> rings;
  for (auto it = segments.begin(); it != segments.end(); ++it) {
    push_back({*it, it, false});
    rings.push_back(it->from_polygon);
    rings.push_back(it->to_polygon);
  }
  std::sort(rings.begin(), rings.end());
  rings.erase(std::unique(rings.begin(), rings.end()), rings.end());
  for (const lPOLY* p : rings) ring_edges += p->count;
  std::sort(begin(), end(), [](const SEG_W_POS& a, const SEG_W_POS& b) {
    return compare_edges(a.seg.from_polygon, a.seg.from_index, b.seg.from_polygon, b.seg.from_index) < 0;
  });
}

SEG_W_POS* CUT_ARRAY::find_from(const lPOLY* polygon, int32_t index) {
  auto it = std::lower_bound(begin(), end(), 0, [&](const SEG_W_POS& a, int) {
    return compare_edges(a.seg.from_polygon, a.seg.from_index, polygon, index) < 0;
  });
  if (it == end() || it->seg.from_polygon != polygon || it->seg.from_index != index) return nullptr;
  return &*it;
}

lPOLY* CUT_ARRAY::next_piece(CUT_SEGMENT_LIST& segments) {
  if (segments.empty()) return nullptr;
  const CUT_SEGMENT first_cut = segments.front();
  SEG_W_POS* c = find_from(first_cut.from_polygon, first_cut.from_index);
  segments.pop_front();
  if (c) c->consumed = true;
  const lPOINT first = first_cut.from();
  POLY_BUILDER builder;
  builder.add_point(first.x, first.y);
  CUT_SEGMENT cut = first_cut;
  // Every ring edge is passed at most once per part; more steps mean the cuts do not fit together.
  int32_t budget = ring_edges + static_cast<int32_t>(size()) + 4;
  for (;;) {
    lPOLY* ring = cut.to_polygon;
    int32_t i = cut.to_index;
    if (ring->vertex_point(ring->next_index(i)) == cut.to()) {
      i = ring->next_index(i);
      builder.add_entry({ring, i});
    } else {
      builder.add_point_after_edge(cut.to_x, cut.to_y, {ring, i});
    }
    SEG_W_POS* next = nullptr;
    for (;;) {
      if (--budget < 0) return nullptr;
      next = find_from(ring, i);
      if (next) break;
      i = ring->next_index(i);
      builder.add_entry({ring, i});
    }
    if (next->seg.from() == first) break;
    if (next->consumed) return nullptr;
    next->consumed = true;
    segments.erase(next->node);
    builder.add_point(next->seg.from_x, next->seg.from_y);
    cut = next->seg;
  }
  return builder.make_polygon(0, 0);
}

void cut_group_to_band(int32_t y0, int32_t y1, pkPOLY& group, bool with_holes, POLYGROUP_LIST& out) {
  if (!group.group || !group.group->polygons) return;
  group.prepare(true);
  if (group.is_empty()) return;
  CUT_SEGMENT_LIST segments;
  band_edge_cuts(segments, group, y0, true);
  band_edge_cuts(segments, group, y1, false);
  CUT_ARRAY cuts(segments);
  while (!segments.empty()) {
    lPOLY* part = cuts.next_piece(segments);
    if (!part) continue;
    part->clean(0);
    // Parts meet their neighbours along the cut lines, so even a thin one is material of its own.
    if (part->is_degenerate()) {
      delete part;
      continue;
    }
    auto* g = new lPOLYGROUP(part);
    // The pieces stay on the group's net: a merge joins them again.
    g->net = group.group->net;
    if (with_holes && group.group->polygons->next) carry_holes(group, *g);
    out.push_front(g);
  }
}

bool cut_group_into_bands(const BAND_LAYOUT& layout, pkPOLY* group, POLYGROUP_LIST& out) {
  if (!group || !group->group || !group->group->polygons) return false;
  group->prepare(true);
  if (group->is_empty()) return false;
  const lRECT box = *group->outer_box();
  const int64_t h = std::max<int32_t>(layout.height, 1);
  auto band_lo = [&](int64_t k) { return layout.origin + k * h - 4; };
  auto band_hi = [&](int64_t k) { return layout.origin + (k + 1) * h + 4; };
  auto fits = [&](int64_t k) { return box.ymin >= band_lo(k) && box.ymax <= band_hi(k); };
  // Floor division: a group may start below the origin.
  const int64_t d = static_cast<int64_t>(box.ymin) - layout.origin;
  const int64_t j = d >= 0 ? d / h : -((-d + h - 1) / h);
  if (fits(j)) return true;
  POLYGROUP_LIST parts;
  for (int64_t k = j; layout.origin + k * h < box.ymax; ++k) {
    if (k > j && fits(k)) {
      free_polygroup_list(parts.first);
      parts.first = nullptr;
      return true;
    }
    // The parts meet along the band's own lines, not in the overlap: parts overlapping in a slab
    // meet along nearly coincident edges (each cut point rounded), which the union cannot always
    // join again; parts that share a cut line join along that common edge.
    const int64_t lo = std::max<int64_t>(band_lo(k) + 4, INT32_MIN);
    const int64_t hi = std::min<int64_t>(band_hi(k) - 4, INT32_MAX);
    cut_group_to_band(static_cast<int32_t>(lo), static_cast<int32_t>(hi), *group, true, parts);
  }
  if (!parts.first) return false;
  out.prepend_chain(parts.first);
  parts.first = nullptr;
  return true;
}
