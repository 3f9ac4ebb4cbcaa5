#pragma once
// Drill analyses: the holes of a drill layer (flashes of NC-tool apertures, step-and-repeat copies
// expanded) grouped by tool size and plating, checked against each other (pairs too close, touching
// pairs, the closest pair) and against the copper of other layers (annular rings, clearances,
// clearance voids). Pairs are found through a point index per group, never by trying all pairs.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/layer_poly_set.h"
#include "model/element_db.h"

struct HOLE_RECORD {
  DBP element;
  int32_t x = 0, y = 0;  // the centre, step-and-repeat offset included
  uint32_t order = 0;    // place in collection order over all groups
};

// The holes of one tool size and plating (plated or via tools against all others); the tool is the
// first one seen with that size and plating.
struct HOLE_GROUP {
  std::vector<HOLE_RECORD> holes;
  uint32_t tool = 0;
  uint32_t size = 0;
};

// Fills the groups (in order of first appearance) from both element databases of the drill layer;
// false when the layer holds no hole.
bool collect_holes(int drill_layer, std::vector<HOLE_GROUP>& groups);

// A static 2-d tree over the centres of one group's holes.
class HOLE_POINT_INDEX {
 public:
  explicit HOLE_POINT_INDEX(const std::vector<HOLE_RECORD>& holes);
  // The places of the holes whose centres lie in the box (edges included), in no set order.
  void query(const lRECT& box, std::vector<uint32_t>& out) const;

 private:
  void build(uint32_t lo, uint32_t hi, int axis);
  void query(uint32_t lo, uint32_t hi, int axis, const lRECT& box, std::vector<uint32_t>& out) const;
  const std::vector<HOLE_RECORD>& holes_;
  std::vector<uint32_t> ids_;
};

struct HOLE_REF {
  uint32_t group = 0;
  uint32_t index = 0;
};

// One close pair: a from an eligible group, b from any group, with the rounded centre distance.
struct HOLE_PAIR {
  HOLE_REF a, b;
  uint32_t distance = 0;
};

// The pairs whose edges lie spacing or less apart, each unordered pair once: for each group A whose
// size is below max_size, each group B, each hole a of A, the holes b of B in collection order. A pair
// of two eligible holes is listed from the later one. fn gets the pairs of one a (never empty) and
// answers false to stop.
void for_each_close_hole_pairs(const std::vector<HOLE_GROUP>& groups, uint32_t max_size, int32_t spacing,
                               const std::function<bool(const std::vector<HOLE_PAIR>&)>& fn);

// The pair with the closest centres (the earlier hole first); false with fewer than two holes. Of
// equally close pairs the one first in collection order wins.
bool closest_hole_pair(const std::vector<HOLE_GROUP>& groups, HOLE_REF& first, HOLE_REF& second);

// Copper checks of holes.
enum DRILL_KIND : int { DRILL_PD = 0, DRILL_CVD = 1, DRILL_CD = 2 };
const char* drill_kind_word(int kind);

// The length within which a copper void around a hole is reported: 0.0005 inch.
int32_t void_distance(bool metric);

struct DRILL_VIOLATION {
  int kind = DRILL_PD;
  HOLE_REF hole;
  uint32_t distance = 0;
  bool has_segment = false;
  POINT_PAIR segment{};
};

struct DRILL_LIMITS {
  int32_t report = 0;
  int32_t count = 0;
  int32_t void_distance = 500;
  bool plane = false;  // a plane layer: a plated hole without copper is a violation
};

// Every hole against one layer's copper; at most one violation per hole, in group and hole order.
void check_drill_regions(LAYER_POLY_SET& copper, const std::vector<HOLE_GROUP>& groups, const DRILL_LIMITS& limits,
                         const std::function<void(const DRILL_VIOLATION&)>& report);

// The worst case of each kind on one layer, lowering the bests carried over from earlier layers.
struct DRILL_WORST {
  bool found[3] = {false, false, false};
  HOLE_REF hole[3];
  int layer[3] = {0, 0, 0};
  uint32_t best_pd = 0xFFFFFFFFu;
  uint32_t best_cd = 0xFFFFFFFFu;
};
void find_worst_drill_regions(LAYER_POLY_SET& copper, int layer, const std::vector<HOLE_GROUP>& groups,
                              int32_t void_length, DRILL_WORST& worst);

bool tool_is_plated(uint32_t tool);

// Automation commands: MinimumDrillRegions (drill layer, report limit, count limit, layers),
// GetMinimumDrillRegions (drill layer, layers), HoleSpacing (drill layer, maximum hole size,
// spacing), IntersectingHoles (drill layer), GetHoleSpacing (drill layer).
void MinimumDrillRegions();
void GetMinimumDrillRegions();
void HoleSpacing();
void IntersectingHoles();
void GetHoleSpacing();
