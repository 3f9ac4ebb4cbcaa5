#pragma once
// Traced contours: closed rings of integer points with two guard copies on each side, their box,
// orientation and convexity, and a place in one process-wide tree of outlines, holes and islands.
// The contour tracer and fill engine build and walk the tree; stand-alone contours are also grown
// or shrunk for polygon primitives of custom apertures.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/point.h"

struct TRACED_CONTOUR {
  TRACED_CONTOUR* next = nullptr;         // next sibling (next root, or next child of the same parent)
  TRACED_CONTOUR* first_child = nullptr;  // first contour nested directly inside this one
  lPOINT* points = nullptr;               // points[-2], points[-1], points[count], points[count+1] are guards
  int32_t count = 0;                      // 0 marks a contour for removal
  int32_t dcode = 0;                      // D code of the group that produced it (0 for Auto)
  lRECT box = lRECT::empty();
  uint8_t outline = 1;          // 1 outline, 0 hole
  uint8_t clockwise = 0;        // its area is negative
  uint8_t convex = 0;           // every nonzero turn has the sense of the clockwise flag
  std::vector<lPOINT> storage;  // guards and points; owned by the node

  // A new node with this header's fields and storage (the header gives its storage up), no children.
  static TRACED_CONTOUR* clone_node(TRACED_CONTOUR& header);
  // count = end - begin; new storage with two guard slots on each side.
  void set_points(const lPOINT* begin, const lPOINT* end);
  // Takes the storage (guards included: the points sit at index 2) and count.
  void adopt_storage(std::vector<lPOINT>&& s, int32_t n);
  void free_storage();
  bool refresh_guards();
  // Removes redundant points (mode 0 collinear, 1 collinear or crossing neighbour edges, 2 repeated
  // points) and computes box, orientation and convexity; false when fewer than 3 points remain.
  bool prepare(int mode);
  void reverse();
  // Moves the ring by distance (positive: outlines inward, holes outward, mitres and chamfers at
  // the corners, folded corners removed or merged). The new ring runs the other way round. False,
  // with the ring unchanged, when it collapses at this distance.
  bool offset(int32_t distance);
  void for_each_vertex(const std::function<void(lPOINT*)>& callback);
  static void walk_subtree(TRACED_CONTOUR* node, const std::function<void(TRACED_CONTOUR*)>& callback);
};

using CONTOUR_CALLBACK = std::function<void(TRACED_CONTOUR*)>;

// The root list of the traced-contour tree.
extern TRACED_CONTOUR* traced_contour_roots;

// Post-order over the whole tree (next links saved first, so the callback may delete the node).
void for_each_traced_contour(const CONTOUR_CALLBACK& callback);
void walk_post_order(TRACED_CONTOUR* list, const CONTOUR_CALLBACK& callback);
// Nodes at even depth only (outlines and islands).
void walk_even_levels(TRACED_CONTOUR* list, const CONTOUR_CALLBACK& callback);
void for_each_outline_contour(const CONTOUR_CALLBACK& callback);
void visit_node_and_children(TRACED_CONTOUR* node, const CONTOUR_CALLBACK& callback);
// Frees the node's storage and the node (not its children).
void delete_contour_node(TRACED_CONTOUR* node);
// Frees the node with its whole subtree.
void delete_contour_subtree(TRACED_CONTOUR* node);
void free_traced_contours();

// 2 on a vertex, 1 on an edge or inside, 0 outside.
int point_in_contour(int32_t x, int32_t y, const TRACED_CONTOUR& contour);
// 1 when a lies inside b, 2 when every vertex of a is a vertex of b and both have the same count,
// 0 otherwise (and when a is b). With shortcut, a convex b is tested with the corners of a's box.
int contour_inside(const TRACED_CONTOUR* a, const TRACED_CONTOUR* b, bool shortcut);
bool point_within_edge_extent(const lPOINT& p, const POINT_PAIR& edge);
bool vertex_turns_right(const lPOINT* v);
bool offset_rays_cross(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d);
