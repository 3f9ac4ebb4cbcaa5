#pragma once
// Prepared polygon groups. A group that is asked about many edges and points is prepared once: its
// outer outline gets a balanced tree of edge bounding boxes, its holes a quadtree (the hole index)
// whose entries carry each hole's own edge tree. The pair walk hands the outlines of two prepared
// groups to a callback two by two, pruned by their boxes, and lets the callback mark holes for
// removal.
//
// pkPOLY is also the record of the copper polygons handed to the netlist engine; its four fields
// and their order are the interface, its byte size is not.

#include <cstdint>
#include <memory>

#include "geometry/picker_tree.h"
#include "geometry/polygon_group.h"

// Polygon flags used by the walks over prepared groups.
constexpr uint32_t POLY_REMOVE_HOLE = 0x1000000;    // a pair walk takes the hole out of its group
constexpr uint32_t POLY_UNINDEX_HOLE = 0x2000000;   // a pair walk takes the hole out of the index only
constexpr uint32_t POLY_MOVED_TO_RESULT = 0x20000;  // the boolean engine moved the hole into its result
constexpr uint32_t POLY_TOUCHED_BY_NEW = 0x400000;  // the layer polygon set: touched by an added group

// One node of an edge box tree. An inner node has a null polygon; a leaf names one edge
// {polygon, word index of its start entry} and holds the ordered box of the edge's two ends (the
// arc's exact box, as arc entries never cross an axis through their centre). The tree of one
// outline is one allocation: its root owns the block that holds every node below it. An inner node
// of such a tree holds a run of consecutive edges, and keeps the y of the run's first and last
// vertex: a run wholly to one side of a horizontal ray crosses it as often upwards as its ends say.
struct EDGE_BOX_NODE {
  EDGE_BOX_NODE* left = nullptr;
  EDGE_BOX_NODE* right = nullptr;
  lRECT box = lRECT::empty();
  lPOLY* polygon = nullptr;
  int32_t index = 0;
  int32_t run_y1 = 0;                      // an inner node over a run of edges: the y where it starts
  std::unique_ptr<EDGE_BOX_NODE[]> block;  // the nodes below a root built in one piece
  int32_t run_y2 = 0;                      // and the y where it ends
  bool in_block = false;                   // freed with its root's block, never on its own
  bool run = false;                        // an inner node over consecutive edges of one outline
  // A leaf's arc whose ends lie at distances from its centre that differ is read at radii between
  // the two, out of the box of its ends by up to the difference (rounded up): inner boxes hold that
  // much more round the leaf, whose own box stays that of its ends.
  uint16_t spread = 0;

  // The box with the leaf's spread round it.
  lRECT reach_box() const {
    return spread ? lRECT{box.xmin - spread, box.ymin - spread, box.xmax + spread, box.ymax + spread} : box;
  }

  EDGE_BOX_NODE() = default;
  EDGE_BOX_NODE(const EDGE_BOX_NODE&) = delete;
  EDGE_BOX_NODE& operator=(const EDGE_BOX_NODE&) = delete;
  // Deleting a node frees its subtree.
  ~EDGE_BOX_NODE() {
    if (!in_block) free_children();
  }

  bool is_leaf() const { return polygon != nullptr; }
  POLY_EDGE_REF edge() const { return {polygon, index}; }
  static EDGE_BOX_NODE* make_leaf(const POLY_EDGE_REF& ref);
  // An inner node over both (either may be null; the box is the union of what is there).
  static EDGE_BOX_NODE* combine(EDGE_BOX_NODE* left, EDGE_BOX_NODE* right);
  void free_children();
  void translate_boxes(const lPOINT& d);
  // Leaves left to right; false at the first false answer.
  bool all_edges(bool (*callback)(lPOLY*, int32_t, void*), void* arg) const;
  // The end vertex of the first leaf reached going left (right when there is no left child).
  bool any_vertex(lPOINT& out) const;
};

EDGE_BOX_NODE* build_edge_box_tree(lPOLY* poly);
EDGE_BOX_NODE* build_group_edge_tree(lPOLYGROUP* group);
// Frees the tree and clears the pointer.
void free_edge_box_tree(EDGE_BOX_NODE** tree);

// A tree over one outline, a group, or a list of groups (group trees combined left-deep).
struct EDGE_BOX_TREE {
  EDGE_BOX_NODE* root = nullptr;
  explicit EDGE_BOX_TREE(lPOLY* poly) : root(build_edge_box_tree(poly)) {}
  explicit EDGE_BOX_TREE(lPOLYGROUP* group) : root(build_group_edge_tree(group)) {}
  explicit EDGE_BOX_TREE(const POLYGROUP_LIST& list);
  EDGE_BOX_TREE(const EDGE_BOX_TREE&) = delete;
  EDGE_BOX_TREE& operator=(const EDGE_BOX_TREE&) = delete;
  ~EDGE_BOX_TREE() { delete root; }
};

// An outline with its edge tree. The tree belongs to the item's owner; the outline is not owned,
// except by the owning items made from a copy.
struct pkPOLY_PG {
  EDGE_BOX_NODE* tree = nullptr;
  lPOLY* polygon = nullptr;

  pkPOLY_PG() = default;
  pkPOLY_PG(EDGE_BOX_NODE* t, lPOLY* p) : tree(t), polygon(p) {}
  // An owning item: a copy of the outline with that copy's tree.
  static pkPOLY_PG owning_copy(const lPOLY& outline);
  void free_owned();
  // Frees the tree and the outline and clears both.
  void release() { free_owned(); }
  void free_tree() { free_edge_box_tree(&tree); }

  const lRECT& box() const { return polygon->box; }
  bool all_edges(bool (*callback)(lPOLY*, int32_t, void*), void* arg) const {
    return !tree || tree->all_edges(callback, arg);
  }
  bool any_vertex(lPOINT& out) const { return tree && tree->any_vertex(out); }

  // Point location (point_location.h).
  bool contains_point(int32_t x, int32_t y) const;
  bool contains_point(double x, double y) const;
  int locate_point(double x, double y, int on_value) const;
  int winding_at(int32_t x, int32_t y) const;
};

using HOLE_INDEX = QUAD_TREE<pkPOLY_PG>;
using HOLE_ENTRY = HOLE_INDEX::ENTRY;

// Pair callback: a from the first prepared group of the walk, b from the second. 0 goes on; 1 stops
// (the walk answers true); 2 and 3 go on and mark the hole entry being scanned, 2 to remove the hole
// from its group, 3 to take it out of the hole index only.
using PAIR_CALLBACK = int (*)(pkPOLY_PG* a, pkPOLY_PG* b);
enum : int { PAIR_GO_ON = 0, PAIR_STOP = 1, PAIR_REMOVE_HOLE = 2, PAIR_UNINDEX_HOLE = 3 };

// Edge trees built elsewhere over outlines as they stand now, offered to a cache being built.
struct EDGE_TREE_SOURCE {
  virtual ~EDGE_TREE_SOURCE() = default;
  // The tree over p, owned by the caller from here; null when there is none to offer.
  virtual EDGE_BOX_NODE* take(lPOLY* p) = 0;
};

struct pkPOLY {
  lPOLYGROUP* group = nullptr;  // owned
  pkPOLY_PG* outer = nullptr;   // the outer outline with its tree; null until the cache is built
  HOLE_INDEX* holes = nullptr;  // null without holes or before the cache is built
  int32_t spare = 0;

  pkPOLY() = default;
  explicit pkPOLY(const lPOLYGROUP& g);
  explicit pkPOLY(const lPOLY& outline);
  // Takes the group as it is (no orientation, no cache).
  explicit pkPOLY(lPOLYGROUP* g) : group(g) {}
  pkPOLY(const pkPOLY&) = delete;
  pkPOLY& operator=(const pkPOLY&) = delete;
  pkPOLY(pkPOLY&& o) noexcept;
  pkPOLY& operator=(pkPOLY&& o) noexcept;
  ~pkPOLY() { free_group(); }

  bool is_empty() const { return group == nullptr; }
  bool has_cache() const { return outer != nullptr; }
  lPOLY* outer_polygon() const { return group ? group->polygons : nullptr; }

  // flag true: outer counter-clockwise and holes clockwise; false the reverse (cutters). A built
  // cache is kept whatever the flag.
  // A source offers trees for the outlines as they stand once prepared (null: every tree is built).
  void prepare(bool flag = true, EDGE_TREE_SOURCE* source = nullptr);
  void build_cache(EDGE_TREE_SOURCE* source = nullptr);
  void build_hole_index(EDGE_TREE_SOURCE* source = nullptr);
  void create_hole_index(int32_t count);
  void release();
  void free_group();
  // Hands the group out and leaves the record empty (caches released).
  lPOLYGROUP* take_group();
  void set_group(lPOLYGROUP* g);
  const lRECT* outer_box() const;
  // Moves the group with its trees; the hole index follows.
  void translate(const lPOINT& d);

  bool any_polygon_in_box(bool (*predicate)(lPOLY*, bool is_hole, void*), void* arg, const lRECT& box) const;
  bool walk_edges_in_box(const lRECT& box, bool (*callback)(lPOLY*, int32_t, void*), void* arg) const;
  bool query_hole_index(const pkPOLY_PG& other, PAIR_CALLBACK callback, bool swapped);
  bool pair_walk(pkPOLY& other, PAIR_CALLBACK callback);
  void remove_marked_holes(const lRECT& frame);

  // Point location (point_location.h).
  bool contains_point(int32_t x, int32_t y) const;
  bool contains_point(double x, double y) const;
  int locate_point(double x, double y, int on_value) const;
  int winding_at(double x, double y) const;
  int winding_and_touches_at(double x, double y) const;
  int row_winding_at(double x, double y) const;
};

// Hole index operations over any picker tree of outline items.
namespace hole_index {
// The box a long hole list's side index keeps for an entry: the entry's box with the hole's outline
// box and its edge tree's box with the leaf spread round it, all that the walks over the list test.
lRECT side_key(const HOLE_ENTRY& e);
// Scans one entry list against the item o; returns 1 (stop), 2 (something marked) or 0.
int scan_list(ENTRY_LIST<pkPOLY_PG>* list, pkPOLY_PG& o, PAIR_CALLBACK callback, bool swapped);
int scan_node(pkPOLY_PG& o, QUAD_NODE<pkPOLY_PG>* node, PAIR_CALLBACK callback, bool swapped);
// Every entry of one index against every entry of the other whose boxes meet, each pair once.
int scan_pair(QUAD_NODE<pkPOLY_PG>* a, QUAD_NODE<pkPOLY_PG>* b, PAIR_CALLBACK callback, bool swapped);
// The first entry (query order) whose outline contains the point.
HOLE_ENTRY* find_containing(HOLE_INDEX& index, int32_t x, int32_t y);
void free_entry_trees(HOLE_INDEX& index);
// A tree over the group's outer box with one owning item per outline, the outer one included.
void index_group_copies(HOLE_INDEX& index, const lPOLYGROUP& group);
void free_group_copies(HOLE_INDEX& index);
}  // namespace hole_index

// Takes marked holes out of a hole index (used by pkPOLY::remove_marked_holes); counts the holes
// that also leave their group.
class REMOVE_MARKED_PK : public ELEMENT_PICKER_FRAME<pkPOLY_PG> {
 public:
  int32_t counter = 0;
  bool pick(pkPOLY_PG& item) override;
};
