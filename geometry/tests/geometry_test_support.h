#pragma once
// Builders the geometry tests share above the single outlines of shapes.h: groups from the polygon
// text format or from boxes, owned lists of groups, outline items over an edge box tree, and the
// total area of a group list. The brute-force oracles (winding, ring distance, dense even-odd) stay
// in shapes.h, which this header brings along.

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>

#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "geometry/tests/shapes.h"

namespace geometry_test {

// The first group of a text in the polygon text format; the test fails when the text does not read.
inline lPOLYGROUP* group_from_text(const std::string& text) {
  POLYGROUP_LIST list;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, list, error)) << error;
  return list.pop_front();
}

// A group whose outline is the box (counter-clockwise from its lower left corner).
inline lPOLYGROUP* box_group(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return make_polygroup(new lPOLY(lRECT{x1, y1, x2, y2}));
}

// The box with a hole inset on every side.
inline lPOLYGROUP* box_ring(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t inset) {
  lPOLYGROUP* g = box_group(x1, y1, x2, y2);
  g->add_hole(new lPOLY(lRECT{x1 + inset, y1 + inset, x2 - inset, y2 - inset}));
  return g;
}

// A list that owns the groups, in the order given.
inline POLYGROUP_LIST list_of(std::initializer_list<lPOLYGROUP*> groups) {
  POLYGROUP_LIST list;
  for (auto it = std::rbegin(groups); it != std::rend(groups); ++it) list.push_front(*it);
  return list;
}

// An outline item with a new edge box tree; the caller frees the tree.
inline pkPOLY_PG outline_item(lPOLY* p) { return {build_edge_box_tree(p), p}; }

inline double total_area(const lPOLYGROUP* first) {
  double area = 0;
  for (; first; first = first->next) area += first->area();
  return area;
}

}  // namespace geometry_test
