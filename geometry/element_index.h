#pragma once
// The edge tree: a picker quadtree over the traces and arcs of a trace tool, each filed as an EDGE
// (its centre line as a segment record) under its bounding box, walked with the picker and callback
// templates. Element references reach the job's records through ELEMENT_REF_TRAITS (end_point_index.h).

#include <cstdint>
#include <vector>

#include "geometry/end_point_index.h"
#include "geometry/picker_tree.h"

constexpr int ELEMENT_KIND_TRACE = 1;
constexpr int ELEMENT_KIND_ARC = 2;

template <class REF>
struct EDGE {
  lSEG segment{};
  REF element{};
  uint32_t flags = 0;  // bits 0 and 1 belong to the trace tools

  EDGE() = default;
  // A trace gives a straight record, an arc its stored words (ends relative to the centre) with
  // flags 1; any other kind no segment (x1 = x2 = NO_POINT).
  explicit EDGE(const REF& ref) : element(ref) {
    const int kind = ELEMENT_REF_TRAITS<REF>::segment(ref, segment);
    if (kind == ELEMENT_KIND_TRACE) {
      segment.flags = 0;
    } else if (kind == ELEMENT_KIND_ARC) {
      segment.flags = SEG_ARC;
    } else {
      segment = lSEG{};
      segment.x1 = segment.x2 = NO_POINT;
    }
  }
};

template <class REF>
class EDGE_TREE : public QUAD_TREE<EDGE<REF>> {
 public:
  using BASE = QUAD_TREE<EDGE<REF>>;
  using ENTRY = typename BASE::ENTRY;
  using NODE = typename BASE::NODE;

  EDGE_TREE() = default;
  explicit EDGE_TREE(const CListE<REF>& elements) {
    lRECT box;
    dbp_list_bbox(elements, box, false);
    this->init(box, elements.count);
    for (auto* n = elements.head; n; n = n->next) {
      lRECT b;
      ELEMENT_REF_TRAITS<REF>::bbox(n->item, b, false);
      insert({EDGE<REF>(n->item), b});
    }
  }

  ENTRY* insert(const BBNODE<EDGE<REF>>& entry) { return this->insert_entry(entry); }

  // Pointers to every entry node below node: its own list in list order, then children 3 down to 0.
  static void collect_entries(NODE* node, std::vector<ENTRY*>& out) {
    if (!node) return;
    if (node->entries)
      for (ENTRY* e = node->entries->head; e; e = e->next) out.push_back(e);
    if (node->children)
      for (int q = 3; q >= 0; --q) collect_entries(node->children[q], out);
  }

  // The entries are collected first, so the function may change the tree.
  template <class FN>
  void for_each(FN&& fn, void* arg) {
    std::vector<ENTRY*> all;
    collect_entries(this->root, all);
    for (ENTRY* e : all) fn(e, *this, arg);
  }
};
