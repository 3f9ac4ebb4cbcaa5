#pragma once
// The picker quadtree: a tree of cells whose nodes keep lists of box entries {item, box}, each entry
// in the smallest cell that holds its box. Hole indexes, the boolean engine's outline trees and the
// trace-edge trees are such trees. They are walked through a small family of abstract classes with
// one virtual operation each (pickers, interaction routines, callbacks).
//
// Walks visit a node's own list before its children and the children from 3 down to 0, so results
// that depend on the visiting order are the same from run to run.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/packed_box_tree.h"
#include "geometry/point.h"
#include "geometry/predicates.h"
#include "utility/containers.h"

template <class T>
struct BBNODE {
  T item;
  lRECT box;
};

// Picker: true takes the entry out of the tree (the picker may free the item's payload first).
template <class T>
class ELEMENT_PICKER {
 public:
  virtual ~ELEMENT_PICKER() = default;
  virtual bool pick(T& item) = 0;
};

// Only entries whose box meets the frame are offered.
template <class T>
class ELEMENT_PICKER_FRAME : public ELEMENT_PICKER<T> {
 public:
  lRECT frame{};
};

// Interaction: true stops the walk, which then answers true.
template <class T>
class INTERACT_ROUTINE {
 public:
  virtual ~INTERACT_ROUTINE() = default;
  virtual bool interact(T& item) = 0;
  T* subject = nullptr;
  lRECT box{};
};

template <class T>
class INTERACT_ROUTINE_MAX_SEPARATION : public INTERACT_ROUTINE<T> {
 public:
  int32_t separation = 0;  // the largest distance of interest
};

template <class T>
class CALLBACK_ROUTINE {
 public:
  virtual ~CALLBACK_ROUTINE() = default;
  virtual void call(T& item) = 0;
};

template <class T>
class CALLBACK_ROUTINE_2 {
 public:
  virtual ~CALLBACK_ROUTINE_2() = default;
  virtual void call(T& a, T& b) = 0;
};

// The entry list of a node: entries newest first, and a box covering the entries added by insertion.
//
// An entry stays in an inner cell because it crosses one of the cell's centre lines, so the entries
// of a big cell lie along two thin strips while their box spans the cell. The list also keeps the box
// of each strip (and of the entries of a cell at the depth limit, which cross neither): a query that
// meets none of the three skips the list, whose entries it could not meet anyway.
template <class T>
struct ENTRY_LIST : CListE<BBNODE<T>> {
  using LIST = CListE<BBNODE<T>>;
  using NODE = typename LIST::NODE;
  lRECT box = lRECT::empty();
  lRECT across_x = lRECT::empty();  // entries over the cell's vertical centre line
  lRECT across_y = lRECT::empty();  // over the horizontal one only
  lRECT within = lRECT::empty();    // over neither

  NODE* add_head(const BBNODE<T>& e) { return AddHead(e); }
  NODE* add_head(BBNODE<T>&& e) { return AddHead(std::move(e)); }

  // Every change to the list drops its side index.
  NODE* AddHead(const BBNODE<T>& e) {
    changed();
    return LIST::AddHead(e);
  }
  NODE* AddHead(BBNODE<T>&& e) {
    changed();
    return LIST::AddHead(std::move(e));
  }
  NODE* AddTail(const BBNODE<T>& e) {
    changed();
    return LIST::AddTail(e);
  }
  NODE* AddTail(BBNODE<T>&& e) {
    changed();
    return LIST::AddTail(std::move(e));
  }
  BBNODE<T> RemoveHead() {
    changed();
    return LIST::RemoveHead();
  }
  void RemoveAt(NODE* n) {
    changed();
    LIST::RemoveAt(n);
  }
  ENTRY_LIST& RemoveAll() {
    changed();
    LIST::RemoveAll();
    return *this;
  }
  template <class COMPARE>
  void sort(COMPARE compare) {
    changed();
    LIST::sort(compare);
  }

  // A list this long that is walked entry by entry for one query after another gets a side index
  // over its entries, keyed by the box key(entry) that holds what its users read (for hole lists,
  // hole_index::side_key), once it has been walked often enough since its last change to pay for
  // the build. Null while it has not. Each item carries its entry's place in the list, so that a
  // user can visit what it finds in list order.
  struct SIDE_ITEM {
    NODE* entry;
    int32_t order;
  };
  static constexpr int32_t SIDE_INDEX_LENGTH = 16;
  static constexpr int32_t SIDE_INDEX_SCANS = 8;
  template <class KEY>
  const PACKED_BOX_TREE<SIDE_ITEM>* side_index(KEY&& key) const {
    if (side || this->count <= SIDE_INDEX_LENGTH || ++plain_scans < SIDE_INDEX_SCANS) return side.get();
    std::vector<std::pair<lRECT, SIDE_ITEM>> items;
    items.reserve(static_cast<size_t>(this->count));
    int32_t order = 0;
    for (NODE* e = this->head; e; e = e->next) items.push_back({key(*e), SIDE_ITEM{e, order++}});
    side = std::make_unique<PACKED_BOX_TREE<SIDE_ITEM>>(std::move(items));
    return side.get();
  }
  // Grows the boxes by an entry box entered in a cell with this centre.
  void note_box(const lRECT& b, const lPOINT& centre) {
    box.add(b);
    if (b.xmin <= centre.x && centre.x <= b.xmax) across_x.add(b);
    else if (b.ymin <= centre.y && centre.y <= b.ymax) across_y.add(b);
    else within.add(b);
  }
  // False when no entry's box can meet the query.
  bool may_meet(const lRECT& query) const {
    return !query.disjoint(across_x) || !query.disjoint(across_y) || !query.disjoint(within);
  }
  // Frees every node; the box keeps its value.
  void remove_all() { RemoveAll(); }

 private:
  void changed() {
    side.reset();
    plain_scans = 0;
  }
  mutable std::unique_ptr<PACKED_BOX_TREE<SIDE_ITEM>> side;
  mutable int32_t plain_scans = 0;
};

template <class T>
struct QUAD_NODE {
  QUAD_NODE** children = nullptr;  // four slots by quadrant number, made on demand
  ENTRY_LIST<T>* entries = nullptr;
  lRECT cell{};

  QUAD_NODE() = default;
  explicit QUAD_NODE(const lRECT& c) : cell(c) {}
  QUAD_NODE(const QUAD_NODE&) = delete;
  QUAD_NODE& operator=(const QUAD_NODE&) = delete;
  ~QUAD_NODE() { free_subtree(); }

  // Frees the children (recursively) and the entry list; the node itself stays.
  void free_subtree() {
    free_children();
    delete entries;
    entries = nullptr;
  }
  void free_children() {
    if (!children) return;
    for (int q = 0; q < 4; ++q) delete children[q];
    delete[] children;
    children = nullptr;
  }
  QUAD_NODE*& child_slot(int q) {
    if (!children) children = new QUAD_NODE* [4] {};
    return children[q];
  }
  bool has_entries() const { return entries && entries->count > 0; }
  bool has_child() const {
    if (children)
      for (int q = 0; q < 4; ++q)
        if (children[q]) return true;
    return false;
  }
  // Frees child q when it holds no entry and no child; true when it was freed.
  bool prune_child(int q) {
    QUAD_NODE* c = children ? children[q] : nullptr;
    if (!c || c->has_entries() || c->has_child()) return false;
    delete c;
    children[q] = nullptr;
    return true;
  }
  // After the children were walked and pruned: the child array goes when no child is left.
  void drop_empty_child_array() {
    if (children && !has_child()) {
      delete[] children;
      children = nullptr;
    }
  }
};

// The header of a picker tree: depth limit (the root is level 1), bounds, the current cell of a
// descent, the root, the entry a walk is visiting and a context word for the walk's callbacks.
template <class T>
struct QUAD_TREE : QUAD_CELL {
  using NODE = QUAD_NODE<T>;
  using ENTRY = typename ENTRY_LIST<T>::NODE;

  lRECT bounds{};
  NODE* root = nullptr;
  ENTRY* current = nullptr;
  void* context = nullptr;

  QUAD_TREE() { depth = 0; }
  QUAD_TREE(const QUAD_TREE&) = delete;
  QUAD_TREE& operator=(const QUAD_TREE&) = delete;
  ~QUAD_TREE() { free_root(); }

  void init(const lRECT& b, int32_t count) {
    bounds = b;
    set_depth(count);
    free_root();
  }
  void init_from_box(const lRECT& b, int32_t count) { init(b, count); }

  void free_root() {
    delete root;
    root = nullptr;
    current = nullptr;
  }

  // Enters the entry in the deepest cell that holds its box; the list's box grows by it.
  ENTRY* insert_entry(const BBNODE<T>& e) {
    NODE* node = descend(e.box);
    if (!node->entries) node->entries = new ENTRY_LIST<T>();
    node->entries->note_box(e.box, centre);
    return node->entries->add_head(e);
  }
  ENTRY* insert_entry(BBNODE<T>&& e) {
    NODE* node = descend(e.box);
    if (!node->entries) node->entries = new ENTRY_LIST<T>();
    node->entries->note_box(e.box, centre);
    return node->entries->add_head(std::move(e));
  }

  // The predicate on each entry (list order, then children 3 down to 0) with the entry current.
  template <class PRED>
  bool find_first(NODE* node, PRED&& pred) {
    if (!node) return false;
    if (node->entries)
      for (ENTRY* e = node->entries->head; e; e = e->next) {
        current = e;
        if (pred(*this)) return true;
      }
    if (node->children)
      for (int q = 3; q >= 0; --q)
        if (find_first(node->children[q], pred)) return true;
    return false;
  }

  // Box query: children 3 down to 0 first, then the node's own entries whose box meets the box.
  template <class PRED>
  bool query(NODE* node, PRED&& pred, const lRECT& box) {
    if (!node || node->cell.disjoint(box)) return false;
    if (node->children)
      for (int q = 3; q >= 0; --q)
        if (query(node->children[q], pred, box)) return true;
    if (node->entries && node->entries->may_meet(box))
      for (ENTRY* e = node->entries->head; e; e = e->next) {
        if (e->item.box.disjoint(box)) continue;
        current = e;
        if (pred(*this)) return true;
      }
    return false;
  }

  // Every picked entry leaves the tree; emptied lists and nodes below the given one are freed.
  void remove_picked(NODE* node, ELEMENT_PICKER<T>& picker) { remove_picked_impl(node, picker, nullptr); }
  void remove_picked_in_frame(NODE* node, ELEMENT_PICKER_FRAME<T>& picker) {
    remove_picked_impl(node, picker, &picker.frame);
  }

  // The interaction walk: a straddling box visits every child (3 down to 0), a box inside one
  // quadrant only that child; then the node's own entries whose box meets the routine's box.
  bool interact_walk(NODE* node, INTERACT_ROUTINE<T>& routine) {
    if (!node || routine.box.disjoint(node->cell)) return false;
    if (node->children) {
      const int q = quadrant_of_rect(routine.box, node->cell);
      if (q < 0) {
        for (int k = 3; k >= 0; --k)
          if (interact_walk(node->children[k], routine)) return true;
      } else if (interact_walk(node->children[q], routine)) {
        return true;
      }
    }
    if (node->entries)
      for (ENTRY* e = node->entries->head; e; e = e->next) {
        if (e->item.box.disjoint(routine.box)) continue;
        current = e;
        if (routine.interact(e->item.item)) return true;
      }
    return false;
  }

  // Every entry, list order then children 3 down to 0.
  template <class FN>
  void for_each(NODE* node, FN&& fn) {
    if (!node) return;
    if (node->entries)
      for (ENTRY* e = node->entries->head; e; e = e->next) fn(e->item);
    if (node->children)
      for (int q = 3; q >= 0; --q) for_each(node->children[q], fn);
  }

 protected:
  NODE* descend(const lRECT& box) {
    set_cell(bounds);
    NODE** slot = &root;
    for (int level = 0;;) {
      if (!*slot) *slot = new NODE(cell);
      NODE* node = *slot;
      ++level;
      if (level >= depth || (cell.xmin == cell.xmax && cell.ymin == cell.ymax)) return node;
      const int q = child_for_rect(box);
      if (q < 0) return node;
      slot = &node->child_slot(q);
      enter_quadrant(q);
    }
  }

  void remove_picked_impl(NODE* node, ELEMENT_PICKER<T>& picker, const lRECT* frame) {
    if (!node || (frame && node->cell.disjoint(*frame))) return;
    if (node->entries && (!frame || node->entries->may_meet(*frame))) {
      for (ENTRY* e = node->entries->head; e;) {
        ENTRY* next = e->next;
        if (!frame || !e->item.box.disjoint(*frame)) {
          current = e;
          if (picker.pick(e->item.item)) node->entries->RemoveAt(e);
        }
        e = next;
      }
      current = nullptr;
      if (node->entries->count == 0) {
        delete node->entries;
        node->entries = nullptr;
      }
    }
    if (node->children) {
      for (int q = 3; q >= 0; --q) {
        if (!node->children[q]) continue;
        remove_picked_impl(node->children[q], picker, frame);
        node->prune_child(q);
      }
      node->drop_empty_child_array();
    }
  }
};
