/*
 * Keeps the polygon groups of a layer either as a linked list or as a quad tree of boxed entries,
 * and finds the group that holds a point, lies nearest or meets another group. Groups are
 * collected on the list; building the tree moves them into it, while indexing leaves them on the
 * list and lets the tree share them, which decides later who frees them. Long entry lists of a
 * node get a box index on demand, dropped when the set's revision moves on. Searches test boxes
 * first and prepare a group when its geometry is needed. The nearest searches also publish their
 * query record through the set while they walk.
 */
#include "geometry/layer_poly_set.h"

#include <algorithm>
#include <bit>

#include "geometry/intersection_tests.h"
#include "geometry/outline_distance.h"
#include "geometry/point_location.h"
#include "utility/process_state.h"

LAYER_POLY_SET* current_layer_poly_set = nullptr;
PG_ENTRY* layer_set_subject = nullptr;
POLYGROUP_LIST* layer_set_pending = nullptr;

namespace {
// The first function tells whether all three pointers are clear, the second clears them. The
// constant exists so that the registration runs during static initialization.
const bool registered = register_process_state(
    "geometry: current layer polygon set",
    [] { return current_layer_poly_set == nullptr && layer_set_subject == nullptr && layer_set_pending == nullptr; },
    [] {
      current_layer_poly_set = nullptr;
      layer_set_subject = nullptr;
      layer_set_pending = nullptr;
    });

// The query record of the nearest searches.
struct NEAREST_QUERY {
  // Starts at the largest value, so the first real distance is smaller and becomes the best.
  uint32_t best = 0xFFFFFFFFu;
  lRECT box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  lPOINT point{};
  PG_LIST_NODE* entry = nullptr;
  POINT_PAIR pair{NO_POINT, 0, NO_POINT, 0};
};

// Shorter lists are scanned: their boxes are tested as fast as an index is asked.
constexpr int INDEXED_LIST = 32;

// Grows the box by d plus one unit on each side, so what lies exactly at distance d is still
// inside. The sums are made in 64 bits and clamped: x from 10 to 20 with d = 5 gives 4 to 26, and
// a huge d gives the whole coordinate range instead of wrapping.
lRECT inflated(const lRECT& b, uint32_t d) {
  const int64_t k = static_cast<int64_t>(d) + 1;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
  };
  return {clamp(b.xmin - k), clamp(b.ymin - k), clamp(b.xmax + k), clamp(b.ymax + k)};
}
// A distance no smaller than that of the nearest entry: the least distance of the entries whose boxes
// meet a box about the query that doubles until one does. The nearest search then starts with its
// box cut to that distance, and need not look at every entry of a long list before its box shrinks.
template <class FN>
uint32_t nearby_bound(LAYER_POLY_SET& set, const lRECT& from, FN&& distance) {
  uint32_t bound = NO_DISTANCE;
  if (!set.root) return bound;
  // An entry whose box starts 6 units away is missed at reach 1, 2 and 4 (boxes grown by 2, 3 and
  // 5) and met at reach 8 (grown by 9).
  for (uint32_t reach = 1;; reach *= 2) {
    const lRECT probe = inflated(from, reach);
    set.interact(
        [&](PG_LIST_NODE* e) {
          bound = std::min(bound, distance(e));
          return bound == 0;
        },
        probe);
    // Ends on a found distance, or when the probe covers the root cell and growing it can add
    // nothing. The last test stops before doubling 0x80000000 would wrap to 0 and loop forever.
    if (bound != NO_DISTANCE || set.root->cell.is_inside(probe) || reach >= 0x80000000u) return bound;
  }
}
}  // namespace

PG_ENTRY_LIST* pg_node::only_list(PG_QUAD_NODE* node) {
  if (!node) return nullptr;
  if (node->entries) return node->entries;
  if (!node->children) return nullptr;
  PG_ENTRY_LIST* found = nullptr;
  for (int q = 0; q < 4; ++q) {
    PG_ENTRY_LIST* l = only_list(node->children[q]);
    if (!l) continue;
    if (found) return nullptr;
    found = l;
  }
  return found;
}

LAYER_POLY_SET::LAYER_POLY_SET(int32_t layer_number, bool free_them) : delete_groups(free_them), layer(layer_number) {
  depth = 7;
  bounds = lRECT::empty();
  make_current();
}

// Works on a copy of the list, so the caller keeps its groups and the set frees its own.
LAYER_POLY_SET::LAYER_POLY_SET(const POLYGROUP_LIST& list) : delete_groups(true) {
  groups.first = copy_polygroup_list(list.first);
  count = bbox_of_polygroups(bounds, groups.first);
  depth = 7;
  make_current();
}

// Takes over the chain itself, without copying. The bounds stay empty here, which makes build_tree
// and index_list measure them.
LAYER_POLY_SET::LAYER_POLY_SET(lPOLYGROUP* first, bool free_them) : delete_groups(free_them) {
  depth = 7;
  bounds = lRECT::empty();
  add_chain(first);
  make_current();
}

LAYER_POLY_SET::~LAYER_POLY_SET() {
  clear(delete_groups);
  if (current_layer_poly_set == this) current_layer_poly_set = nullptr;
}

// With free_them false no group is freed, so the caller must still hold them by other means.
void LAYER_POLY_SET::clear(bool free_them) {
  changed();
  if (root) {
    // A group the tree shares with the list is freed once, through the list.
    const bool tree_frees = free_them && !shares_groups_;
    pg_node::for_each(root, [&](PG_ENTRY& e) {
      e.item.release();
      if (!tree_frees) e.item.group = nullptr;
    });
    free_root();
    shares_groups_ = false;
  }
  if (free_them) free_polygroup_list(groups.first);
  groups.first = nullptr;
  count = 0;
}

void LAYER_POLY_SET::add_group(lPOLYGROUP* g) {
  if (!g) return;
  groups.push_front(g);
  ++count;
}

// Each group goes to the front, so a chain a, b, c ends up as c, b, a. The next pointer is read
// first because adding the group relinks it.
void LAYER_POLY_SET::add_chain(lPOLYGROUP* first) {
  while (first) {
    lPOLYGROUP* next = first->next;
    add_group(first);
    first = next;
  }
}

// With a tree this gives the stored bounds without a walk; get_bbox_exact unites the entries'
// outer boxes instead.
void LAYER_POLY_SET::get_bbox(lRECT& out) const {
  if (root) out = bounds;
  else groups.get_bbox(out);
}

void LAYER_POLY_SET::get_bbox_exact(lRECT& out) const {
  if (!root) {
    groups.get_bbox(out);
    return;
  }
  out = lRECT::empty();
  pg_node::for_each(root, [&](PG_ENTRY& e) {
    if (const lRECT* b = e.item.outer_box()) out.add(*b);
  });
}

bool LAYER_POLY_SET::tree_is_empty() const {
  if (!root) return true;
  if (root->entries && root->entries->count > 0) return false;
  return !root->has_child();
}

bool LAYER_POLY_SET::is_empty() const { return groups.all_degenerate() && tree_is_empty(); }

// The pointers are borrowed: the groups stay with the set.
void LAYER_POLY_SET::group_ptr_list(POLYGROUP_PTR_LIST& out) const {
  out.remove_all();
  if (root) pg_node::for_each(root, [&](PG_ENTRY& e) { out.items.push_back(e.item.group); });
  else out.append_list(groups);
}

LAYER_POLY_SET::ENTRY* LAYER_POLY_SET::insert(pkPOLY&& pk) {
  changed();
  const lRECT* b = pk.outer_box();
  // The box is copied before pk is moved from, since b may point into it.
  const lRECT box = b ? *b : lRECT::empty();
  return insert_entry(PG_ENTRY{std::move(pk), box});
}

// The group is cut from its chain, so a caller walking one must read the next pointer beforehand.
LAYER_POLY_SET::ENTRY* LAYER_POLY_SET::insert_group(lPOLYGROUP* g) {
  g->next = nullptr;
  return insert(pkPOLY(g));
}

void LAYER_POLY_SET::insert_list(POLYGROUP_LIST& list, uint32_t mark) {
  while (lPOLYGROUP* g = list.pop_front()) {
    if (g->polygons) g->polygons->flags |= mark;
    insert_group(g);
  }
}

void LAYER_POLY_SET::build_tree() {
  if (root || count <= 0) return;
  if (!bounds.is_ordered()) count = bbox_of_polygroups(bounds, groups.first);
  set_depth(count);
  insert_list(groups, 0);
  // The list has been emptied into the tree, and count covers the list alone.
  count = 0;
  set_cell(bounds);
}

// Unlike build_tree, this keeps the depth and bounds as they are.
void LAYER_POLY_SET::build_tree_now() {
  if (root) return;
  insert_list(groups, 0);
  count = 0;
}

void LAYER_POLY_SET::index_list() {
  if (root || count <= 0) return;
  if (!bounds.is_ordered()) count = bbox_of_polygroups(bounds, groups.first);
  set_depth(count);
  changed();
  for (lPOLYGROUP* g = groups.first; g; g = g->next) {
    const lRECT box = g->polygons ? g->polygons->box : lRECT::empty();
    // insert_group would clear g->next, which both this loop and the list still need, so the entry
    // is made directly.
    insert_entry(PG_ENTRY{pkPOLY(g), box});
  }
  shares_groups_ = true;
}

void LAYER_POLY_SET::tree_to_list() {
  if (!root) return;
  changed();
  LAYER_POLY_SET* saved = current_layer_poly_set;
  make_current();
  const bool shared = shares_groups_;
  pg_node::for_each(root, [&](PG_ENTRY& e) {
    // The group is taken out of its entry before free_root deletes the tree, so it outlives it.
    lPOLYGROUP* g = e.item.take_group();
    if (!shared && g) add_group(g);  // a shared group is on the list already
  });
  free_root();
  shares_groups_ = false;
  current_layer_poly_set = saved;
}

// Null tells the caller to scan the list itself. The index belongs to the set and must not be kept
// across a change.
const LAYER_POLY_SET::NODE_INDEX* LAYER_POLY_SET::index_of(PG_QUAD_NODE* node) {
  const PG_ENTRY_LIST* list = node->entries;
  if (!list || list->count < INDEXED_LIST) return nullptr;
  if (indexed_revision_ != revision_) {
    indexes_.clear();
    indexed_revision_ = revision_;
  }
  NODE_INDEX& index = indexes_[node];
  // The set's own changes drop every index; a list changed by a walk of its own still differs in
  // its count or its ends.
  if (index.list != list || index.count != list->count || index.head != list->head || index.tail != list->tail)
    index = NODE_INDEX{list, list->count, list->head, list->tail};
  if (!index.entries.empty()) return &index;
  // Built once the scans have cost about what building costs (n log n).
  if (++index.scans < static_cast<int>(std::bit_width(static_cast<unsigned>(list->count)))) return nullptr;
  std::vector<lRECT> boxes;
  boxes.reserve(static_cast<size_t>(list->count));
  index.entries.reserve(static_cast<size_t>(list->count));
  for (PG_LIST_NODE* e = list->head; e; e = e->next) {
    index.entries.push_back(e);
    boxes.push_back(e->item.box);
  }
  index.boxes = STATIC_BOX_INDEX(std::move(boxes));
  return &index;
}

void LAYER_POLY_SET::entries_meeting(const NODE_INDEX& index, const lRECT& box, std::vector<PG_LIST_NODE*>& out) {
  std::vector<uint32_t> places;
  const uint64_t before = index.boxes.tested();
  index.boxes.query(box, places);
  entries_tested += index.boxes.tested() - before;
  // Sorting the places restores list order, so a search through the index picks the same entry as
  // a plain scan would.
  std::sort(places.begin(), places.end());
  out.clear();
  for (uint32_t place : places) out.push_back(index.entries[place]);
}

// Children are searched before the node's own entries, from the last quadrant to the first, so of
// several groups that hold the point one deeper in the tree wins.
PG_LIST_NODE* LAYER_POLY_SET::find_containing(int32_t x, int32_t y) {
  const lRECT at{x, y, x, y};
  // A group holds only points of its box: the others are not prepared or tested.
  auto holds = [&](PG_LIST_NODE* e) {
    ++entries_tested;
    if (!e->item.box.contains(x, y)) return false;
    e->item.item.prepare(true);
    return e->item.item.contains_point(x, y);
  };
  auto walk = [&](auto& self, PG_QUAD_NODE* node) -> PG_LIST_NODE* {
    if (!node || !node->cell.contains(lPOINT{x, y})) return nullptr;
    if (node->children)
      for (int q = 3; q >= 0; --q)
        if (PG_LIST_NODE* r = self(self, node->children[q])) return r;
    if (!node->entries || !node->entries->may_meet(at)) return nullptr;
    if (const NODE_INDEX* index = index_of(node)) {
      std::vector<PG_LIST_NODE*> near;
      entries_meeting(*index, at, near);
      for (PG_LIST_NODE* e : near)
        if (holds(e)) return e;
      return nullptr;
    }
    for (PG_LIST_NODE* e = node->entries->head; e; e = e->next)
      if (holds(e)) return e;
    return nullptr;
  };
  return walk(walk, root);
}

PG_LIST_NODE* LAYER_POLY_SET::nearest_to_point(int32_t x, int32_t y) {
  make_current();
  // A group that holds the point is at distance 0 from it.
  auto distance = [&](PG_LIST_NODE* e) {
    pkPOLY& pk = e->item.item;
    pk.prepare(true);
    if (pk.is_empty()) return NO_DISTANCE;
    return pk.contains_point(x, y) ? 0 : distance_to_point(pk, x, y);
  };
  NEAREST_QUERY q;
  q.point = {x, y};
  // The bound gives a box but not an entry, so the walk must meet the entry behind it again; the
  // extra unit in inflated keeps that one in reach.
  q.box = inflated({x, y, x, y}, nearby_bound(*this, {x, y, x, y}, distance));
  query = &q;
  interact(
      [&](PG_LIST_NODE* e) {
        const uint32_t d = distance(e);
        if (d == NO_DISTANCE) return false;
        // On a tie the entry met first stays.
        if (d < q.best) {
          q.best = d;
          q.entry = e;
          q.box = inflated({x, y, x, y}, d);
        }
        return d == 0;
      },
      q.box);
  // The record lives on this stack frame, so the set must not keep the pointer after the walk.
  query = nullptr;
  return q.entry;
}

void LAYER_POLY_SET::nearest_to_group(NEAREST_GROUP& out, pkPOLY& group) {
  make_current();
  out = NEAREST_GROUP{};
  group.prepare(true);
  const lRECT* gb = group.outer_box();
  // A group without an outer box leaves the result at its defaults.
  if (!gb) return;
  auto distance = [&](PG_LIST_NODE* e) {
    pkPOLY& pk = e->item.item;
    pk.prepare(true);
    return pk.is_empty() ? NO_DISTANCE : distance_to(pk, group);
  };
  NEAREST_QUERY q;
  q.box = inflated(*gb, nearby_bound(*this, *gb, distance));
  query = &q;
  interact(
      [&](PG_LIST_NODE* e) {
        // The gap between the boxes can't exceed the distance of the outlines, so an entry whose
        // gap reaches the best is skipped unprepared. The maximum with 0 keeps a negative gap from
        // turning into a huge unsigned number.
        if (static_cast<uint32_t>(std::max(0, gb->distance_to_rect(e->item.box))) >= q.best) return false;
        const uint32_t d = distance(e);
        if (d == NO_DISTANCE) return false;
        if (d < q.best) {
          q.best = d;
          q.entry = e;
          // Copied at once, because the next distance call may overwrite the shared pair.
          q.pair = distance_best_pair;
          q.box = inflated(*gb, d);
        }
        return d == 0;
      },
      q.box);
  query = nullptr;
  out.entry = q.entry;
  out.distance = q.best;
  out.pair = q.pair;
}

// Tests just the first vertex of the item against the subject; without a subject the answer is
// false.
bool CONTANINS_A_HOLE::interact(pkPOLY_PG& item) {
  const lPOINT v = item.polygon->vertex_point(0);
  return subject && subject->contains_point(v.x, v.y);
}

namespace {

// Any entry whose box meets the box: no preparing, no allocation.
bool any_entry_box_meets(LAYER_POLY_SET& set, const lRECT& box) {
  // Answering true ends the walk at the first entry met.
  return set.interact([](PG_LIST_NODE*) { return true; }, box) != nullptr;
}

}  // namespace

bool group_meets_set(LAYER_POLY_SET& set, lPOLYGROUP* g) {
  if (set.tree_is_empty()) return false;
  // Preparing the subject builds and frees its edge index; most outlines of a sparse layer meet no
  // entry's box, and then the answer is no without it.
  if (!g->polygons || lPOLYGROUP::is_degenerate(g) || !any_entry_box_meets(set, g->polygons->box)) return false;
  return set.interact_group(g, [](PG_LIST_NODE* e) {
    pkPOLY& entry = e->item.item;
    entry.prepare(true);
    pkPOLY& subject = layer_set_subject->item;
    // Any relation but 0 counts: the subject inside an entry, an entry inside the subject, or
    // boundaries that meet.
    return !entry.is_empty() && !subject.is_empty() && relation(subject, entry) != 0;
  }) != nullptr;
}
