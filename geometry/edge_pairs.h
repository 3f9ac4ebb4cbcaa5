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

// Depth first, left before right: every leaf whose box meets the box (touching counts), given to
// callback(polygon, edge index); true at the first true answer.
template <class CB>
bool edge_tree_walk_box(const lRECT& box, const EDGE_BOX_NODE* n, CB&& callback) {
  if (!n || n->box.disjoint(box)) return false;
  if (n->is_leaf()) return callback(n->polygon, n->index);
  return edge_tree_walk_box(box, n->left, callback) || edge_tree_walk_box(box, n->right, callback);
}
