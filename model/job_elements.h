#pragma once
// The element section of a job file: after the end tag, the unselected and selected elements layer
// by layer and bucket by bucket, each bucket behind its header. Writing applies the save options
// (blocks kept or expanded, filters, single layer, scaling, net words) and numbers the elements for
// the custom-property records; reading checks every bucket and element and adds what is sound.

#include <cstdint>

#include "geometry/point.h"
#include "utility/repeat_bounds.h"

class LAYER_SET;
struct ARC_WORDS;
struct lPOLY;
struct lPOLYGROUP;

constexpr uint32_t BUCKET_HEADER_BYTES = 24;
constexpr uint32_t OLD_BUCKET_HEADER_BYTES = 12;
constexpr uint32_t SR_RECORD_BYTES = 20;
constexpr uint32_t TEXT_RECORD_BYTES = 40;
// Nesting and repeats a job file may hold (a hostile file must not make the reader loop for ever).
constexpr int MAX_BLOCK_NESTING = MAX_REPEAT_NESTING;
constexpr int64_t MAX_BLOCK_REPEATS = MAX_STORED_REPEAT_COPIES;

enum : uint8_t {
  FILE_FLASH = 0,
  FILE_TRACE = 1,
  FILE_ARC = 2,
  FILE_SR_BLOCK = 3,
  FILE_POLYGON = 4,
  FILE_TEXT_BLOCK = 5,
  FILE_PATH = 6,
};

// Elements written by the last save, by type (flashes, traces, arcs, polygons, routing paths).
extern uint32_t job_save_counts[5];

void write_element_section(const LAYER_SET& set);
// The body of the custom-property record: one record per property of every element, numbered as
// write_element_section will number the elements of the set.
void write_property_values(const LAYER_SET& set);
// The reduced element section of save modes 2 (every element) and 3 (those in the job frame):
// flashes, traces and arcs only. True when something was written.
bool write_selected_elements(int mode, const LAYER_SET& set);
// Whether the reduced save asks before it leaves polygons out (warning 33). A reader that measures
// the polygons from the job itself turns the question off for its run; they are left out quietly.
extern bool reduced_save_asks_polygons;

// Reads buckets to the end of the file; an offset marks an import.
void read_element_section(const lPOINT* offset);

// What a job file keeps when it is read: every point of an element's extent within the coordinate
// range (an arc and a full circle by their sweep), every arc centre within it and, in outlines,
// every arc radius too. The readers of the exchange formats refuse what fails, so that what they
// bring in saves and loads whole; past, when given, receives a point of the element beyond the range.
bool arc_fits_job(const ARC_WORDS& arc, dPOINT* past = nullptr);
bool outline_fits_job(const lPOLY& outline, dPOINT* past = nullptr);
bool group_fits_job(const lPOLYGROUP& group, dPOINT* past = nullptr);
