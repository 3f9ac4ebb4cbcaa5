#pragma once
// Cutting order of the routing paths of one output run: sorted by tool, layer, step-and-repeat
// nesting and path number, and inside each group the sort cannot tell apart, nearest start next.

#include <cstdint>
#include <list>

#include "geometry/point.h"
#include "model/element_db.h"

struct pkPOLY_D;

// One routing path of an output run with the step-and-repeat levels it sits in.
struct EXPORT_PATH {
  SR_STACK stack;
  EL_BUCKET* bucket = nullptr;
  pkPOLY_D* path = nullptr;
};

using EXPORT_PATH_LIST = std::list<EXPORT_PATH>;

// Reorders the list in place; with without_numbers the paths' numbers (extra word) are ignored.
void order_rout_paths(EXPORT_PATH_LIST& list, bool without_numbers);
// Reorders one group by nearest next start point from start, which is left at the end point of the
// group's last path. Paths are never reversed.
void order_group_nearest_next(EXPORT_PATH_LIST& group, lPOINT& start);
