#pragma once
// Trim traces: the selected traces that stop short of each other are connected, those that overshoot
// each other are clipped back to their crossing, exact duplicates deleted. Three passes over box
// trees of the traces (clip pairs, connect free ends, clip the remaining overhangs one-sidedly); each
// unordered pair is looked at once, through the order of the element records' addresses. One undo
// step; the changed and added traces become the selection.

#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "model/element_db.h"

constexpr uint32_t TRIM_UNLIMITED = 0xFFFFFFFFu;

// Bits of TRIM_EDGE::flags.
enum : uint32_t { TRIM_START_DONE = 1, TRIM_END_DONE = 2, TRIM_CHANGED = 4 };

// One selected trace or arc as the trim sees it, with where its element lies.
struct TRIM_EDGE {
  lPOINT a, b;  // a trace's ends; an arc's absolute ends
  bool arc = false;
  ARC_WORDS arc_words{};
  DBP element;            // null record: a connecting trace made by the trim
  uintptr_t order = 0;    // the element record's address: each pair is judged from one side
  uint32_t aperture = 0;  // aperture index
  int32_t min_size = 0;   // the aperture's smaller extent
  int32_t layer = 0, ordinal = 0;
  uint32_t flags = 0;
  double length() const;
};

struct TRIM_RESULT {
  std::vector<TRIM_EDGE> changed;  // changed traces, then the connecting ones
  std::vector<DBP> deleted;        // elements to delete: duplicates and the originals of changed ones
  int added = 0;                   // connecting traces among changed
};

// The three passes over the edges (full circles already left out). connect: 0 no connect pass,
// TRIM_UNLIMITED unlimited; clip_length: 0 no clip passes; fraction: the largest clipped part of a
// trace's length.
void trim_core(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction,
               TRIM_RESULT& result);

// The selected traces and arcs (visible, not on clear levels) trimmed and the result written; false
// when step-and-repeat blocks were not confirmed away or the work failed.
bool trim_traces(uint32_t connect, uint32_t clip_length, double fraction);
// The Trim Traces tool on exactly two selected traces or arcs: connected when apart (the connect
// distance their distance + 2), clipped at their crossing when they cross. False otherwise.
bool trim_picked_pair();
