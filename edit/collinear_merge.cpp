#include "edit/collinear_merge.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <memory>

#include "edit/edit_engine.h"
#include "geometry/point.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

constexpr uint32_t NO_REFERENCE = UINT32_MAX;
constexpr int MAX_TREE_DEPTH = 12;

struct SEGMENT_ITEM {
  MERGE_SEGMENT s;
  lRECT box;
  uint32_t reference = NO_REFERENCE;  // the input segment, or none for a merged one
};

lRECT segment_box(const MERGE_SEGMENT& s) {
  return {std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2), std::max(s.y1, s.y2)};
}

bool boxes_overlap(const lRECT& a, const lRECT& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool box_inside(const lRECT& inner, const lRECT& outer) {
  return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin && inner.ymax <= outer.ymax;
}

double segment_length(const MERGE_SEGMENT& s) {
  return std::hypot(static_cast<double>(s.x2) - s.x1, static_cast<double>(s.y2) - s.y1);
}

double tolerance_of(const MERGE_SEGMENT& s) { return std::min(segment_length(s) / 4, 1.5); }

// The line through a segment, scaled so that |a x + b y + c| is a point's distance to it; a
// zero-length segment measures the distance to its point.
struct LINE {
  double a = 0, b = 0, c = 0;
  double px = 0, py = 0;
  bool is_point = false;

  explicit LINE(const MERGE_SEGMENT& s) {
    const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
    const double length = std::hypot(dx, dy);
    px = s.x1, py = s.y1;
    if (length == 0) {
      is_point = true;
      return;
    }
    a = -dy / length, b = dx / length;
    c = -(a * s.x1 + b * s.y1);
  }
  double distance(double x, double y) const {
    return is_point ? std::hypot(x - px, y - py) : std::fabs(a * x + b * y + c);
  }
};

// Cells hold the segments whose box lies in them and no smaller child; the union box covers the
// whole subtree (it grows only, so it stays a safe bound after removals).
struct REGION_CELL {
  lRECT box;
  lRECT union_box = lRECT::empty();
  std::vector<uint32_t> items;
  std::unique_ptr<REGION_CELL> child[4];
};

class REGION_TREE {
 public:
  REGION_TREE(const lRECT& box, size_t count) : root_{box} {
    depth_ = 1;
    for (size_t n = count; n > 8 && depth_ < MAX_TREE_DEPTH; n /= 4) ++depth_;
  }

  std::vector<SEGMENT_ITEM> items;

  void insert(uint32_t i) {
    REGION_CELL* cell = &root_;
    const lRECT& box = items[i].box;
    for (int level = 1;; ++level) {
      cell->union_box.add(box);
      if (level >= depth_) break;
      const int32_t cx = static_cast<int32_t>((int64_t{cell->box.xmin} + cell->box.xmax) / 2);
      const int32_t cy = static_cast<int32_t>((int64_t{cell->box.ymin} + cell->box.ymax) / 2);
      int q;
      if (box.xmax <= cx) q = 0;
      else if (box.xmin > cx) q = 2;
      else break;  // straddles the vertical centre line
      if (box.ymax <= cy) q += 0;
      else if (box.ymin > cy) q += 1;
      else break;
      if (!cell->child[q]) {
        lRECT child = cell->box;
        if (q & 2) child.xmin = cx + 1;
        else child.xmax = cx;
        if (q & 1) child.ymin = cy + 1;
        else child.ymax = cy;
        cell->child[q] = std::make_unique<REGION_CELL>(REGION_CELL{child});
      }
      cell = cell->child[q].get();
    }
    cell->items.push_back(i);
    ++size_;
  }

  bool empty() const { return size_ == 0; }

  // A cell's own list first, then its children from the fourth to the first; emptied cells go.
  uint32_t take() {
    const uint32_t i = take_from(root_);
    --size_;
    return i;
  }

  // The first segment meeting the box that the predicate accepts, removed from the tree; else none.
  template <class PRED>
  uint32_t take_first(const lRECT& search, PRED accept) {
    const uint32_t i = find_in(root_, search, accept);
    if (i != NO_REFERENCE) --size_;
    return i;
  }

 private:
  REGION_CELL root_;
  int depth_ = 1;
  size_t size_ = 0;

  static bool cell_empty(const REGION_CELL& cell) {
    if (!cell.items.empty()) return false;
    for (const auto& c : cell.child)
      if (c) return false;
    return true;
  }

  uint32_t take_from(REGION_CELL& cell) {
    if (!cell.items.empty()) {
      const uint32_t i = cell.items.back();
      cell.items.pop_back();
      return i;
    }
    for (int q = 3; q >= 0; --q) {
      if (!cell.child[q]) continue;
      const uint32_t i = take_from(*cell.child[q]);
      if (cell_empty(*cell.child[q])) cell.child[q].reset();
      return i;
    }
    return NO_REFERENCE;
  }

  template <class PRED>
  uint32_t find_in(REGION_CELL& cell, const lRECT& search, PRED& accept) {
    if (!boxes_overlap(cell.union_box, search)) return NO_REFERENCE;
    for (int q = 3; q >= 0; --q) {
      if (!cell.child[q]) continue;
      const uint32_t i = find_in(*cell.child[q], search, accept);
      if (i == NO_REFERENCE) continue;
      if (cell_empty(*cell.child[q])) cell.child[q].reset();
      return i;
    }
    for (auto it = cell.items.begin(); it != cell.items.end(); ++it) {
      const uint32_t i = *it;
      if (boxes_overlap(items[i].box, search) && accept(items[i])) {
        cell.items.erase(it);
        return i;
      }
    }
    return NO_REFERENCE;
  }
};

bool on_corner(const lRECT& box, int32_t x, int32_t y) {
  return (x == box.xmin || x == box.xmax) && (y == box.ymin || y == box.ymax);
}

// The segment from the outermost end to the other of two collinear segments that overlap or touch.
MERGE_SEGMENT merged_segment(const MERGE_SEGMENT& s, const lRECT& s_box, const MERGE_SEGMENT& t, const lRECT& t_box) {
  if (box_inside(s_box, t_box)) return t;
  if (box_inside(t_box, s_box)) return s;
  lRECT all = s_box;
  all.add(t_box);
  const lPOINT ends[4] = {{s.x1, s.y1}, {s.x2, s.y2}, {t.x2, t.y2}, {t.x1, t.y1}};
  std::vector<lPOINT> corners;
  for (const lPOINT& p : ends)
    if (corners.size() < 2 && on_corner(all, p.x, p.y)) corners.push_back(p);
  if (corners.size() == 2) return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // Collinear only within the tolerance, the ends may miss the union box's corners: the two ends
  // farthest apart along S span the merge.
  const double dx = static_cast<double>(s.x2) - s.x1, dy = static_cast<double>(s.y2) - s.y1;
  const auto along = [&](const lPOINT& p) {
    return (p.x - static_cast<double>(s.x1)) * dx + (p.y - static_cast<double>(s.y1)) * dy;
  };
  const auto [low, high] =
      std::minmax_element(std::begin(ends), std::end(ends), [&](auto& a, auto& b) { return along(a) < along(b); });
  return {low->x, low->y, high->x, high->y};
}

int32_t round_half_even(double v) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(saved);
  return static_cast<int32_t>(r);
}

}  // namespace

COLLINEAR_MERGE merge_collinear_segments(const std::vector<MERGE_SEGMENT>& segments) {
  COLLINEAR_MERGE out;
  if (segments.empty()) return out;
  lRECT all = lRECT::empty();
  for (const MERGE_SEGMENT& s : segments) all.add(segment_box(s));
  REGION_TREE tree(all, segments.size());
  tree.items.reserve(segments.size() * 2);
  for (uint32_t i = 0; i < segments.size(); ++i) {
    tree.items.push_back({segments[i], segment_box(segments[i]), i});
    tree.insert(i);
  }
  while (!tree.empty()) {
    const uint32_t si = tree.take();
    const SEGMENT_ITEM s = tree.items[si];
    const LINE line(s.s);
    const double t = tolerance_of(s.s);
    lRECT search = s.box;
    search.inflate(round_half_even(t));
    const uint32_t ti = tree.take_first(search, [&](const SEGMENT_ITEM& other) {
      const double limit = std::min(segment_length(other.s) / 4, t);
      return line.distance(other.s.x1, other.s.y1) <= limit && line.distance(other.s.x2, other.s.y2) <= limit;
    });
    if (ti == NO_REFERENCE) {
      if (s.reference == NO_REFERENCE) out.merged.push_back(s.s);
      continue;
    }
    const SEGMENT_ITEM other = tree.items[ti];
    if (s.reference != NO_REFERENCE) out.replaced.push_back(s.reference);
    if (other.reference != NO_REFERENCE) out.replaced.push_back(other.reference);
    const MERGE_SEGMENT m = merged_segment(s.s, s.box, other.s, other.box);
    tree.items.push_back({m, segment_box(m), NO_REFERENCE});
    tree.insert(static_cast<uint32_t>(tree.items.size() - 1));
  }
  return out;
}

namespace {

struct TRACE_REF {
  EL_BUCKET* bucket;
  TRACE_REC* record;
};

bool same_group(const EL_BUCKET* a, const EL_BUCKET* b) {
  return a->layer() == b->layer() && a->sublayer_ordinal() == b->sublayer_ordinal() &&
         (a->aperture == b->aperture || shapes_equal(apertures[a->aperture].shape, apertures[b->aperture].shape, 0));
}

bool collect_trace_bucket(EL_BUCKET* b, void* arg) {
  if (b->type == EL_TRACE && !b->enclosing_block() && b->first)
    static_cast<std::vector<EL_BUCKET*>*>(arg)->push_back(b);
  return true;
}

// Merges one group; the merged traces are staged as new selected elements like the group's first trace.
void merge_group(const std::vector<EL_BUCKET*>& buckets, DBP_SET& replaced) {
  std::vector<TRACE_REF> refs;
  std::vector<MERGE_SEGMENT> segments;
  for (EL_BUCKET* b : buckets)
    for (EL_REC* r = b->first; r; r = r->next) {
      auto* t = static_cast<TRACE_REC*>(r);
      refs.push_back({b, t});
      segments.push_back({t->x1, t->y1, t->x2, t->y2});
    }
  const COLLINEAR_MERGE result = merge_collinear_segments(segments);
  for (uint32_t i : result.replaced) replaced.add({refs[i].bucket, refs[i].record});
  const EL_BUCKET* first = refs.front().bucket;
  for (const MERGE_SEGMENT& m : result.merged) {
    if (m.x1 == m.x2 && m.y1 == m.y2) continue;
    find_or_create_bucket({3, first->layer(), first->sublayer_ordinal()}, EL_TRACE, first->aperture);
    add_trace_record(m.x1, m.y1, m.x2, m.y2);
  }
}

// Deletes the replaced traces and commits the merged ones. Undo records the touched layers of the
// selected table whole, before and after, so that it puts every remaining trace back in its stored
// place rather than in front of its bucket.
int replace_traces(DBP_SET& replaced, uint32_t& added) {
  added = 0;
  if (replaced.sort() == 0) return 0;
  std::vector<int> layers;
  for (const DBP& d : replaced.items())
    if (std::find(layers.begin(), layers.end(), d.bucket->layer()) == layers.end()) layers.push_back(d.bucket->layer());
  for (int layer : layers) undo_record_layer(element_dbs[SELECTED_DATABASE].layers[layer], 1);
  int deleted = 0;
  {
    UNDO_SUSPEND recorded_whole;
    deleted = delete_referenced_selected(replaced);
    if (deleted > 0) added = commit_pending_with_undo(false, false);
  }
  for (int layer : layers) undo_record_layer(element_dbs[SELECTED_DATABASE].layers[layer], 0);
  return deleted;
}

}  // namespace

int merge_collinear_traces() {
  if (!confirm_ignore_step_repeat()) {
    show_aborted();
    return -1;
  }
  model_hooks::begin_wait_cursor();
  int deleted = -1;
  try {
    EDIT_SCOPE scope;
    keep_staged_on_failure();
    std::vector<EL_BUCKET*> buckets;
    for_each_selected_bucket(collect_trace_bucket, &buckets, nullptr);
    // Buckets of equal shapes sort by the lowest aperture index of their shape, so they meet.
    std::vector<std::pair<uint32_t, EL_BUCKET*>> keyed;
    for (EL_BUCKET* b : buckets) {
      uint32_t key = b->aperture;
      for (const EL_BUCKET* other : buckets)
        if (other->aperture < key && shapes_equal(apertures[other->aperture].shape, apertures[b->aperture].shape, 0))
          key = other->aperture;
      keyed.push_back({key, b});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.second->layer() != b.second->layer()) return a.second->layer() < b.second->layer();
      if (a.second->sublayer_ordinal() != b.second->sublayer_ordinal())
        return a.second->sublayer_ordinal() < b.second->sublayer_ordinal();
      return a.first < b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i) buckets[i] = keyed[i].second;
    DBP_SET replaced;
    for (size_t i = 0; i < buckets.size();) {
      size_t end = i + 1;
      while (end < buckets.size() && same_group(buckets[i], buckets[end])) ++end;
      merge_group(
          {buckets.begin() + static_cast<std::ptrdiff_t>(i), buckets.begin() + static_cast<std::ptrdiff_t>(end)},
          replaced);
      i = end;
    }
    uint32_t added = 0;
    deleted = replace_traces(replaced, added);
    if (deleted > 0) {
      show_info_text(str_printf("%d traces replaced with %u", deleted, added).c_str());
    } else if (deleted == 0) {
      show_info_text("There were no collinear, extending traces in the selection");
    }
  } catch (const std::bad_alloc&) {
    // Past the replacement the traces are merged and recorded: only the count's message is lost.
    report_database_exception();
  }
  model_hooks::end_wait_cursor();
  return deleted;
}
