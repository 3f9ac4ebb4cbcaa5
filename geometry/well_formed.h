#pragma once
// Well-formed polygon groups: outlines that neither cross nor touch themselves, holes merged and
// inside their outer outline. POLYGROUP_LIST::make_well_formed (declared with the list) is the entry;
// the repair of one crossing group is here.

#include "geometry/polygon_group.h"

// A group that crosses itself, rebuilt into well-formed groups (null when nothing is left). The group
// is consumed. Polls the user's cancel between pieces (USER_CANCEL_EXCEPTION), so a pathological
// outline cannot hold the program.
lPOLYGROUP* repair_group(lPOLYGROUP* group, bool outline_mode);
// The list holds one group whose outer outline is to be repaired; on return it holds the repaired
// groups (possibly none).
void repair_polygon(POLYGROUP_LIST& list, bool outline_mode);
// The outer outline reaches outside the valid coordinate range or is a sliver.
bool is_discardable_piece(const lPOLYGROUP& g);
