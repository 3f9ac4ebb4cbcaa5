/*
 * Builds trees of bounding boxes over the edges of polygon outlines and keeps them with a polygon
 * group: one tree for the outer outline, and a quadtree whose entries pair a hole with its own
 * tree. Preparation drops empty edges, sets the orientation, then builds the caches; box queries
 * and the pair walk read those caches and do not build them. Trees and index entries point
 * straight into the group's outlines, so they have to be released or rebuilt when an outline's
 * points are rearranged. During a pair walk holes are merely flagged; they leave the index and the
 * group once the scan that flagged them has returned.
 */
#include "geometry/prepared_group.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/edge_pairs.h"
#include "geometry/hole_index.h"

// ---- Edge box trees ------------------------------------------------------------------------------

namespace {
void set_leaf(EDGE_BOX_NODE& n, const POLY_EDGE_REF& ref) {
  n.polygon = ref.polygon;
  n.index = ref.index;
  POINT_PAIR e;
  ref.polygon->edge_ends(e, ref.index);
  n.box.set_normalized(lRECT::from_pair(e));
  // A leaf is no run, but keeps its ends' rows for the run built over it.
  n.run_y1 = e.y1;
  n.run_y2 = e.y2;
  n.spread = 0;
  // An entry whose first word is NO_POINT is an arc, and its next two words are the centre the
  // radii below are measured from. A straight edge keeps spread 0.
  const int32_t* w = ref.polygon->points + ref.index;
  if (w[0] == NO_POINT) {
    const double sx = static_cast<double>(e.x1) - w[1], sy = static_cast<double>(e.y1) - w[2];
    const double ex = static_cast<double>(e.x2) - w[1], ey = static_cast<double>(e.y2) - w[2];
    // Ends at equal distance are found by comparing squares, so such an arc needs no square root.
    // Otherwise radii of 100 and 102.4 differ by 2.4, which is cut to 2 and stored as 3. The cap
    // of 65534 leaves room for the added one in 16 bits.
    const double rs2 = sx * sx + sy * sy, re2 = ex * ex + ey * ey;
    // Whole units above the difference (one more where it is whole): no rounding call per leaf.
    if (rs2 != re2) n.spread = static_cast<uint16_t>(std::min(std::fabs(std::sqrt(rs2) - std::sqrt(re2)), 65534.0)) + 1;
  }
}
}  // namespace

EDGE_BOX_NODE* EDGE_BOX_NODE::make_leaf(const POLY_EDGE_REF& ref) {
  auto* n = new EDGE_BOX_NODE();
  set_leaf(*n, ref);
  return n;
}

// The new node owns both children. It grows by their reach boxes, not their plain boxes, so a
// leaf's spread is not lost higher up. run stays false because the two sides need not be
// consecutive edges, so run_y1 and run_y2 carry no meaning here.
EDGE_BOX_NODE* EDGE_BOX_NODE::combine(EDGE_BOX_NODE* left, EDGE_BOX_NODE* right) {
  auto* n = new EDGE_BOX_NODE();
  n->left = left;
  n->right = right;
  if (left) n->box.add(left->reach_box());
  if (right) n->box.add(right->reach_box());
  return n;
}

void EDGE_BOX_NODE::free_children() {
  // A root built in one piece drops all nodes below it with its block. Their destructors do
  // nothing, as in_block is set on them, so the links can simply be cleared.
  if (block) {
    left = right = nullptr;
    block.reset();
    return;
  }
  // Without recursion (a tree over a list of groups is left-deep, as deep as the list is long) and
  // without allocating (this runs in destructors, also while memory runs out): a node's left child
  // is rotated up until the node has none, then the node goes and its right subtree follows. A root
  // built in one piece is cut loose from its block before it takes part, so that no node of a block
  // is ever freed on its own.
  auto cut_loose = [](EDGE_BOX_NODE* n) {
    if (n && n->block) {
      n->left = n->right = nullptr;
      n->block.reset();
    }
  };
  for (EDGE_BOX_NODE* subtree : {left, right}) {
    EDGE_BOX_NODE* n = subtree;
    cut_loose(n);
    while (n) {
      // The rotation turns n(l(a, b), c) into l(a, n(b, c)). No node is lost and the left side
      // gets shorter by one, so the loop reaches a node without a left child after finitely many
      // steps.
      if (EDGE_BOX_NODE* l = n->left) {
        cut_loose(l);
        n->left = l->right;
        l->right = n;
        n = l;
      } else {
        EDGE_BOX_NODE* r = n->right;
        // The destructor of n calls free_children, so the right link must be null by now;
        // otherwise r would be freed here and then walked again.
        n->right = nullptr;
        delete n;
        n = r;
        cut_loose(n);
      }
    }
  }
  left = right = nullptr;
}

// Moves the boxes and run ends of the subtree but not the outline's points, which the caller has
// to move by the same distance. spread is a difference of radii and does not change with position.
void EDGE_BOX_NODE::translate_boxes(const lPOINT& d) {
  box.translated(box, d);
  run_y1 += d.y;
  run_y2 += d.y;
  if (left) left->translate_boxes(d);
  if (right) right->translate_boxes(d);
}

bool EDGE_BOX_NODE::all_edges(bool (*callback)(lPOLY*, int32_t, void*), void* arg) const {
  if (is_leaf()) return callback(polygon, index, arg);
  if (left && !left->all_edges(callback, arg)) return false;
  // A missing child counts as passed, so an inner node with no children answers true.
  return !right || right->all_edges(callback, arg);
}

bool EDGE_BOX_NODE::any_vertex(lPOINT& out) const {
  const EDGE_BOX_NODE* n = this;
  while (!n->is_leaf()) {
    // Prefers the left child and goes right where there is none; an inner node without children
    // ends the search with false.
    n = n->left ? n->left : n->right;
    if (!n) return false;
  }
  // The end of an edge is the vertex of the next entry. next_index wraps to 0 after the last
  // entry, so the closing edge ends at the first vertex.
  out = n->polygon->vertex_point(n->polygon->next_index(n->index));
  return true;
}

namespace {
// The box round both subtrees with their leaves' spread (the boxes of a built tree are never empty).
lRECT reach_hull(const EDGE_BOX_NODE& a, const EDGE_BOX_NODE& b) {
  const lRECT p = a.reach_box(), q = b.reach_box();
  return {std::min(p.xmin, q.xmin), std::min(p.ymin, q.ymin), std::max(p.xmax, q.xmax), std::max(p.ymax, q.ymax)};
}

// The two subtrees stay owned until the node that takes them exists.
EDGE_BOX_NODE* combine_owned(std::unique_ptr<EDGE_BOX_NODE>& left, std::unique_ptr<EDGE_BOX_NODE>& right) {
  EDGE_BOX_NODE* n = EDGE_BOX_NODE::combine(left.get(), right.get());
  left.release();
  right.release();
  return n;
}

// Right half first, then the left half, then the two combined: a balanced tree with the edges in
// outline order from left to right. Nodes are taken from the block in build order.
struct EDGE_TREE_BUILD {
  lPOLY* poly;
  const std::vector<int32_t>& starts;
  EDGE_BOX_NODE* next_free;

  EDGE_BOX_NODE& take_node() {
    EDGE_BOX_NODE& n = *next_free++;
    // Must be set on every node handed out: it keeps the node's destructor from deleting children
    // that belong to the block.
    n.in_block = true;
    return n;
  }

  EDGE_BOX_NODE* range(EDGE_BOX_NODE& n, int lo, int hi) {
    if (lo == hi) {
      set_leaf(n, {poly, starts[static_cast<size_t>(lo)]});
      return &n;
    }
    // With edges 0 to 4, mid is 2: the left half gets 0 to 2 and the right half 3 and 4. Neither
    // half is ever empty, which the recursion relies on.
    const int mid = lo + (hi - lo) / 2;
    n.right = range(take_node(), mid + 1, hi);
    n.left = range(take_node(), lo, mid);
    n.box = reach_hull(*n.left, *n.right);
    n.run = true;
    // The children cover neighbouring stretches of the outline, so the run starts where the left
    // one starts and ends where the right one ends.
    n.run_y1 = n.left->run_y1;
    n.run_y2 = n.right->run_y2;
    return &n;
  }
};

// Orders by xmin, then ymin, xmax and ymax. Equal boxes compare as 0, and the stable sort then
// leaves those holes in list order.
int compare_polygon_boxes(const lPOLY* a, const lPOLY* b) {
  const lRECT &p = a->box, &q = b->box;
  if (p.xmin != q.xmin) return p.xmin < q.xmin ? -1 : 1;
  if (p.ymin != q.ymin) return p.ymin < q.ymin ? -1 : 1;
  if (p.xmax != q.xmax) return p.xmax < q.xmax ? -1 : 1;
  if (p.ymax != q.ymax) return p.ymax < q.ymax ? -1 : 1;
  return 0;
}

EDGE_BOX_NODE* build_edge_box_array(const std::vector<lPOLY*>& polys, int lo, int hi) {
  if (lo > hi) return nullptr;
  if (lo == hi) return build_edge_box_tree(polys[static_cast<size_t>(lo)]);
  const int mid = lo + (hi - lo) / 2;
  // Held by a smart pointer so that the right half is freed if building the left one throws.
  // Either half may be null, for an outline without edges; combine accepts that.
  std::unique_ptr<EDGE_BOX_NODE> right(build_edge_box_array(polys, mid + 1, hi));
  std::unique_ptr<EDGE_BOX_NODE> left(build_edge_box_array(polys, lo, mid));
  return combine_owned(left, right);
}
}  // namespace

// Null comes back for a null outline, one with no words in use, and an open polyline of a single
// vertex. Otherwise the caller owns the root.
EDGE_BOX_NODE* build_edge_box_tree(lPOLY* poly) {
  if (!poly || poly->used <= 0) return nullptr;
  std::vector<int32_t> starts;
  starts.reserve(static_cast<size_t>(poly->count));
  int32_t i = 0;
  // Collects the word index at which each entry starts. Entries differ in length, so the walk goes
  // through next_index and ends when it wraps to 0.
  do {
    starts.push_back(i);
    i = poly->next_index(i);
  } while (i != 0);
  int n = static_cast<int>(starts.size());
  if (poly->flags & POLY_OPEN) --n;  // the closing edge of an open polyline is no edge
  if (n <= 0) return nullptr;
  auto root = std::make_unique<EDGE_BOX_NODE>();
  // A binary tree over n leaves has 2n - 1 nodes. The root is allocated by itself, which leaves 2n
  // - 2 for the block: 6 for 4 edges. With a single edge the root is the leaf and there is no
  // block.
  if (n > 1) root->block = std::make_unique<EDGE_BOX_NODE[]>(static_cast<size_t>(2 * n - 2));
  EDGE_TREE_BUILD build{poly, starts, root->block.get()};
  build.range(*root, 0, n - 1);
  return root.release();
}

EDGE_BOX_NODE* build_group_edge_tree(lPOLYGROUP* group) {
  if (!group || !group->polygons) return nullptr;
  std::unique_ptr<EDGE_BOX_NODE> outer(build_edge_box_tree(group->polygons));
  if (!group->polygons->next) return outer.release();
  std::vector<lPOLY*> holes;
  for (lPOLY* h = group->polygons->next; h; h = h->next) holes.push_back(h);
  // Sorting by box makes the halves taken by build_edge_box_array split the holes by xmin first,
  // instead of mixing holes from all over the group.
  std::stable_sort(holes.begin(), holes.end(),
                   [](const lPOLY* a, const lPOLY* b) { return compare_polygon_boxes(a, b) < 0; });
  std::unique_ptr<EDGE_BOX_NODE> hole_tree(build_edge_box_array(holes, 0, static_cast<int>(holes.size()) - 1));
  return combine_owned(outer, hole_tree);
}

void free_edge_box_tree(EDGE_BOX_NODE** tree) {
  if (!tree) return;
  delete *tree;
  *tree = nullptr;
}

EDGE_BOX_TREE::EDGE_BOX_TREE(const POLYGROUP_LIST& list) {
  for (lPOLYGROUP* g = list.first; g; g = g->next) {
    EDGE_BOX_NODE* t = build_group_edge_tree(g);
    // Three groups give combine(combine(t1, t2), t3). While root is still null the next tree is
    // taken as it is, so leading groups without edges add no node.
    root = root ? EDGE_BOX_NODE::combine(root, t) : t;
  }
}

// ---- Outline items -------------------------------------------------------------------------------

pkPOLY_PG pkPOLY_PG::owning_copy(const lPOLY& outline) {
  // The tree is built over the copy, not over the outline passed in, because leaves keep a pointer
  // to the polygon they were built from. free_owned is the matching release.
  auto* copy = new lPOLY(outline);
  return {build_edge_box_tree(copy), copy};
}

void pkPOLY_PG::free_owned() {
  free_tree();
  delete polygon;
  polygon = nullptr;
}

// ---- Prepared groups -----------------------------------------------------------------------------

// A constructor that fails runs no destructor: what the preparation made so far is freed here.
pkPOLY::pkPOLY(const lPOLYGROUP& g) : group(new lPOLYGROUP(g)) {
  // The record stands for one group, so the copy must not link on to a list.
  group->next = nullptr;
  try {
    prepare(true);
  } catch (...) {
    free_group();
    throw;
  }
}

pkPOLY::pkPOLY(const lPOLY& outline) : group(new lPOLYGROUP(outline)) {
  try {
    prepare(true);
  } catch (...) {
    free_group();
    throw;
  }
}

// Passing the pointers on keeps the trees valid, as the outlines they point at stay where they
// are. The source pointers are cleared so that its destructor frees nothing.
pkPOLY::pkPOLY(pkPOLY&& o) noexcept : group(o.group), outer(o.outer), holes(o.holes), spare(o.spare) {
  o.group = nullptr;
  o.outer = nullptr;
  o.holes = nullptr;
}

pkPOLY& pkPOLY::operator=(pkPOLY&& o) noexcept {
  if (this != &o) {
    // Frees what this record held before taking over the other's pointers; on self-assignment that
    // would destroy the very data to be kept, hence the test above.
    free_group();
    group = o.group;
    outer = o.outer;
    holes = o.holes;
    spare = o.spare;
    o.group = nullptr;
    o.outer = nullptr;
    o.holes = nullptr;
  }
  return *this;
}

namespace {
// Prefers a tree the source offers and builds one when there is no source or it answers null.
// Either way the caller owns the result.
EDGE_BOX_NODE* offered_or_built(EDGE_TREE_SOURCE* source, lPOLY* p) {
  if (EDGE_BOX_NODE* t = source ? source->take(p) : nullptr) return t;
  return build_edge_box_tree(p);
}
}  // namespace

void pkPOLY::prepare(bool flag, EDGE_TREE_SOURCE* source) {
  // With a cache in place a call with the opposite flag changes nothing; release() has to come
  // first to turn the outlines round.
  if (outer || !group) return;
  // An edge of no length (a vertex written twice) has no direction: the orientation is judged
  // without it, and the cache is built without it.
  for (lPOLY* p = group->polygons; p; p = p->next) drop_empty_edges(*p);
  // Has to come before the trees: leaves keep word indices into the outline, and reversing an
  // outline afterwards would leave them naming the wrong entries.
  group->set_orientation(flag);
  build_cache(source);
}

void pkPOLY::build_cache(EDGE_TREE_SOURCE* source) {
  if (!group) return;
  // Done here as well because translate comes in without going through prepare.
  for (lPOLY* p = group->polygons; p; p = p->next) drop_empty_edges(*p);
  // A degenerate outer outline costs the whole group, holes included. group and outer are null
  // afterwards, so a caller has to test them again.
  if (lPOLY::is_degenerate(group->polygons)) {
    release();
    delete group;
    group = nullptr;
    return;
  }
  // An existing outer tree is kept, while the hole index below is thrown away and built afresh on
  // every call.
  if (!outer) {
    std::unique_ptr<EDGE_BOX_NODE> tree(offered_or_built(source, group->polygons));
    outer = new pkPOLY_PG(tree.get(), group->polygons);
    tree.release();
  }
  build_hole_index(source);
}

void pkPOLY::build_hole_index(EDGE_TREE_SOURCE* source) {
  if (holes) {
    // pkPOLY_PG has no destructor, so the hole trees must be freed through the entries before the
    // index holding those entries goes.
    hole_index::free_entry_trees(*holes);
    delete holes;
    holes = nullptr;
  }
  if (!group || !group->polygons || !group->polygons->next) return;
  create_hole_index(list_length(group->polygons->next));
  for (lPOLY* h = group->polygons->next; h; h = h->next) {
    std::unique_ptr<EDGE_BOX_NODE> tree(offered_or_built(source, h));
    holes->insert_entry({{tree.get(), h}, h->box});
    tree.release();
    note_hole_entry_made();
  }
}

// Needs a group with an outer outline, and holes must already be null or freed, as the pointer is
// overwritten.
void pkPOLY::create_hole_index(int32_t count) {
  holes = new HOLE_INDEX();
  holes->init(group->polygons->box, count);
}

void pkPOLY::release() {
  if (outer) {
    outer->free_tree();
    delete outer;
    outer = nullptr;
  }
  if (holes) {
    hole_index::free_entry_trees(*holes);
    delete holes;
    holes = nullptr;
  }
}

// The group may go before the caches: freeing a tree follows node links and does not look at the
// outlines its leaves point to.
void pkPOLY::free_group() {
  delete group;
  group = nullptr;
  release();
}

// The caches go first because they point into the outlines that now pass to the caller, who owns
// the group from here on.
lPOLYGROUP* pkPOLY::take_group() {
  release();
  lPOLYGROUP* g = group;
  group = nullptr;
  return g;
}

// Takes ownership of g, which must not be the group already held, since that one is deleted first.
// A null g leaves the record empty.
void pkPOLY::set_group(lPOLYGROUP* g) {
  free_group();
  group = g;
  if (group) group->next = nullptr;
  prepare(true);
}

const lRECT* pkPOLY::outer_box() const {
  if (outer) return &outer->polygon->box;
  return group && group->polygons ? &group->polygons->box : nullptr;
}

void pkPOLY::translate(const lPOINT& d) {
  if (!outer) build_cache();
  // build_cache may just have discarded a degenerate group, which would leave outer null below.
  if (!group) return;
  outer->polygon->translate(d);
  if (outer->tree) outer->tree->translate_boxes(d);
  if (!holes) return;
  // The hole trees move with their outlines; the index is laid out again over the moved outer box,
  // so that its cells and entry boxes agree with the outlines they index.
  std::vector<pkPOLY_PG> items;
  // The items are copied out before the index is cleared. They hold plain pointers, so the trees
  // outlive the entries and are reused instead of being rebuilt.
  holes->for_each(holes->root, [&](BBNODE<pkPOLY_PG>& e) { items.push_back(e.item); });
  holes->free_root();
  holes->init(outer->polygon->box, static_cast<int32_t>(items.size()));
  for (pkPOLY_PG& item : items) {
    item.polygon->translate(d);
    if (item.tree) item.tree->translate_boxes(d);
  }
  for (const pkPOLY_PG& item : items) holes->insert_entry({item, item.polygon->box});
}

// The outer outline is tested straight from the group and so works without a cache; holes are
// found through the index alone. True means the predicate accepted a polygon and the search
// stopped there.
bool pkPOLY::any_polygon_in_box(bool (*predicate)(lPOLY*, bool, void*), void* arg, const lRECT& box) const {
  if (!group || !group->polygons) return false;
  if (!group->polygons->box.disjoint(box) && predicate(group->polygons, false, arg)) return true;
  if (!holes) return false;
  return holes->query(
      holes->root, [&](HOLE_INDEX& t) { return predicate(t.current->item.item.polygon, true, arg); }, box);
}

bool pkPOLY::walk_edges_in_box(const lRECT& box, bool (*callback)(lPOLY*, int32_t, void*), void* arg) const {
  // Without a cache nothing is walked, and the answer is the same false as for a walk that ran to
  // its end.
  if (!outer) return false;
  auto cb = [&](lPOLY* p, int32_t i) { return callback(p, i, arg); };
  if (edge_tree_walk_box(box, outer->tree, cb)) return true;
  if (!holes) return false;
  return holes->query(
      holes->root, [&](HOLE_INDEX& t) { return edge_tree_walk_box(box, t.current->item.item.tree, cb); }, box);
}

// ---- Pair walk -----------------------------------------------------------------------------------

namespace hole_index {

lRECT side_key(const HOLE_ENTRY& e) {
  lRECT key = e.item.box;
  const pkPOLY_PG& item = e.item.item;
  if (item.polygon) key.add(item.polygon->box);
  if (item.tree) key.add(item.tree->reach_box());
  return key;
}

// A long list that one outline after another is tried against is searched through its side index
// for the holes whose boxes meet the outline's, visited in list order as a walk of the list does.
int scan_list(ENTRY_LIST<pkPOLY_PG>* list, pkPOLY_PG& o, PAIR_CALLBACK callback, bool swapped) {
  if (!list || list->box.disjoint(o.polygon->box)) return 0;
  int result = 0;
  auto scan = [&](HOLE_ENTRY* e) {
    pkPOLY_PG& item = e->item.item;
    if (item.polygon->box.disjoint(o.polygon->box)) return false;
    // o comes from one group and item from the other. swapped puts the list's item first, so that
    // the callback's first argument still belongs to the first group of the walk.
    const int r = swapped ? callback(&item, &o) : callback(&o, &item);
    if (r == PAIR_STOP) return true;
    if (r == PAIR_REMOVE_HOLE || r == PAIR_UNINDEX_HOLE) {
      // The entry is just flagged, since its list is being iterated. A flagged hole is still
      // offered to later outlines of the same scan.
      item.polygon->flags |= r == PAIR_REMOVE_HOLE ? POLY_REMOVE_HOLE : POLY_UNINDEX_HOLE;
      result = 2;
    }
    return false;
  };
  using SIDE_ITEM = ENTRY_LIST<pkPOLY_PG>::SIDE_ITEM;
  if (const auto* side = list->side_index(side_key)) {
    const lRECT box = o.polygon->box;
    std::vector<SIDE_ITEM> found;
    // The side key contains the hole's own outline box, so this coarse test misses no hole; scan
    // then repeats the test with the exact box.
    side->visit([&](const lRECT& b) { return !b.disjoint(box); },
                [&](const SIDE_ITEM& s) {
                  found.push_back(s);
                  return false;
                });
    std::sort(found.begin(), found.end(), [](const SIDE_ITEM& a, const SIDE_ITEM& b) { return a.order < b.order; });
    for (const SIDE_ITEM& s : found)
      if (scan(s.entry)) return 1;
    return result;
  }
  for (HOLE_ENTRY* e = list->head; e; e = e->next)
    if (scan(e)) return 1;
  return result;
}

int scan_node(pkPOLY_PG& o, QUAD_NODE<pkPOLY_PG>* node, PAIR_CALLBACK callback, bool swapped) {
  if (!node || node->cell.disjoint(o.polygon->box)) return 0;
  int result = scan_list(node->entries, o, callback, swapped);
  if (result == 1) return 1;
  if (node->children)
    for (int q = 3; q >= 0; --q) {
      const int r = scan_node(o, node->children[q], callback, swapped);
      if (r == 1) return 1;
      if (r == 2) result = 2;
    }
  return result;
}

namespace {
using NODE = QUAD_NODE<pkPOLY_PG>;

// Each entry of list a against list b; b's entries are the ones marked.
int scan_lists(ENTRY_LIST<pkPOLY_PG>* a, ENTRY_LIST<pkPOLY_PG>* b, PAIR_CALLBACK callback, bool swapped) {
  if (!a || !b) return 0;
  int result = 0;
  for (HOLE_ENTRY* e = a->head; e; e = e->next) {
    const int r = scan_list(b, e->item.item, callback, swapped);
    if (r == 1) return 1;
    if (r == 2) result = 2;
  }
  return result;
}

// Pairs the list with what lies below node, not with node's own entries, which scan_pair has
// already paired.
int scan_list_subtree(ENTRY_LIST<pkPOLY_PG>* list, NODE* node, PAIR_CALLBACK callback, bool swapped) {
  if (!node->children) return 0;
  int result = 0;
  for (int q = 3; q >= 0; --q) {
    NODE* c = node->children[q];
    if (!c || c->cell.disjoint(list->box)) continue;
    int r = scan_lists(list, c->entries, callback, swapped);
    if (r == 1) return 1;
    if (r == 2) result = 2;
    r = scan_list_subtree(list, c, callback, swapped);
    if (r == 1) return 1;
    if (r == 2) result = 2;
  }
  return result;
}
}  // namespace

// Descends both trees in step. Two holes stored at different depths meet where the shallower one
// is stored: a hole at depth 1 of a and one at depth 3 of b are paired by scan_list_subtree in the
// call for their depth 1 nodes. That is what makes each pair come up once.
int scan_pair(NODE* a, NODE* b, PAIR_CALLBACK callback, bool swapped) {
  if (!a || !b || a->cell.disjoint(b->cell)) return 0;
  int result = 0;
  auto take = [&](int r) {
    if (r == 2) result = 2;
    return r == 1;
  };
  if (take(scan_lists(a->entries, b->entries, callback, swapped))) return 1;
  if (a->entries && take(scan_list_subtree(a->entries, b, callback, swapped))) return 1;
  // Here b's entries play the part of o and a's are scanned, so swapped is reversed to keep the
  // callback's argument order. The holes that get flagged are then a's.
  if (b->entries && take(scan_list_subtree(b->entries, a, callback, !swapped))) return 1;
  if (a->children && b->children)
    for (int i = 3; i >= 0; --i)
      for (int j = 3; j >= 0; --j)
        if (take(scan_pair(a->children[i], b->children[j], callback, swapped))) return 1;
  return result;
}

HOLE_ENTRY* find_containing(HOLE_INDEX& index, int32_t x, int32_t y) {
  const lRECT point_box{x, y, x, y};
  HOLE_ENTRY* found = nullptr;
  index.query(
      index.root,
      [&](HOLE_INDEX& t) {
        if (!t.current->item.item.contains_point(x, y)) return false;
        found = t.current;
        return true;
      },
      point_box);
  return found;
}

// The entries stay in the index with null trees.
void free_entry_trees(HOLE_INDEX& index) {
  index.for_each(index.root, [](BBNODE<pkPOLY_PG>& e) { e.item.free_tree(); });
}

// The entries own copies, so the index does not depend on the group afterwards; free_group_copies
// must be called to free them. An empty group leaves the index untouched.
void index_group_copies(HOLE_INDEX& index, const lPOLYGROUP& group) {
  if (!group.polygons) return;
  index.init(group.polygons->box, list_length(group.polygons));
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    const pkPOLY_PG item = pkPOLY_PG::owning_copy(*p);
    index.insert_entry({item, item.polygon->box});
  }
}

void free_group_copies(HOLE_INDEX& index) {
  index.for_each(index.root, [](BBNODE<pkPOLY_PG>& e) { e.item.free_owned(); });
  index.free_root();
}

}  // namespace hole_index

bool REMOVE_MARKED_PK::pick(pkPOLY_PG& item) {
  const uint32_t f = item.polygon->flags;
  if (!(f & (POLY_REMOVE_HOLE | POLY_UNINDEX_HOLE))) return false;
  // The unindex flag has done its work once the entry goes, so the hole can be indexed again
  // later. The remove flag stays on, because remove_marked_holes uses it to find the outline in
  // the group.
  item.polygon->flags &= ~POLY_UNINDEX_HOLE;
  item.free_tree();
  if (f & POLY_REMOVE_HOLE) ++counter;
  return true;
}

void pkPOLY::remove_marked_holes(const lRECT& frame) {
  if (!holes) return;
  REMOVE_MARKED_PK picker;
  picker.frame = frame;
  // Index entries go before the outlines, as pick reads the flags through the entry's polygon
  // pointer. The group is left alone when no hole was flagged for full removal.
  holes->remove_picked_in_frame(holes->root, picker);
  if (picker.counter > 0)
    group->remove_holes_if([](lPOLY* h, void*) { return (h->flags & POLY_REMOVE_HOLE) != 0; }, nullptr, picker.counter);
}

bool pkPOLY::query_hole_index(const pkPOLY_PG& other, PAIR_CALLBACK callback, bool swapped) {
  if (!holes) return false;
  pkPOLY_PG o = other;
  const int r = hole_index::scan_node(o, holes->root, callback, swapped);
  if (r == 1) return true;
  // A hole can have been flagged here only if its box met the other outline's box, so searching
  // that frame is enough.
  if (r == 2) remove_marked_holes(other.polygon->box);
  return false;
}

bool pkPOLY::pair_walk(pkPOLY& other, PAIR_CALLBACK callback) {
  if (!outer || !other.outer) return false;
  pkPOLY& A = *this;
  pkPOLY& B = other;
  if (A.outer->polygon->box.disjoint(B.outer->polygon->box)) return false;
  // For the two outer outlines only PAIR_STOP has an effect; the marking answers apply to hole
  // entries.
  if (callback(A.outer, B.outer) == PAIR_STOP) return true;
  // The scanned entries are A's holes, which have to be the callback's first argument, hence
  // swapped is true here and false in the next call.
  if (A.query_hole_index(*B.outer, callback, true)) return true;
  if (B.query_hole_index(*A.outer, callback, false)) return true;
  if (A.holes && B.holes) {
    const int r = hole_index::scan_pair(A.holes->root, B.holes->root, callback, false);
    if (r == 1) return true;
    // scan_pair flags entries on either side, depending on which hole lies higher in its tree, so
    // both indexes are searched.
    if (r == 2) {
      B.remove_marked_holes(B.outer->polygon->box);
      A.remove_marked_holes(A.outer->polygon->box);
    }
  }
  return false;
}
