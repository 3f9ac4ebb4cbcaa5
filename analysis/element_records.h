#pragma once
// The element references the automation commands collect, and the one edit walk that deletes them or
// moves them into a staging database.

#include <cstdint>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/element_db.h"

class LAYER_SET;

// The top-level records of one type on a layer of a database, in list order.
std::vector<DBP> layer_records(int database, int layer, uint8_t type);
// Gives every listed record (found by address) of the layers' unselected database the edit answer
// (EDIT_DELETE, or EDIT_REFILE into the target staging database); the number of records changed.
uint32_t apply_to_records(const std::vector<DBP>& records, const LAYER_SET& layers, int answer, int target_database);
// The areas drawn on a layer of the unselected database: the closed outlines its traces and arcs
// form, the contours of its outline strokes and its polygons; false when it has none.
bool layer_area_groups(int layer, POLYGROUP_LIST& out);
// Deletes the records from the layer; the number deleted.
uint32_t delete_layer_records(const std::vector<DBP>& doomed, int layer);
