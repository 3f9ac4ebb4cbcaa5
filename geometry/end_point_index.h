#pragma once
// The end-point index: a point quadtree over the end points of board elements. The chaining tools
// (rout paths, trace chains, drill path order, layer alignment, contour tracing) ask it for the item
// nearest to a point, or for the items at a point, and take items out as they consume them.
//
// The index files references to elements of the job model. The geometry library does not know the
// job's records: it reaches them through ELEMENT_REF_TRAITS<REF>, which the job model specialises
// for its element reference (DBP). REF is a small value type compared with ==.

#include <cstdint>

#include "geometry/distance.h"
#include "geometry/predicates.h"
#include "geometry/segment.h"
#include "utility/containers.h"

// What the element trees ask of an element reference. The job model provides:
//   static void end_points(const REF&, POINT_PAIR& out): the centre-line ends (a trace's ends as
//       stored, an arc's made absolute, a flash's position twice, zeros otherwise);
//   static void anchor_point(const REF&, lPOINT& out): one representative point;
//   static void bbox(const REF&, lRECT& out, bool with_aperture): the element's box;
//   static int segment(const REF&, lSEG& out): the kind (0 flash, 1 trace, 2 arc, 3, 4 others), and
//       for a trace its four end words, for an arc its eight geometric words as stored.
template <class REF>
struct ELEMENT_REF_TRAITS;

// An element filed under a point.
template <class REF>
struct DBP_NODE {
  REF element{};
  lPOINT point{};

  bool operator==(const DBP_NODE& o) const { return point == o.point && element == o.element; }
  // The element's other centre-line end: e when point is s, otherwise s.
  void other_end(lPOINT& out) const {
    POINT_PAIR e;
    ELEMENT_REF_TRAITS<REF>::end_points(element, e);
    out = point == e.p1() ? e.p2() : e.p1();
  }
};

template <class REF>
using DBP_NODE_LIST = CListE<DBP_NODE<REF>>;

// The empty box grown by every element's box (the key points are not used).
template <class REF>
void dbp_node_list_bbox(const DBP_NODE_LIST<REF>& items, lRECT& out, bool with_aperture) {
  out = lRECT::empty();
  for (auto* n = items.head; n; n = n->next) {
    lRECT b;
    ELEMENT_REF_TRAITS<REF>::bbox(n->item.element, b, with_aperture);
    out.add(b);
  }
}

template <class REF>
void dbp_list_bbox(const CListE<REF>& elements, lRECT& out, bool with_aperture) {
  out = lRECT::empty();
  for (auto* n = elements.head; n; n = n->next) {
    lRECT b;
    ELEMENT_REF_TRAITS<REF>::bbox(n->item, b, with_aperture);
    out.add(b);
  }
}

// Every item keyed by its other end; the list ends reversed.
template <class REF>
void rekey_to_other_ends(DBP_NODE_LIST<REF>& items) {
  DBP_NODE_LIST<REF> fresh;
  while (items.tail) {
    DBP_NODE<REF> it = items.tail->item;
    items.RemoveAt(items.tail);
    it.other_end(it.point);
    fresh.AddTail(it);
  }
  items = std::move(fresh);
}

template <class REF>
struct END_POINT_NODE {
  END_POINT_NODE** children = nullptr;  // four slots by quadrant number, or none
  DBP_NODE_LIST<REF>* items = nullptr;
  lRECT cell{};

  explicit END_POINT_NODE(const lRECT& c) : cell(c) {}
  END_POINT_NODE(const END_POINT_NODE&) = delete;
  END_POINT_NODE& operator=(const END_POINT_NODE&) = delete;
  ~END_POINT_NODE() { free_subtree(); }

  // Children recursively and the child array, or the leaf's list; the node itself stays.
  void free_subtree() {
    if (children) {
      for (int q = 0; q < 4; ++q) delete children[q];
      delete[] children;
      children = nullptr;
    }
    delete items;
    items = nullptr;
  }
  // No item anywhere below the node's children.
  bool node_is_empty() const {
    if (children)
      for (int q = 0; q < 4; ++q)
        if (!subtree_is_empty(children[q])) return false;
    return true;
  }
  static bool subtree_is_empty(const END_POINT_NODE* n) {
    if (!n) return true;
    if (n->items) return n->items->count == 0;
    return n->node_is_empty();
  }
  // Frees child q when its subtree holds no item; false when it still holds some (or is absent).
  bool prune_child(int q) {
    if (!children || !children[q] || !subtree_is_empty(children[q])) return false;
    delete children[q];
    children[q] = nullptr;
    return true;
  }
};

template <class REF>
class END_POINT_INDEX : public QUAD_CELL {
 public:
  using ITEM = DBP_NODE<REF>;
  using LIST = DBP_NODE_LIST<REF>;
  using LIST_NODE = typename LIST::NODE;
  using NODE = END_POINT_NODE<REF>;
  using INSERT_ROUTINE = LIST_NODE* (END_POINT_INDEX::*)(const REF&);
  // filter(item node, rounded distance, ctx): false skips the item.
  using FILTER = bool (*)(LIST_NODE*, uint32_t, void*);

  // The root counts as level 0: a node of level depth gets no children.
  lRECT bounds{};
  uint32_t best_distance = 0xFFFFFFFFu;
  NODE* root = nullptr;
  lPOINT query{};
  LIST* found = nullptr;
  LIST_NODE* current = nullptr;
  INSERT_ROUTINE insert_routine = nullptr;

  END_POINT_INDEX() = default;
  END_POINT_INDEX(const END_POINT_INDEX&) = delete;
  END_POINT_INDEX& operator=(const END_POINT_INDEX&) = delete;
  ~END_POINT_INDEX() { free_root(); }

  // Over items that already carry their key points.
  explicit END_POINT_INDEX(const LIST& items) {
    lRECT box;
    dbp_node_list_bbox(items, box, false);
    init(box, items.count);
    insert_routine = &END_POINT_INDEX::insert_by_anchor;
    for (auto* n = items.head; n; n = n->next) insert_point(n->item);
  }
  // Over elements, each filed under both of its ends.
  explicit END_POINT_INDEX(const CListE<REF>& elements) {
    lRECT box;
    dbp_list_bbox(elements, box, false);
    init(box, elements.count);
    insert_routine = &END_POINT_INDEX::insert_both_ends;
    for (auto* n = elements.head; n; n = n->next) (this->*insert_routine)(n->item);
  }

  void init(const lRECT& box, int32_t count) {
    free_root();
    bounds = box;
    set_depth(count);
    insert_routine = nullptr;
  }
  void free_root() {
    delete root;
    root = nullptr;
    current = nullptr;
  }

  LIST_NODE* insert(const REF& element) { return insert_routine ? (this->*insert_routine)(element) : nullptr; }

  // Files a copy of the item under its point; the new list node.
  LIST_NODE* insert_point(const ITEM& item) {
    set_cell(bounds);
    NODE** slot = &root;
    for (int level = 0;;) {
      if (!*slot) *slot = new NODE(cell);
      NODE* node = *slot;
      if (level >= depth) break;
      ++level;
      if (cell.xmin == cell.xmax && cell.ymin == cell.ymax) break;
      if (!node->children) node->children = new NODE* [4] {};
      const int q = enter_quadrant_of_point(item.point);
      slot = &node->children[q];
    }
    NODE* node = *slot;
    if (!node->items) node->items = new LIST();
    return node->items->AddHead(item);
  }

  LIST_NODE* insert_both_ends(const REF& element) {
    POINT_PAIR e;
    ELEMENT_REF_TRAITS<REF>::end_points(element, e);
    insert_point({element, e.p1()});
    return insert_point({element, e.p2()});
  }
  LIST_NODE* insert_by_anchor(const REF& element) {
    lPOINT p;
    ELEMENT_REF_TRAITS<REF>::anchor_point(element, p);
    return insert_point({element, p});
  }

  // The item nearest to query among those the filter accepts, recorded in best_distance and current;
  // true only when an item at distance 0 was found. The caller sets best_distance to 0xFFFFFFFF and
  // presets current (kept when nothing nearer is found).
  bool nearest(NODE* node, FILTER filter, void* ctx) {
    if (!node) return false;
    // A cell at the best distance is still visited: an item in it may win the tie.
    const int32_t d = node->cell.distance_to_point(query.x, query.y);
    if (d >= 0 && static_cast<uint32_t>(d) > best_distance) return false;
    if (node->children) {
      const int q = quadrant_of_point(query.x, query.y, node->cell);
      for (int k = 0; k < 4; ++k)
        if (nearest(node->children[(q + k) & 3], filter, ctx)) return true;
      return false;
    }
    if (!node->items) return false;
    for (LIST_NODE* n = node->items->head; n; n = n->next) {
      const lPOINT& p = n->item.point;
      const uint32_t dist = static_cast<uint32_t>(query.distance_to(p.x, p.y));
      if (filter && !filter(n, dist, ctx)) continue;
      bool take = dist < best_distance;
      if (!take && dist == best_distance && current) take = wins_tie(n->item.point, current->item.point);
      if (!take) continue;
      best_distance = dist;
      current = n;
      if (dist == 0) return true;
    }
    return false;
  }

  // Removes the item with the same point and element; true when found.
  bool remove_item(NODE* node, const ITEM& item) {
    if (!node) return false;
    if (node->items) {
      for (LIST_NODE* n = node->items->head; n; n = n->next) {
        if (!(n->item == item)) continue;
        if (current == n) current = nullptr;
        node->items->RemoveAt(n);
        if (node->items->count == 0) {
          delete node->items;
          node->items = nullptr;
        }
        return true;
      }
      return false;
    }
    if (!node->children) return false;
    const int q = quadrant_of_point(item.point.x, item.point.y, node->cell);
    if (!remove_item(node->children[q], item)) return false;
    if (node->prune_child(q) && node->node_is_empty()) {
      delete[] node->children;
      node->children = nullptr;
    }
    return true;
  }

  // Removes the item under its point, then under its other end (the item is left keyed by that
  // end); the result of the second removal.
  bool remove_element(ITEM& item) {
    remove_item(root, item);
    item.other_end(item.point);
    return remove_item(root, item);
  }

  // Box walk (children 3 down to 0; items whose point lies in the box), each item current first.
  template <class PRED>
  bool walk_box(NODE* node, PRED&& predicate, const lRECT& box) {
    if (!node || node->cell.disjoint(box)) return false;
    if (node->items) {
      for (LIST_NODE* n = node->items->head; n; n = n->next) {
        current = n;
        if (box.contains(n->item.point) && predicate(*this)) return true;
      }
      return false;
    }
    if (!node->children) return false;
    for (int q = 3; q >= 0; --q)
      if (walk_box(node->children[q], predicate, box)) return true;
    return false;
  }

  // Copies of the items filed under (x, y), newest first; false.
  bool items_at(int32_t x, int32_t y, LIST& out) {
    out.RemoveAll();
    query = {x, y};
    found = &out;
    walk_box(
        root,
        [](END_POINT_INDEX& ix) {
          if (ix.current->item.point == ix.query) ix.found->AddTail(ix.current->item);
          return false;
        },
        lRECT{x, y, x, y});
    current = nullptr;
    return false;
  }

  // Whether any item is filed; the first one found stays current.
  bool has_entry() {
    const lRECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    return walk_box(root, accept_any_item, all);
  }
  static bool accept_any_item(END_POINT_INDEX&) { return true; }

 private:
  // Equal distance: above beats level beats below; on equal non-zero signs the earlier item stays;
  // level with level, right beats left, and on equal signs the newer item is taken.
  bool wins_tie(const lPOINT& p, const lPOINT& best) const {
    const uint32_t a = pseudo_angle(int64_t(p.x) - query.x, int64_t(p.y) - query.y);
    const uint32_t b = pseudo_angle(int64_t(best.x) - query.x, int64_t(best.y) - query.y);
    const int ya = pseudo_angle_y_sign(a), yb = pseudo_angle_y_sign(b);
    if (ya != yb) return ya > yb;
    if (ya != 0) return false;
    const int xa = pseudo_angle_x_sign(a), xb = pseudo_angle_x_sign(b);
    return xa >= xb;
  }
};
