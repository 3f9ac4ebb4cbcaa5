#pragma once
// Redundant zero-width elements: elements drawn with an aperture of at most 1 database unit add
// nothing to the image when another one of their kind lies on them. Within one level, a zero-width
// pad that repeats the position of another, and a zero-width trace or arc lying on another of its
// kind, are redundant; one element of each such group stays. The redundant-element cleanup lists
// them with the elements it finds itself.

#include <vector>

#include "model/element_db.h"

// The level's zero-width records of one bucket type (top-level buckets that pass the selection
// filter), in list order.
void collect_zero_width(const SUBLAYER* level, uint8_t type, std::vector<DBP>& out);
// The pads to delete: every pad whose position an earlier pad of the list already has.
void keep_one_pad_per_position(std::vector<DBP>& pads);
// The strokes to delete: each trace (or arc) that lies on another one of the list not deleted
// before it.
void keep_uncovered_strokes(std::vector<DBP>& strokes);
// The redundant zero-width elements of the level, pads first, then traces, then arcs.
void find_redundant_zero_width(SUBLAYER* level, std::vector<DBP>& out);

// Makes the redundant-element cleanup list the zero-width duplicates.
void install_zero_width_redundancy();
