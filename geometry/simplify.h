#pragma once
// The normaliser every built or transformed outline passes through: repeated vertices, arc pieces
// that continue one another, nearly straight arc pieces, vertices within a tolerance of the line
// through their neighbours and hair-thin spikes are removed in place. Points where the outline
// touches itself can be protected so that the compaction never changes its topology there.
//
// lPOLY::simplify mode bits: 0x02 builds protected_points from the outline first, 0x08 keeps the
// set as it is (wins over 0x02), neither empties it; 0x04 repeats until a pass changes nothing.
// Normaliser mode: bit 0 removes spikes, bit 1 uses the coarse tolerance 0.4 for straight runs.

#include <cstdint>

#include "geometry/point.h"
#include "geometry/polygon.h"

// Distinct points sorted by compare_points; one process-wide set, so simplifications never overlap.
extern lPOINT_ARRAY protected_points;

void rebuild_protected_points(const lPOLY& poly);
double vertex_deviation(const lPOINT& P, const lPOINT& Q, const lPOINT& N, bool& spike);

// The entry indices of an outline's vertices that occur at two or more places.
struct PINCH_INDEX {
  std::vector<int32_t> indices;
  const lPOLY* polygon = nullptr;
  void build(const lPOLY& poly);
  void unique();
};

struct ARC_ENTRY {
  // Moves the entry's centre by one unit to a place equidistant from both ends within one quadrant.
  static bool snap_centre(int32_t* entry, const lPOINT& start, const lPOINT& end);
};
