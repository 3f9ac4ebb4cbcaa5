#pragma once
// The walk of two edge box trees together: nothing below a pair of nodes whose boxes are disjoint
// (touching boxes meet); an inner first node pairs its first, then its second child with the other
// node; else an inner second node likewise; two leaves that are the same node are skipped. The leaf
// function answers true to end the whole walk.

#include "geometry/prepared_group.h"

template <class LEAF>
bool walk_edge_pairs(const EDGE_BOX_NODE* a, const EDGE_BOX_NODE* b, LEAF&& leaf) {
  if (!a || !b || a->box.disjoint(b->box)) return false;
  if (!a->is_leaf()) return walk_edge_pairs(a->left, b, leaf) || walk_edge_pairs(a->right, b, leaf);
  if (!b->is_leaf()) return walk_edge_pairs(a, b->left, leaf) || walk_edge_pairs(a, b->right, leaf);
  if (a == b) return false;
  return leaf(a, b);
}
