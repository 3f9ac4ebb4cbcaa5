#pragma once
// The medial-axis engine, shipped as the shared library osmirad: the largest inscribed circle of a
// polygon group, its medial axis as straight pieces, and the free end points of that axis. Only
// these three functions leave the library; they are plain C symbols so that any loader can bind them.
//
// The library is not re-entrant: one call at a time (its job state and the Voronoi kit are static).
// Lists returned belong to the caller, who deletes them (the list frees its nodes).

#include <cstdint>

#include "geometry/outline_distance.h"  // CIRCLE
#include "geometry/polygon_group.h"
#include "utility/containers.h"

// One straight piece of the medial axis, smaller end (by x, then y) first; an isolated end point
// when both ends are equal.
struct END_PTS {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const END_PTS&, const END_PTS&) = default;
};

using AXIS_EDGE_LIST = CListE<END_PTS>;
using AXIS_POINT_LIST = CListE<lPOINT>;

#define OSMIRAD_EXPORT __attribute__((visibility("default")))

extern "C" {
// The largest circle inside the group (a circle's or an axis rectangle's from its box). Unmangled
// so that a loader finds it by name; only C++ calls it, so the C++ return type is fine.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
OSMIRAD_EXPORT CIRCLE get_maximum_inscribed_cicle(const lPOLYGROUP& group);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
// The medial-axis pieces (unpruned when raw; otherwise spurs up to 2 d long are pruned), followed by
// the isolated pad points; newest first.
OSMIRAD_EXPORT AXIS_EDGE_LIST* generate_medial_axis(const lPOLYGROUP& group, bool raw, unsigned int d);
// The free end points of the axis pruned with 2 d; never empty (the centre of the outer outline's
// box when the axis has no free end).
OSMIRAD_EXPORT AXIS_POINT_LIST* get_medial_axis_endpoints(const lPOLYGROUP& group, unsigned int d);
}
