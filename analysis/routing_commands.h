#pragma once
// The routing conversion commands of the automation link: routing paths to traces, a layer's outline
// to one polygon or to a routing path checked against what the tool really cuts, compensation of
// existing paths, a polygon picture of the routed board, and small round paths back to drill holes.

#include <cstdint>
#include <vector>

#include "model/element_db.h"

void PathsToTraces();
void TracesToPolygon();
void ConvertDataToRoutPaths();
void SetRoutCompensation();
void MakeRoutPCBView();
void PathsToHoles();

// The top-level records of one type on a layer of a database, in list order.
std::vector<DBP> layer_records(int database, int layer, uint8_t type);
// Deletes the records (found by address) from the layers of the unselected database; the number
// deleted.
uint32_t delete_layer_records(const std::vector<DBP>& doomed, int layer);
