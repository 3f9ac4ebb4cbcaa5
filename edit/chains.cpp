/*
 * Grows a selection from one picked element in two ways: by joining trace and arc ends, and by
 * touching outlines. For chains, the elements are flattened into a sorted array of end entries, a
 * search marks entries in that array, and a second walk over the database then refiles the marked
 * records. That second walk reaches its data through the file-level pointer chain_take, so the
 * pointer has to be set before the walk and stay valid until it ends. For touching elements,
 * candidates sit in a quad tree and leave it as they are reached, while a queue carries the search
 * from one element to the next.
 */
#include "edit/chains.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "edit/edit_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/picker_tree.h"
#include "geometry/prepared_group.h"
#include "geometry/segment.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"
#include "utility/text_units.h"

namespace {

// Position comes first so that all entries at one point lie side by side, which the binary search
// in entries_at depends on. The record address only breaks ties; std::less gives unrelated
// pointers a total order, which the built-in < does not promise.
bool edge_less(const CHAIN_EDGE& a, const CHAIN_EDGE& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  if (a.ox != b.ox) return a.ox < b.ox;
  if (a.oy != b.oy) return a.oy < b.oy;
  return std::less<const EL_REC*>()(a.record, b.record);
}

bool same_point(const CHAIN_EDGE& e, const lPOINT& p) { return e.x == p.x && e.y == p.y; }

// Passed through the void* argument of the bucket walk, as the callback has no other way to learn
// the output vector and the layer being walked.
struct COLLECTING {
  std::vector<CHAIN_EDGE>* edges;
  int layer;
};

bool collect_bucket(EL_BUCKET* b, void* arg) {
  auto* c = static_cast<COLLECTING*>(arg);
  if (b->type == EL_TRACE) {
    for (EL_REC* r = b->first; r; r = r->next) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      // One entry per end, so the element can be found from whichever end the search arrives at.
      c->edges->push_back({t->x1, t->y1, t->x2, t->y2, r, c->layer});
      c->edges->push_back({t->x2, t->y2, t->x1, t->y1, r, c->layer});
    }
  } else if (b->type == EL_ARC) {
    for (EL_REC* r = b->first; r; r = r->next) {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      // A full circle has no free ends to join anything to.
      if ((a.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE) continue;
      int32_t e[4];
      // Arc words hold their ends relative to the centre; absolute coordinates are needed for them
      // to compare equal to trace ends.
      arc_abs_ends(a, e);
      c->edges->push_back({e[0], e[1], e[2], e[3], r, c->layer});
      c->edges->push_back({e[2], e[3], e[0], e[1], r, c->layer});
    }
  }
  return true;
}

// The range of entries at the point.
std::pair<size_t, size_t> entries_at(const std::vector<CHAIN_EDGE>& edges, const lPOINT& p) {
  // Compares x and y only, the leading keys of edge_less, so it is valid on the fully sorted
  // array. With no entry at the point, lo and hi come out equal and the range is empty.
  const auto lo = std::lower_bound(edges.begin(), edges.end(), p, [](const CHAIN_EDGE& e, const lPOINT& q) {
    return e.x != q.x ? e.x < q.x : e.y < q.y;
  });
  auto hi = lo;
  while (hi != edges.end() && same_point(*hi, p)) ++hi;
  return {static_cast<size_t>(lo - edges.begin()), static_cast<size_t>(hi - edges.begin())};
}

// The same edge seen from its other end.
size_t partner_of(const std::vector<CHAIN_EDGE>& edges, size_t index) {
  const CHAIN_EDGE& e = edges[index];
  const auto [lo, hi] = entries_at(edges, {e.ox, e.oy});
  // Record and both points must match, since several elements can run between the same two points.
  // An element whose two ends coincide keeps a single entry after duplicates are removed and is
  // found here as its own partner.
  for (size_t i = lo; i < hi; ++i)
    if (edges[i].record == e.record && edges[i].ox == e.x && edges[i].oy == e.y) return i;
  return index;
}

void take_edge(std::vector<CHAIN_EDGE>& edges, size_t index) {
  // Both entries are marked together; otherwise the search would see the element as free from its
  // far end and walk straight back along it.
  edges[index].state = CHAIN_TAKEN;
  edges[partner_of(edges, index)].state = CHAIN_TAKEN;
}

// The free entries at the point: the first of them, and whether there is more than one.
std::pair<size_t, bool> free_entry_at(const std::vector<CHAIN_EDGE>& edges, const lPOINT& p) {
  const auto [lo, hi] = entries_at(edges, p);
  // SIZE_MAX stands for "no free entry" and callers test for it before indexing.
  size_t found = SIZE_MAX;
  for (size_t i = lo; i < hi; ++i) {
    if (edges[i].state != CHAIN_FREE) continue;
    if (found != SIZE_MAX) return {found, true};
    found = i;
  }
  return {found, false};
}

double element_length(const EL_BUCKET* b, const EL_REC* r) {
  if (b->type == EL_TRACE) {
    const auto* t = static_cast<const TRACE_REC*>(r);
    // Widened to 64 bits before subtracting, because the difference of two 32-bit coordinates can
    // overflow 32 bits.
    return std::hypot(static_cast<double>(int64_t{t->x2} - t->x1), static_cast<double>(int64_t{t->y2} - t->y1));
  }
  const lSEG s = arc_segment(static_cast<const ARC_REC*>(r)->arc);
  // Arc length is angle times radius: a quarter turn of radius 1000 gives 1570.8, rounded to 1571.
  return std::round(s.sweep_angle() * s.r);
}

// The elements of the chain, for the selection change.
struct CHAIN_TAKE {
  // Must be sorted by record address, as in_chain searches it by halving.
  const std::vector<CHAIN_EDGE>* by_record;
  double length = 0;
  int count = 0;
};
// Edit visitors take no arguments, so the running walk finds its chain here; null outside
// select_chain_at's walk.
CHAIN_TAKE* chain_take = nullptr;

bool in_chain(const EL_REC* r) {
  const auto& v = *chain_take->by_record;
  const auto it = std::lower_bound(v.begin(), v.end(), r, [](const CHAIN_EDGE& e, const EL_REC* rec) {
    return std::less<const EL_REC*>()(e.record, rec);
  });
  return it != v.end() && it->record == r;
}

int take_if_in_chain() {
  const auto* r = static_cast<const EL_REC*>(current_element.record);
  if (!in_chain(r)) return EDIT_KEEP;
  // Summed per visited element rather than per entry, since an element normally has two entries
  // and would be counted twice.
  chain_take->length += element_length(current_element.bucket, r);
  ++chain_take->count;
  return EDIT_REFILE;
}

}  // namespace

std::vector<CHAIN_EDGE> collect_chain_edges(int database) {
  std::vector<CHAIN_EDGE> edges;
  ELEMENT_DB& db = element_dbs[database];
  // The layers the taking walk visits: what is collected is what can be taken.
  const int last_layer = std::min(shown_layer_range.last, db.highest);
  for (int layer = std::max(shown_layer_range.first, 1); layer <= last_layer; ++layer) {
    if (!layer_is_visible(layer)) continue;
    COLLECTING c{&edges, layer};
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) walk_bucket_list(s, true, true, 0, collect_bucket, &c);
    show_progress("Collecting traces: %d", static_cast<int>(edges.size() / 2));
  }
  show_progress("Sorting");
  std::sort(edges.begin(), edges.end(), edge_less);
  // Duplicate traces of one layer count once.
  const auto last = std::unique(edges.begin(), edges.end(), [](const CHAIN_EDGE& a, const CHAIN_EDGE& b) {
    return a.x == b.x && a.y == b.y && a.ox == b.ox && a.oy == b.oy && a.layer == b.layer;
  });
  // Equal coordinates are ordered by record at both ends, so the same record survives at each end
  // and partner_of still finds its match. A trace drawn from p to q and another from q to p on one
  // layer yield the same pair of entries and are reduced as well.
  edges.erase(last, edges.end());
  return edges;
}

bool follow_chain_from(std::vector<CHAIN_EDGE>& edges, const lPOINT& start, bool branching) {
  // Several free entries at the start are no obstacle: the first in sort order is taken. Only
  // coordinates are compared, so entries of different layers that share a point join up.
  size_t e = free_entry_at(edges, start).first;
  if (e == SIZE_MAX) return false;
  if (!branching) {
    for (;;) {
      take_edge(edges, e);
      // The edge just taken no longer counts here. Where three traces meet, arriving on one leaves
      // two free, so the chain stops; where two meet, one is left and it goes on. A closed loop
      // ends when nothing free remains.
      const auto [next, junction] = free_entry_at(edges, {edges[e].ox, edges[e].oy});
      if (next == SIZE_MAX || junction) return true;
      e = next;
    }
  }
  // Every end of a taken edge is a point to go on from, the start point included.
  std::deque<lPOINT> points{start};
  take_edge(edges, e);
  points.push_back({edges[e].ox, edges[e].oy});
  while (!points.empty()) {
    const lPOINT p = points.front();
    points.pop_front();
    // Looked up afresh each time because take_edge changes the states. Each pass takes one free
    // edge, so the loop ends even when branches rejoin.
    for (size_t next = free_entry_at(edges, p).first; next != SIZE_MAX; next = free_entry_at(edges, p).first) {
      take_edge(edges, next);
      points.push_back({edges[next].ox, edges[next].oy});
    }
  }
  return true;
}

int select_chain_at(const lPOINT& start, bool remove, bool branching) {
  const int database = remove ? 1 : 0;
  // No edit scope opens for a selection change: the active layers are set here, for both walks.
  ACTIVE_LAYERS_SCOPE layers;
  show_progress("Searching for chain");
  std::vector<CHAIN_EDGE> edges = collect_chain_edges(database);
  if (edges.empty()) {
    show_error_number(21);
    return -1;
  }
  show_progress("Finding chain");
  if (!follow_chain_from(edges, start, branching)) {
    show_error_number(114);
    return -1;
  }
  std::vector<CHAIN_EDGE> taken;
  for (const CHAIN_EDGE& e : edges)
    if (e.state != CHAIN_FREE) taken.push_back(e);
  // Reordered from position to record address, the order in_chain requires.
  std::sort(taken.begin(), taken.end(),
            [](const CHAIN_EDGE& a, const CHAIN_EDGE& b) { return std::less<const EL_REC*>()(a.record, b.record); });
  CHAIN_TAKE take{&taken};
  chain_take = &take;
  // Slots follow the element type; only traces and arcs have a visitor, matching what
  // collect_bucket gathers.
  const EDIT_VISITOR table[5] = {nullptr, take_if_in_chain, take_if_in_chain, nullptr, nullptr};
  // The database argument has to agree with the one the edges were collected from: 1u goes with
  // database 0, 2u with database 1.
  const bool walked = run_on_all_layers(false, table, false, remove ? 2u : 1u, false, 0);
  chain_take = nullptr;
  if (!walked) return -1;
  if (take.count > 0 && remove) model_hooks::job_changed(true, false);
  finish_selection_change(true, false);
  clear_progress_text();
  const std::string count = count_noun_text(take.count, "trace", false);
  show_info("Chain length = %s %s (%s)", ftoa_trim(take.length / display_factor, display_decimals).c_str(),
            display_unit_names[display_unit], count.c_str());
  return take.count;
}

int select_chain(bool remove, bool branching) {
  EL_HANDLE picked;
  // The element nearest the click, as every pick at a point takes it.
  if (!pick_element_at(picked, remove ? PICK_SELECTED : PICK_UNSELECTED, model_hooks::align_to_endpoints_only(), false,
                       NO_DISTANCE_LIMIT))
    return 0;
  lPOINT start;
  // The search matches coordinates exactly, so this point must coincide with an end of a trace or
  // arc, or error 114 follows.
  picked.pick_point(start);
  return select_chain_at(start, remove, branching);
}

// ---------------------------------------------------------------------------------------------
// Connected

namespace {

// The outline of an element as one prepared group; empty for none or several groups.
std::unique_ptr<pkPOLY> single_outline(const DBP& dbp) {
  lPOLYGROUP* list = dbp_outline(dbp);
  if (!list) return nullptr;
  if (list->next) {
    free_polygroup_list(list);
    return nullptr;
  }
  return std::make_unique<pkPOLY>(list);
}

lRECT outline_box(const DBP& dbp) {
  CListE<DBP> one;
  one.AddTail(dbp);
  lRECT box = lRECT::empty();
  dbp_list_bbox(one, box, true);
  return box;
}

// Returning true from pick takes the candidate out of the tree, false leaves it for later elements
// to test. A candidate without a single outline is therefore dropped without being added to found.
class CONNECTED_HLP : public ELEMENT_PICKER_FRAME<DBP> {
 public:
  CListE<DBP> found;
  std::unique_ptr<pkPOLY> outline;

  bool pick(DBP& candidate) override {
    std::unique_ptr<pkPOLY> other = single_outline(candidate);
    if (!other) return true;
    if (!boundaries_intersect(*outline, *other)) return false;
    found.AddTail(candidate);
    return true;
  }
};

}  // namespace

void select_connected(CListE<DBP>& list, const DBP& start) {
  QUAD_TREE<DBP> tree;
  lRECT bounds = lRECT::empty();
  std::vector<BBNODE<DBP>> entries;
  for (const auto* n = list.head; n; n = n->next) {
    // The start is kept out of the tree and so out of the result; the caller adds it back.
    if (n->item == start) continue;
    entries.push_back({n->item, outline_box(n->item)});
    bounds.add(entries.back().box);
  }
  list.RemoveAll();
  if (entries.empty()) return;
  // The tree needs the overall bounds and the entry count up front, hence the separate pass that
  // computes the boxes.
  tree.init(bounds, static_cast<int32_t>(entries.size()));
  for (const BBNODE<DBP>& e : entries) tree.insert_entry(e);
  std::deque<DBP> queue{start};
  while (!queue.empty()) {
    const DBP current = queue.front();
    queue.pop_front();
    CONNECTED_HLP hlp;
    hlp.outline = single_outline(current);
    if (!hlp.outline) continue;
    hlp.frame = outline_box(current);
    // Removing what is found keeps an element from being queued twice, so the search ends even
    // when elements touch in a ring.
    tree.remove_picked_in_frame(tree.root, hlp);
    for (const auto* n = hlp.found.head; n; n = n->next) {
      list.AddTail(n->item);
      queue.push_back(n->item);
    }
  }
}

namespace {

int select_connected_in_scope() {
  // Comes before the pick, which looks only at unselected elements, and before the candidates are
  // read from database 0.
  select_all_elements(false);
  EL_HANDLE picked;
  const PICK_CANDIDATE* hit =
      pick_element_at(picked, PICK_UNSELECTED, model_hooks::align_to_endpoints_only(), false, NO_DISTANCE_LIMIT);
  DBP start;
  // An element inside a group, or on a hidden layer, leaves start without a record, and the empty
  // list then gives -1.
  if (hit && hit->group == nullptr && layer_is_visible(picked.layer)) start = {hit->bucket, hit->record};
  CListE<DBP> list;
  // The candidates: the visible elements of the picked element's level (dark levels only).
  if (start.record && dbp_sublayer_ordinal(start) % 2 != 0) {
    for (SUBLAYER* s = element_dbs[0].layers[picked.layer].first; s; s = s->next) {
      if (s->ordinal != dbp_sublayer_ordinal(start)) continue;
      // The type limit leaves out containers such as groups and step-and-repeat blocks, whose
      // contents are not candidates.
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type <= EL_POLYGON && b->is_visible())
          for (EL_REC* r = b->first; r; r = r->next) list.AddTail({b, r});
    }
    select_connected(list, start);
    // With the start added, a valid pick selects at least that element even if nothing touches it.
    list.AddTail(start);
  }
  if (list.count == 0) return -1;
  return select_referenced_list(list, true);
}

}  // namespace

int select_connected_at_crosshair() {
  int selected = -1;
  {
    WAIT_CURSOR wait;
    EDIT_SCOPE scope;
    selected = select_connected_in_scope();
  }
  // Said once the scope has taken its working text away.
  if (selected < 0) set_status_text("Could not select anything");
  return selected;
}
