#include "edit/path_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "edit/edit_engine.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

namespace {

constexpr int32_t NONE = -1;

struct POINT_NODE {
  lPOINT p;
  uint32_t item = 0;
  int32_t partner = NONE;  // the other end of the same segment
  int32_t next = NONE;     // chain of nodes in one child slot
  int32_t prev = NONE;
  int32_t cell = NONE;  // the cell whose slot holds the chain
  int8_t slot = 0;
  bool is_end = false;
};

// A child slot: 0 empty, k > 0 cell k - 1, k < 0 the chain headed by node -k - 1.
struct CELL {
  lRECT box;
  int32_t parent = NONE;
  int8_t slot_in_parent = 0;
  int32_t child[4] = {0, 0, 0, 0};
};

int32_t chain_slot(int32_t node) { return -node - 1; }
int32_t cell_slot(int32_t cell) { return cell + 1; }

lPOINT split_point(const lRECT& box) {
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

int quadrant(const lRECT& box, const lPOINT& p) {
  const lPOINT s = split_point(box);
  return (p.x > s.x ? 2 : 0) + (p.y > s.y ? 1 : 0);
}

// The box of child q: the halves share the split lines.
lRECT child_box(const lRECT& box, int q) {
  const lPOINT s = split_point(box);
  lRECT out = box;
  if (q & 2) out.xmin = s.x;
  else out.xmax = s.x;
  if (q & 1) out.ymin = s.y;
  else out.ymax = s.y;
  return out;
}

bool same_box(const lRECT& a, const lRECT& b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

uint64_t metric(uint64_t dx, uint64_t dy, bool use_max) {
  if (use_max) return std::max(dx, dy);
  return static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy)));
}

uint64_t axis_gap(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return static_cast<uint64_t>(lo - v);
  if (v > hi) return static_cast<uint64_t>(v - hi);
  return 0;
}

// A quadtree of the nodes that removes emptied cells as the tour takes its nodes out.
class PROXIMITY_TREE {
 public:
  PROXIMITY_TREE(const lRECT& box, bool use_max) : use_max_(use_max) { cells_.push_back(CELL{box}); }

  std::vector<POINT_NODE> nodes;

  void insert(int32_t n) { insert_from(0, n); }

  // Unlinks the node; returns a node still in the tree near it, or NONE when the tree is empty.
  int32_t remove(int32_t n) {
    POINT_NODE& node = nodes[n];
    if (node.prev != NONE) nodes[node.prev].next = node.next;
    else cells_[node.cell].child[node.slot] = node.next != NONE ? chain_slot(node.next) : 0;
    if (node.next != NONE) nodes[node.next].prev = node.prev;
    if (node.prev != NONE) return node.prev;
    if (node.next != NONE) return node.next;
    return climb(node.cell);
  }

  // The nearest node to p, starting from a candidate; ties go to a node with |dx| < |dy|.
  int32_t nearest(const lPOINT& p, int32_t candidate) {
    best_ = candidate;
    best_distance_ = path_distance(p, nodes[candidate].p, use_max_);
    search(0, p);
    return best_;
  }

 private:
  std::vector<CELL> cells_;
  bool use_max_;
  int32_t best_ = NONE;
  uint64_t best_distance_ = 0;

  void push_chain(int32_t c, int q, int32_t n) {
    POINT_NODE& node = nodes[n];
    const int32_t head = cells_[c].child[q] < 0 ? -cells_[c].child[q] - 1 : NONE;
    node.cell = c, node.slot = static_cast<int8_t>(q), node.prev = NONE, node.next = head;
    if (head != NONE) nodes[head].prev = n;
    cells_[c].child[q] = chain_slot(n);
  }

  void insert_from(int32_t c, int32_t n) {
    for (;;) {
      const int q = quadrant(cells_[c].box, nodes[n].p);
      const int32_t slot = cells_[c].child[q];
      if (slot == 0) return push_chain(c, q, n);
      if (slot > 0) {
        c = slot - 1;
        continue;
      }
      const lRECT box = child_box(cells_[c].box, q);
      if (same_box(box, cells_[c].box)) return push_chain(c, q, n);  // cannot divide further
      // A cell replaces the chain; its nodes and the new one go in by their quadrants.
      int32_t moved = -slot - 1;
      CELL cell{box};
      cell.parent = c, cell.slot_in_parent = static_cast<int8_t>(q);
      cells_.push_back(cell);
      const int32_t d = static_cast<int32_t>(cells_.size()) - 1;
      cells_[c].child[q] = cell_slot(d);
      while (moved != NONE) {
        const int32_t following = nodes[moved].next;
        insert_from(d, moved);
        moved = following;
      }
      c = d;
    }
  }

  int32_t first_node_in(int32_t slot) const {
    while (slot > 0) {
      const CELL& cell = cells_[slot - 1];
      int32_t found = 0;
      for (int q = 3; q >= 0 && found == 0; --q) found = cell.child[q];
      slot = found;
    }
    return slot < 0 ? -slot - 1 : NONE;
  }

  // Upwards from an emptied slot's cell to the nearest non-empty one; empty cells are unlinked.
  int32_t climb(int32_t c) {
    for (;;) {
      for (int q = 3; q >= 0; --q)
        if (cells_[c].child[q] != 0) return first_node_in(cells_[c].child[q]);
      if (cells_[c].parent == NONE) return NONE;
      cells_[cells_[c].parent].child[cells_[c].slot_in_parent] = 0;
      c = cells_[c].parent;
    }
  }

  uint64_t box_distance(const lRECT& box, const lPOINT& p) const {
    const uint64_t dx = axis_gap(p.x, box.xmin, box.xmax), dy = axis_gap(p.y, box.ymin, box.ymax);
    if (dx == 0 || dy == 0) return std::max(dx, dy);
    return metric(dx, dy, use_max_);
  }

  // A node at distance 0 cannot be replaced (the tie rule needs |dx| < |dy|), so the search ends there:
  // a chain of identical points costs one step, not its length.
  void search(int32_t c, const lPOINT& p) {
    const int first = quadrant(cells_[c].box, p);
    for (int k = 0; k < 4 && best_distance_ != 0; ++k) {
      const int q = (first + k) % 4;
      const int32_t slot = cells_[c].child[q];
      if (slot == 0 || box_distance(child_box(cells_[c].box, q), p) > best_distance_) continue;
      if (slot > 0) {
        search(slot - 1, p);
        continue;
      }
      for (int32_t n = -slot - 1; n != NONE && best_distance_ != 0; n = nodes[n].next) {
        const int64_t dx = std::llabs(int64_t{nodes[n].p.x} - p.x), dy = std::llabs(int64_t{nodes[n].p.y} - p.y);
        const uint64_t d = metric(static_cast<uint64_t>(dx), static_cast<uint64_t>(dy), use_max_);
        if (d < best_distance_ || (d == best_distance_ && dx < dy)) best_ = n, best_distance_ = d;
      }
    }
  }
};

}  // namespace

uint64_t path_distance(const lPOINT& a, const lPOINT& b, bool use_max_metric) {
  return metric(static_cast<uint64_t>(std::llabs(int64_t{a.x} - b.x)),
                static_cast<uint64_t>(std::llabs(int64_t{a.y} - b.y)), use_max_metric);
}

PATH_TOUR proximity_tour(const std::vector<PATH_ITEM>& items, bool use_max_metric) {
  PATH_TOUR tour;
  if (items.empty()) return tour;
  lRECT box = lRECT::empty();
  for (const PATH_ITEM& item : items) {
    box.extend(item.start.x, item.start.y);
    if (item.is_segment) box.extend(item.end.x, item.end.y);
  }
  PROXIMITY_TREE tree(box, use_max_metric);
  auto& nodes = tree.nodes;
  nodes.reserve(items.size() * 2);
  int32_t first = NONE;
  const auto add = [&](const lPOINT& p, uint32_t item, bool is_end) {
    if (!nodes.empty()) tour.old_length += static_cast<double>(path_distance(nodes.back().p, p, use_max_metric));
    POINT_NODE node;
    node.p = p, node.item = item, node.is_end = is_end;
    nodes.push_back(node);
    const int32_t n = static_cast<int32_t>(nodes.size()) - 1;
    if (first == NONE || p.x < nodes[first].p.x || (p.x == nodes[first].p.x && p.y < nodes[first].p.y)) first = n;
    tree.insert(n);
    return n;
  };
  for (uint32_t i = 0; i < items.size(); ++i) {
    const int32_t a = add(items[i].start, i, false);
    if (!items[i].is_segment) continue;
    const int32_t b = add(items[i].end, i, true);
    nodes[a].partner = b, nodes[b].partner = a;
  }
  tour.order.reserve(items.size());
  lPOINT last = nodes[first].p;
  for (int32_t current = first;;) {
    tour.order.push_back({nodes[current].item, nodes[current].is_end});
    tour.new_length += static_cast<double>(path_distance(last, nodes[current].p, use_max_metric));
    if (nodes[current].partner != NONE) {
      const int32_t exit = nodes[current].partner;
      tour.new_length += static_cast<double>(path_distance(nodes[current].p, nodes[exit].p, use_max_metric));
      tree.remove(current);
      current = exit;
    }
    last = nodes[current].p;
    const int32_t candidate = tree.remove(current);
    if (candidate == NONE) break;
    current = tree.nearest(last, candidate);
  }
  return tour;
}

namespace {

struct SORT_TOTALS {
  double old_length = 0;
  double new_length = 0;
  bool use_max = false;
};

// Buckets of one element type and aperture become one, so a tool's elements are ordered together.
void merge_like_buckets(BUCKET_HEAD* head) {
  std::vector<EL_BUCKET*> simple, blocks;
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type < EL_SR_BLOCK) simple.push_back(b);
    else blocks.push_back(b);
  }
  for (EL_BUCKET* b : blocks)
    if (b->block) merge_like_buckets(b->block);
  std::stable_sort(simple.begin(), simple.end(), [](const EL_BUCKET* a, const EL_BUCKET* b) {
    return a->type != b->type ? a->type < b->type : a->aperture < b->aperture;
  });
  std::vector<EL_BUCKET*> kept;
  for (EL_BUCKET* b : simple) {
    if (!kept.empty() && kept.back()->type == b->type && kept.back()->aperture == b->aperture) {
      kept.back()->absorb(*b);
      delete b;
    } else if (!b->has_contents()) {
      delete b;
    } else {
      kept.push_back(b);
    }
  }
  kept.insert(kept.end(), blocks.begin(), blocks.end());
  head->first = nullptr;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    (*it)->next = head->first;
    head->first = *it;
  }
}

lPOINT record_point(uint8_t type, const EL_REC* r) {
  if (type == EL_PAD) {
    const auto* pad = static_cast<const PAD_REC*>(r);
    return {pad->x, pad->y};
  }
  const lRECT box = record_box(type, r);
  return {static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
          static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)};
}

void sort_bucket(EL_BUCKET* b, SORT_TOTALS& totals) {
  std::vector<EL_REC*> records;
  std::vector<PATH_ITEM> items;
  for (EL_REC* r = b->first; r; r = r->next) {
    records.push_back(r);
    PATH_ITEM item;
    if (b->type == EL_TRACE) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      item = {{t->x1, t->y1}, {t->x2, t->y2}, true};
    } else {
      item.start = record_point(b->type, r);
    }
    items.push_back(item);
  }
  const PATH_TOUR tour = proximity_tour(items, totals.use_max);
  totals.old_length += tour.old_length;
  if (!(tour.old_length > tour.new_length)) {
    totals.new_length += tour.old_length;
    return;
  }
  totals.new_length += tour.new_length;
  EL_REC** link = &b->first;
  for (const PATH_STOP& stop : tour.order) {
    EL_REC* r = records[stop.item];
    if (stop.reversed) {
      auto* t = static_cast<TRACE_REC*>(r);
      std::swap(t->x1, t->x2);
      std::swap(t->y1, t->y2);
    }
    *link = r;
    link = &r->next;
  }
  *link = nullptr;
}

void sort_bucket_list(BUCKET_HEAD* head, SORT_TOTALS& totals) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) sort_bucket_list(b->block, totals);
    else if ((b->type == EL_PAD || b->type == EL_TRACE || b->type == EL_POLYGON) && b->is_visible())
      sort_bucket(b, totals);
  }
}

// Records a layer as removed now and as added when it ends, also when a failure cuts the sort short:
// Undo then takes out whatever order the layer was left in and puts the stored one back.
class LAYER_REORDER_RECORD {
 public:
  explicit LAYER_REORDER_RECORD(const LAYER_DATA& layer) : layer_(layer) { undo_record_layer(layer_, 1); }
  ~LAYER_REORDER_RECORD() { undo_record_layer(layer_, 0); }
  LAYER_REORDER_RECORD(const LAYER_REORDER_RECORD&) = delete;
  LAYER_REORDER_RECORD& operator=(const LAYER_REORDER_RECORD&) = delete;

 private:
  const LAYER_DATA& layer_;
};

// The layer before and after is recorded, so that undo restores the stored order and the traces'
// directions that later steps' records were made against.
void sort_layer(int layer, SORT_TOTALS& totals) {
  check_user_cancel();
  show_progress("Sorting layer %d", layer);
  LAYER_DATA& entry = element_dbs[UNSELECTED_DATABASE].layers[layer];
  const LAYER_REORDER_RECORD record(entry);
  for (SUBLAYER* s = entry.first; s; s = s->next) merge_like_buckets(s);
  for (SUBLAYER* s = entry.first; s; s = s->next) sort_bucket_list(s, totals);
}

}  // namespace

namespace {

// The totals' message; true when the new order is shorter (the job is then marked modified first,
// so that a failure to report cannot hide the change).
bool report_sort_totals(const SORT_TOTALS& totals) {
  if (totals.old_length == 0) {
    show_message("There were no active elements to sort!");
    return false;
  }
  if (!(totals.old_length > totals.new_length)) {
    show_message("Could not find a better reordering!");
    return false;
  }
  model_hooks::set_job_modified();
  const int gain = static_cast<int>(std::lround((1 - totals.new_length / totals.old_length) * 100));
  // An information box in the interactive messages mode, the status line otherwise.
  show_message("Path lengths: Old=%s, New=%s %s\nImproved by %d%%",
               length_text(static_cast<int64_t>(totals.old_length)).c_str(),
               length_text(static_cast<int64_t>(totals.new_length)).c_str(), display_unit_name(), gain);
  return true;
}

}  // namespace

bool sort_by_proximity(bool use_max_metric) {
  LAYER_SET layers = operation_layer_set();
  layers.keep_if(layer_has_elements);
  SORT_TOTALS totals;
  totals.use_max = use_max_metric;
  bool improved = false;
  model_hooks::begin_wait_cursor();
  try {
    bool ok = true;
    {
      EDIT_SCOPE scope;
      if (layers.any()) {
        select_all_elements(false);
        if (element_dbs[UNSELECTED_DATABASE].is_shown())
          ok = run_guarded([&] {
            for (int layer = layers.first; layers.next(layer);) sort_layer(layer, totals);
            return true;
          });
      }
    }
    if (ok) improved = report_sort_totals(totals);
  } catch (const std::bad_alloc&) {
    report_database_exception();
    improved = false;
  }
  model_hooks::end_wait_cursor();
  return improved;
}
