#pragma once
// The element references the automation commands collect, and the one edit walk that deletes them or
// moves them into a staging database.

#include <cstdint>
#include <vector>

#include "model/element_db.h"

class LAYER_SET;

// The top-level records of one type on a layer of a database, in list order.
std::vector<DBP> layer_records(int database, int layer, uint8_t type);
// Gives every listed record (found by address) of the layers' unselected database the edit answer
// (EDIT_DELETE, or EDIT_REFILE into the target staging database); the number of records changed.
uint32_t apply_to_records(const std::vector<DBP>& records, const LAYER_SET& layers, int answer, int target_database);
// Deletes the records from the layer; the number deleted.
uint32_t delete_layer_records(const std::vector<DBP>& doomed, int layer);
