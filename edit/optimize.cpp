#include "edit/optimize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "edit/edit_engine.h"
#include "edit/layer_polarity.h"
#include "geometry/intersection_tests.h"
#include "geometry/prepared_group.h"
#include "geometry/segment.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

// ---- The outlines of a layer's levels, found through the cells they lie near ----
// An outline met by an element's outline either shares a boundary point with it or holds a vertex
// of it (relation). A box test passes every outline whose box holds the element's, which on long
// diagonals is most of a level. Here the outlines of one polarity lie in a tree of nested squares
// over the whole coordinate plane: a cell without children keeps the outlines whose edges come near
// it, and any cell keeps the outlines that hold it whole. A crowded cell is cut in four only when a
// query comes through it, so a long trace stays in a few big cells except where outlines of the
// other polarity come near it, instead of lying in every small cell along its length. Boundaries
// that touch share the cells round the point; an outline holding a vertex of the other holds whole
// a cell round that vertex or shares it with the other's edges; so a walk down the cells the
// element's edges come near, taking everything under the cells wholly inside it, meets every
// outline that meets it.

constexpr int ROOT_BITS = 32;
constexpr int64_t ROOT_MIN = -(int64_t{1} << 31);
// Cells are cut no finer than 256 units.
constexpr int DEEPEST = ROOT_BITS - 8;
// A cell with more outlines near it than this is cut when a query comes through.
constexpr size_t CROWD = 8;
// Edges this close to a cell count as in it: more than the rounding of the pair and point tests.
constexpr int64_t NEAR = 64;
// An arc is read up to its leaf's spread (at most 65535) outside the box of its ends.
constexpr int32_t SPREAD_MAX = 65536;

uint64_t index_steps = 0;

struct CELL {
  int64_t x0 = 0, y0 = 0;
  int depth = 0;
};

int64_t cell_size(int depth) { return int64_t{1} << (ROOT_BITS - depth); }

struct WIDE_RECT {
  int64_t xmin, ymin, xmax, ymax;
};

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

lRECT clamped(const WIDE_RECT& r, int64_t more) {
  return {clamp32(r.xmin - more), clamp32(r.ymin - more), clamp32(r.xmax + more), clamp32(r.ymax + more)};
}

// Exact for a straight edge: it meets the rectangle unless all four corners lie strictly on one side.
bool line_meets(const lSEG& s, const WIDE_RECT& r) {
  const int64_t ax = s.x1, ay = s.y1, bx = s.x2, by = s.y2;
  if (std::max(ax, bx) < r.xmin || std::min(ax, bx) > r.xmax || std::max(ay, by) < r.ymin || std::min(ay, by) > r.ymax)
    return false;
  using I128 = __int128;
  const I128 dx = bx - ax, dy = by - ay;
  int above = 0, below = 0;
  for (const int64_t cx : {r.xmin, r.xmax})
    for (const int64_t cy : {r.ymin, r.ymax}) {
      const I128 c = dx * (cy - ay) - dy * (cx - ax);
      if (c == 0) return true;
      (c > 0 ? above : below)++;
    }
  return above != 0 && below != 0;
}

// Generous for an arc: the rectangle meets the ring of its radius (its box was tested already).
bool arc_meets(const lSEG& s, const WIDE_RECT& r, int32_t spread) {
  const double cx = s.cx, cy = s.cy;
  const double nx = std::clamp(cx, double(r.xmin), double(r.xmax)) - cx;
  const double ny = std::clamp(cy, double(r.ymin), double(r.ymax)) - cy;
  const double fx = std::max(std::abs(cx - double(r.xmin)), std::abs(cx - double(r.xmax)));
  const double fy = std::max(std::abs(cy - double(r.ymin)), std::abs(cy - double(r.ymax)));
  const double slack = spread + 4 + 1e-9 * s.r;
  const double outer = s.r + slack, inner = std::max(0.0, s.r - slack);
  return nx * nx + ny * ny <= outer * outer && fx * fx + fy * fy >= inner * inner;
}

bool edges_meet(const EDGE_BOX_NODE* n, const lRECT& box, const WIDE_RECT& r) {
  if (!n) return false;
  if (n->is_leaf()) {
    if (n->reach_box().disjoint(box)) return false;
    lSEG s;
    n->polygon->get_segment(s, n->index);
    return s.is_arc() ? arc_meets(s, r, n->spread) : line_meets(s, r);
  }
  if (n->box.disjoint(box)) return false;
  return edges_meet(n->left, box, r) || edges_meet(n->right, box, r);
}

// Some edge of the prepared group, outer or hole, comes into the rectangle.
bool boundary_meets(pkPOLY& g, const WIDE_RECT& r) {
  const lRECT box = clamped(r, 0);
  if (edges_meet(g.outer->tree, box, r)) return true;
  if (!g.holes) return false;
  return g.holes->query(
      g.holes->root, [&](HOLE_INDEX& t) { return edges_meet(t.current->item.item.tree, box, r); },
      clamped(r, SPREAD_MAX));
}

// The box that holds every edge of the group, as far as its edges are read.
lRECT reach_of(const pkPOLY& g) {
  const EDGE_BOX_NODE* tree = g.outer->tree;
  return tree->is_leaf() ? tree->reach_box() : tree->box;
}

enum class PLACE { OUTSIDE, NEAR_EDGES, INSIDE };

// Where a cell, grown by NEAR, lies for the group: its edges come near, or the cell is wholly
// inside or wholly outside (and outside where it leaves the reach).
PLACE place_of(pkPOLY& g, const lRECT& reach, const CELL& c) {
  const int64_t size = cell_size(c.depth);
  const WIDE_RECT r{c.x0 - NEAR, c.y0 - NEAR, c.x0 + size + NEAR, c.y0 + size + NEAR};
  if (r.xmax < reach.xmin || r.xmin > reach.xmax || r.ymax < reach.ymin || r.ymin > reach.ymax) return PLACE::OUTSIDE;
  if (boundary_meets(g, r)) return PLACE::NEAR_EDGES;
  const double half = static_cast<double>(size) / 2;
  if (r.xmin >= reach.xmin && r.xmax <= reach.xmax && r.ymin >= reach.ymin && r.ymax <= reach.ymax &&
      g.contains_point(static_cast<double>(c.x0) + half, static_cast<double>(c.y0) + half))
    return PLACE::INSIDE;
  return PLACE::OUTSIDE;
}

struct INDEX_ENTRY {
  pkPOLY group;  // prepared, owned
  lRECT box;
  lRECT reach;
  int32_t level = 0;
  uint32_t seen = 0;
};

// The outlines of a layer's levels of one polarity in the tree of nested squares.
class OUTLINE_INDEX {
 public:
  bool has_entries() const { return !entries_.empty(); }

  // The groups of the chain are taken; degenerate ones are freed. True when any went in.
  bool insert(lPOLYGROUP* outline, int32_t level) {
    bool inserted = false;
    POLYGROUP_PTR rest(outline);  // the groups not taken yet, freed if taking one fails
    while (lPOLYGROUP* g = rest.release()) {
      rest.reset(g->next);
      g->next = nullptr;
      POLYGROUP_PTR one(g);
      if (lPOLYGROUP::is_degenerate(g)) continue;
      inserted = true;
      auto e = std::make_unique<INDEX_ENTRY>();
      e->level = level;
      e->group = pkPOLY(one.release());
      const lRECT* b = e->group.outer_box();
      e->box = b ? *b : lRECT::empty();
      entries_.push_back(std::move(e));
      INDEX_ENTRY& entry = *entries_.back();
      entry.group.prepare(true);
      if (entry.group.is_empty() || !entry.group.outer || !entry.group.outer->tree) {
        entries_.pop_back();
        continue;
      }
      entry.reach = reach_of(entry.group);
      place(0, static_cast<int32_t>(entries_.size() - 1));
    }
    return inserted;
  }

  // The first entry near the prepared group for which fn is true; each entry asked once.
  template <class FN>
  bool any_near(pkPOLY& g, FN&& fn) {
    if (!g.outer || !g.outer->tree) return false;
    ++stamp_;
    return walk(0, g, reach_of(g), fn);
  }

 private:
  struct NODE {
    CELL cell;
    int32_t first_child = -1;    // the four children follow one another; none while -1
    std::vector<int32_t> whole;  // entries holding the cell
    std::vector<int32_t> near;   // while childless: entries whose edges come near the cell
  };

  bool is_bare(const NODE& n) const { return n.first_child < 0 && n.whole.empty() && n.near.empty(); }

  void place(int32_t n, int32_t id) {
    ++index_steps;
    INDEX_ENTRY& e = *entries_[static_cast<size_t>(id)];
    switch (place_of(e.group, e.reach, nodes_[static_cast<size_t>(n)].cell)) {
      case PLACE::OUTSIDE: return;
      case PLACE::INSIDE: nodes_[static_cast<size_t>(n)].whole.push_back(id); return;
      case PLACE::NEAR_EDGES: break;
    }
    const int32_t first = nodes_[static_cast<size_t>(n)].first_child;
    if (first < 0) {
      nodes_[static_cast<size_t>(n)].near.push_back(id);
      return;
    }
    for (int32_t q = 0; q < 4; ++q) place(first + q, id);
  }

  // The cell's outlines go down to four new children; the cell keeps them until all went.
  void split(int32_t n) {
    const CELL c = nodes_[static_cast<size_t>(n)].cell;
    const int64_t h = cell_size(c.depth + 1);
    const auto first = static_cast<int32_t>(nodes_.size());
    for (int q = 0; q < 4; ++q)
      nodes_.push_back(NODE{{c.x0 + (q & 1) * h, c.y0 + (q >> 1) * h, c.depth + 1}, -1, {}, {}});
    for (const int32_t id : nodes_[static_cast<size_t>(n)].near)
      for (int32_t q = 0; q < 4; ++q) place(first + q, id);
    NODE& node = nodes_[static_cast<size_t>(n)];
    node.first_child = first;
    std::vector<int32_t>().swap(node.near);
  }

  template <class FN>
  bool walk(int32_t n, pkPOLY& g, const lRECT& reach, FN& fn) {
    if (is_bare(nodes_[static_cast<size_t>(n)])) return false;
    ++index_steps;
    switch (place_of(g, reach, nodes_[static_cast<size_t>(n)].cell)) {
      case PLACE::OUTSIDE: return false;
      case PLACE::INSIDE: return subtree(n, fn);
      case PLACE::NEAR_EDGES: break;
    }
    if (offer(nodes_[static_cast<size_t>(n)].whole, fn)) return true;
    if (nodes_[static_cast<size_t>(n)].first_child < 0) {
      const NODE& node = nodes_[static_cast<size_t>(n)];
      if (node.near.size() <= CROWD || node.cell.depth >= DEEPEST) return offer(node.near, fn);
      split(n);
    }
    const int32_t first = nodes_[static_cast<size_t>(n)].first_child;
    for (int32_t q = 0; q < 4; ++q)
      if (walk(first + q, g, reach, fn)) return true;
    return false;
  }

  template <class FN>
  bool offer(const std::vector<int32_t>& ids, FN& fn) {
    for (const int32_t id : ids) {
      INDEX_ENTRY& e = *entries_[static_cast<size_t>(id)];
      if (e.seen == stamp_) continue;
      e.seen = stamp_;
      if (fn(e)) return true;
    }
    return false;
  }

  template <class FN>
  bool subtree(int32_t n, FN& fn) {
    ++index_steps;
    const NODE& node = nodes_[static_cast<size_t>(n)];
    if (offer(node.whole, fn) || offer(node.near, fn)) return true;
    if (node.first_child >= 0)
      for (int32_t q = 0; q < 4; ++q)
        if (subtree(node.first_child + q, fn)) return true;
    return false;
  }

  uint32_t stamp_ = 0;
  std::vector<std::unique_ptr<INDEX_ENTRY>> entries_;
  std::vector<NODE> nodes_{NODE{{ROOT_MIN, ROOT_MIN, 0}, -1, {}, {}}};
};

// The groups of an element's outline prepared once for the tests against every level it passes.
// The groups stay the caller's.
class SUBJECT {
 public:
  struct PART {
    pkPOLY item;
    lRECT box;
  };
  explicit SUBJECT(lPOLYGROUP* outline) {
    try {
      // Room for every group first: a part holding a group is never lost in a move that fails.
      size_t groups = 0;
      for (const lPOLYGROUP* g = outline; g; g = g->next) ++groups;
      parts_.reserve(groups);
      for (lPOLYGROUP* g = outline; g; g = g->next) {
        if (!g->polygons || lPOLYGROUP::is_degenerate(g)) continue;
        parts_.push_back(PART{pkPOLY(g), lRECT::empty()});
        PART& p = parts_.back();
        p.item.prepare(true);
        if (p.item.is_empty() || !p.item.outer || !p.item.outer->tree) {
          p.item.take_group();
          parts_.pop_back();
          continue;
        }
        p.box = *p.item.outer_box();
      }
    } catch (...) {
      give_back();
      throw;
    }
  }
  SUBJECT(const SUBJECT&) = delete;
  SUBJECT& operator=(const SUBJECT&) = delete;
  ~SUBJECT() { give_back(); }

  // Some group of the outline touches or overlaps an outline of the index.
  bool meets(OUTLINE_INDEX& index) {
    if (!index.has_entries()) return false;
    for (PART& p : parts_)
      if (index.any_near(p.item, [&](INDEX_ENTRY& e) {
            return !e.box.disjoint(p.box) && !e.group.is_empty() && relation(p.item, e.group) != 0;
          }))
        return true;
    return false;
  }

  // The highest level from lowest to highest, of highest's parity, where the outline touches or
  // overlaps an outline of the index; none when there is none.
  std::optional<int32_t> highest_meeting(OUTLINE_INDEX& index, int32_t lowest, int32_t highest) {
    struct PAIR {
      int32_t level;
      PART* part;
      INDEX_ENTRY* entry;
    };
    std::vector<PAIR> pairs;
    for (PART& p : parts_)
      index.any_near(p.item, [&](INDEX_ENTRY& e) {
        if (e.level >= lowest && e.level <= highest && ((highest - e.level) & 1) == 0 && !e.box.disjoint(p.box))
          pairs.push_back({e.level, &p, &e});
        return false;
      });
    std::stable_sort(pairs.begin(), pairs.end(), [](const PAIR& a, const PAIR& b) { return a.level > b.level; });
    for (const PAIR& q : pairs)
      if (!q.entry->group.is_empty() && relation(q.part->item, q.entry->group) != 0) return q.level;
    return std::nullopt;
  }

 private:
  void give_back() {
    for (PART& p : parts_) p.item.take_group();
  }
  std::vector<PART> parts_;
};

// The state of the two passes over one layer at a time; levels run from lowest to level.
struct OPTIMIZE_STATE {
  int layer = 0;
  int32_t level = 0;
  int32_t lowest = 0;
  int32_t last_ordinal = 0;
  // The outlines of the layer's levels so far, by the parity of their level: an element is tested
  // only against the other polarity, so the crowd of its own where it lies costs it nothing.
  std::array<std::unique_ptr<OUTLINE_INDEX>, 2> levels;
  std::vector<char> held;                // held[i]: level lowest + i took a group
  std::unique_ptr<OUTLINE_INDEX> darks;  // pass 2: the dark outlines met so far in the layer
  uint32_t changed = 0;                  // elements moved to another level or deleted
};

bool is_odd(int32_t v) { return (v & 1) != 0; }

bool has_area(const lPOLYGROUP* outline) {
  for (const lPOLYGROUP* g = outline; g; g = g->next)
    if (!lPOLYGROUP::is_degenerate(g)) return true;
  return false;
}

// A layer whose unselected levels lie among the selected ones cannot have its selected levels
// renumbered without changing what scratches what: such layers are left as they are.
bool layer_is_wholly_selected(int layer) { return element_dbs[0].layers[layer].count_elements(1) == 0; }

bool passes_over(const EL_BUCKET* b) {
  return b->type == EL_SR_BLOCK || b->type == EL_GROUP || !layer_is_wholly_selected(b->layer());
}

void start_layer(OPTIMIZE_STATE& s, int layer, int32_t ordinal) {
  s.layer = layer;
  for (auto& index : s.levels) index = std::make_unique<OUTLINE_INDEX>();
  s.held.assign(1, 0);
  s.level = is_odd(ordinal) ? 1 : 2;
  s.lowest = s.level;
}

// ---- Pass 1: each element sinks to the lowest level of its polarity it can reach ----

int sink_bucket(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (passes_over(b)) return BUCKET_SKIP;
  const int32_t ordinal = b->sublayer_ordinal();
  if (b->layer() != s.layer || !s.levels[0]) {
    start_layer(s, b->layer(), ordinal);
    show_progress("Optimizing in layer %d: ", s.layer);
  } else if (is_odd(ordinal) != is_odd(s.level)) {
    if (s.held.size() > 1 && !s.held.back()) {
      s.held.pop_back();
      --s.level;
    } else {
      s.held.push_back(0);
      ++s.level;
    }
  }
  return bucket_outline_prepare(b) ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int sink_record(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  const int32_t ordinal = current_el_handle.ordinal;
  POLYGROUP_PTR outline(dbp_outline(current_element));
  int32_t target = s.level;
  if (!has_area(outline.get())) {
    target = s.lowest + (is_odd(s.lowest) != is_odd(ordinal) ? 1 : 0);
  } else {
    // Straight to the highest level of the other polarity below that the outline meets.
    target = is_odd(s.lowest) == is_odd(s.level) ? s.lowest : s.lowest + 1;
    if (s.level - 1 >= s.lowest + 1) {
      SUBJECT subject(outline.get());
      OUTLINE_INDEX& other = *s.levels[static_cast<size_t>((s.level - 1) & 1)];
      if (const std::optional<int32_t> below = subject.highest_meeting(other, s.lowest + 1, s.level - 1))
        target = *below + 1;
    }
    if (s.levels[static_cast<size_t>(target & 1)]->insert(outline.release(), target))
      s.held[static_cast<size_t>(target - s.lowest)] = 1;
  }
  if (target != ordinal) ++s.changed;
  current_el_handle.ordinal = target;
  return EDIT_REFILE;
}

// ---- Pass 2: clear elements that scratch nothing go ----

int finalize_bucket(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  EL_BUCKET* b = engine_state.cursor_bucket;
  if (passes_over(b)) return BUCKET_SKIP;
  if (b->layer() != s.layer) {
    s.layer = b->layer();
    s.darks = std::make_unique<OUTLINE_INDEX>();
    show_progress("Finalizing layer %d", s.layer);
  }
  s.last_ordinal = b->sublayer_ordinal();
  return bucket_outline_prepare(b) ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int finalize_record(void* arg) {
  auto& s = *static_cast<OPTIMIZE_STATE*>(arg);
  POLYGROUP_PTR outline(dbp_outline(current_element));
  if (!has_area(outline.get())) return EDIT_KEEP;
  if (!engine_state.cursor_bucket->is_clear()) {
    s.darks->insert(outline.release(), 0);
    return EDIT_KEEP;
  }
  if (SUBJECT(outline.get()).meets(*s.darks)) return EDIT_KEEP;
  ++s.changed;
  return EDIT_DELETE_WITH_UNDO;
}

int total_switches() {
  int total = 0;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    if (element_dbs[1].layers[layer].has_sublayers() && layer_is_visible(layer) && layer_is_wholly_selected(layer))
      total += count_polarity_switches(layer);
  return total;
}

}  // namespace

int optimize_selection() {
  const int before = total_switches();
  if (before == 0) {
    show_info_text("Already at optimum");
    return 0;
  }
  if (!confirm_ignore_step_repeat()) return -1;
  undo_clear();
  OPTIMIZE_STATE state;
  bool ok = run_on_selection(sink_bucket, sink_record, &state);
  for (auto& index : state.levels) index.reset();
  commit_pending_with_undo(false, false);
  if (ok) {
    state.layer = 0;
    ok = run_on_selection(finalize_bucket, finalize_record, &state);
    state.darks.reset();
    commit_pending_with_undo(false, false);
  }
  if (ok) clear_progress_text();  // a failure's report stays in the status line
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer) element_dbs[1].layers[layer].remove_empty_sublayers();
  update_highest_layers(0xF);
  model_hooks::job_changed(true, true);
  // What the passes recorded is no undo step: Optimize cannot be undone.
  undo_clear();
  if (!ok) return -1;
  const int after = total_switches();
  if (after == before) {
    if (state.changed == 0) {
      show_info_text("Already at optimum");
      return 0;
    }
    show_count_status(static_cast<int>(state.changed), "element", "deleted/merged");
    return static_cast<int>(state.changed);
  }
  show_info_text(str_printf("%d polarity switch(es) eliminated", before - after).c_str());
  return before - after;
}

namespace {

// Runs the command's body; running out of memory outside the engine's walks (opening the scope,
// the merges between the passes) is reported like inside them.
template <class FN>
int run_command(FN&& body) {
  model_hooks::begin_wait_cursor();
  int result = -1;
  try {
    EDIT_SCOPE scope;
    result = body();
  } catch (const std::bad_alloc&) {
    report_database_exception();
  }
  model_hooks::end_wait_cursor();
  return result;
}

}  // namespace

uint64_t optimize_index_steps() { return index_steps; }

int optimize_selection_command() { return run_command(optimize_selection); }

bool optimize_selection_enabled() { return total_switches() > 0; }

int optimize_layer_command(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return -1;
  // The whole layer, whatever the selection filter lets pass: a layer only partly selected is left
  // as it is by the optimize, so the row would otherwise do less than Edit's Optimize Selection.
  select_all_elements(false);
  move_layer_data(element_dbs[SELECTED_DATABASE].layers[layer], element_dbs[UNSELECTED_DATABASE].layers[layer], false,
                  false);
  update_highest_layers(0xF);
  const int result = optimize_selection_command();
  select_all_elements(false);
  return result;
}
