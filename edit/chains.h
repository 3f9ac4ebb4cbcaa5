#pragma once
// Selection tools that grow along the copper: a chain of traces and arcs joined end to end from a
// picked end (stopping at a junction, or taking every branch), and the elements of one polarity
// level that touch the picked element, directly or through others.

#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "model/element_db.h"
#include "utility/containers.h"

// One end of a trace or arc as the chain search sees it: this end, the other end, the element.
struct CHAIN_EDGE {
  int32_t x = 0, y = 0;
  int32_t ox = 0, oy = 0;
  EL_REC* record = nullptr;
  int32_t layer = 0;
  uint8_t state = 0;  // 0 free, 1 in the chain, 2 exhausted
};

enum : uint8_t { CHAIN_FREE = 0, CHAIN_TAKEN = 1, CHAIN_EXHAUSTED = 2 };

// Two entries per trace and per arc that is not a full circle, from the visible layers of the table
// in the active layer range (shown_layer_range),
// sorted by (x, y, ox, oy, record) with duplicate traces of one layer reduced to one.
std::vector<CHAIN_EDGE> collect_chain_edges(int database);
// Marks the chain from the first free entry at the start point: without branching it follows the
// single free continuation at each far end; with branching every edge reachable through shared ends.
// False when no free entry lies at the point.
bool follow_chain_from(std::vector<CHAIN_EDGE>& edges, const lPOINT& start, bool branching);

// The chain tool at a point: the chain moves into the selection (or out of it with remove) and
// "Chain length = ..." is shown. The number of elements taken; -1 after error 21 or 114.
int select_chain_at(const lPOINT& start, bool remove, bool branching);
// The click of the chain tools: the element at the crosshair gives the start point.
int select_chain(bool remove, bool branching);

// Every element of the list (the caller's candidates: the visible elements of the start's level)
// that touches the start element, directly or through others, replaces the list.
void select_connected(CListE<DBP>& list, const DBP& start);
// The click of Select > Connected, in an edit scope with the wait cursor: everything is deselected,
// then the element at the crosshair and what touches it on its level are selected. The number
// selected; -1 after "Could not select anything".
int select_connected_at_crosshair();
