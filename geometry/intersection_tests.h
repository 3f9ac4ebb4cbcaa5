#pragma once
// Whether outlines meet: self-intersection of an outline, a group or a list; whether the boundaries
// of two prepared groups meet and how the two relate; proper crossing versus touching; the contact
// state of two outlines; disjointness. All walk two edge box trees together, pruned by box, and hand
// pairs of edges to the segment intersection math.

#include <cstdint>
#include <functional>

#include "geometry/prepared_group.h"

// The point of the last intersection found (x = NO_POINT for none).
extern lPOINT last_intersection_point;
// The pair test of the self-intersection walks: false strict, true relaxed.
extern bool intersection_relaxed;
// 0 no contact, 1 or 2 touching, 3 crossing (set by contact_state).
extern int32_t contact_state_value;

// 0 different outlines or unrelated edges; 1 the same edge; 2 a starts at the entry after b's;
// 3 b starts at the entry after a's.
int edge_adjacency(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b);

// A bound on the edge pairs one self-intersection test may intersect (0, the default: none). A test
// that would need more throws SELF_TEST_LIMIT: readers of outside files set one, so that an outline
// whose edges all lie in each other's boxes is refused instead of tested for minutes.
extern uint64_t self_test_pair_limit;
struct SELF_TEST_LIMIT {
  uint64_t pairs;
};
struct SELF_TEST_LIMIT_SCOPE {
  explicit SELF_TEST_LIMIT_SCOPE(uint64_t pairs) : saved(self_test_pair_limit) { self_test_pair_limit = pairs; }
  ~SELF_TEST_LIMIT_SCOPE() { self_test_pair_limit = saved; }
  SELF_TEST_LIMIT_SCOPE(const SELF_TEST_LIMIT_SCOPE&) = delete;
  SELF_TEST_LIMIT_SCOPE& operator=(const SELF_TEST_LIMIT_SCOPE&) = delete;
  uint64_t saved;
};

// The edge pairs the pair tests of the walks (self-tests, the relaxed walks) handed to the
// intersection in full, counted from program start. Pairs whose geometry settles the answer (an arc
// and the edge that follows it meeting only at their vertex, edges lying apart) are not, nor pairs
// answered before (kept by their segments); with pair_shortcuts off (tests compare the answers)
// every pair is.
extern uint64_t pair_intersections;
extern bool pair_shortcuts;

bool is_self_intersecting(const lPOLY& poly, bool relaxed);
bool is_self_intersecting(const lPOLYGROUP& group, bool relaxed);
bool any_self_intersecting(const POLYGROUP_LIST& list, bool relaxed);

// The relaxed pair test between two outline items.
bool edge_trees_intersect(const pkPOLY_PG& a, const pkPOLY_PG& b);
// Any edge of one group meets any edge of the other, touching included.
bool boundaries_intersect(pkPOLY& a, pkPOLY& b);
// 0 apart, 1 a inside b, 2 b inside a, 3 boundaries meet.
int relation(pkPOLY& a, pkPOLY& b);
// The pairs relation has tested since the program started (it only counts up): the work of the
// merges and joins, for tests of how that work grows.
uint64_t relation_tests();
// 0, 1 or 2 (touching), or 3 (crossing).
int contact_state(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b);
inline bool outlines_cross(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b) { return contact_state(a, b) == 3; }
// A pair of different edges crosses properly.
bool edge_trees_cross(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b);
// Some pair of different edges of the tree, or one of each tree, breaks the relaxed rule: they
// cross, run along each other, or a vertex of one lies on the other away from a vertex of both.
bool edge_tree_breaks_relaxed(const EDGE_BOX_NODE* tree);
bool edge_trees_break_relaxed(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b);
// Every pair of different edges of the tree that breaks the relaxed rule, with the point where it
// does, given to each(a, b, point); true when each answered true, which ends the walk.
bool each_relaxed_breach(const EDGE_BOX_NODE* tree,
                         const std::function<bool(const POLY_EDGE_REF&, const POLY_EDGE_REF&, const lPOINT&)>& each);
// The two groups share no area.
bool is_disjoint(pkPOLY& a, pkPOLY& b);

// The crossing classifier: do two edges that meet at p1 (and p2, NO_POINT when none) cross?
bool edges_cross(const lSEG& a, const lSEG& b, const lPOINT& p1, const lPOINT& p2);
