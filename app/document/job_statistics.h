#pragma once
// The information texts of the document: the element counts and storage of layers and of the whole
// job (File > Properties), and the summary of the selection (View > Selection Properties).

#include <cstdint>
#include <string>

struct EL_BUCKET;

// Element counts by kind and the storage they take. Step-and-repeat contents count once per copy;
// their storage counts once.
struct ELEMENT_STATISTICS {
  uint32_t pads = 0;
  uint32_t traces = 0;  // arcs not included
  uint32_t arcs = 0;
  uint32_t polygons = 0;
  uint32_t paths = 0;
  uint64_t bytes = 0;

  uint32_t total() const { return pads + traces + arcs + polygons + paths; }
  void add(const ELEMENT_STATISTICS& other);
};

// One layer of the unselected and the selected database: each bucket's storage, 16 bytes for each
// level and 20 for a layer that holds any.
ELEMENT_STATISTICS layer_statistics(int layer);
// Every layer that holds elements; layers receives their number.
ELEMENT_STATISTICS job_statistics(int& layers);
// The aperture data of every D code and 32 bytes each.
uint64_t aperture_storage();

// "%u traces (%u arcs), %u polygons, %u pads" (traces counting arcs) and ", %u paths" when any.
std::string counts_text(const ELEMENT_STATISTICS& counts);
// "%u, %u, %u" and ", %u" the same way, for the layer list.
std::string short_counts_text(const ELEMENT_STATISTICS& counts);
// The width and the height of a box in the display unit, joined by " by ".
std::string box_size_text(int32_t width, int32_t height);

std::string layer_statistics_text(int layer);
// The whole "Job properties" text; file_name is the job's file name for its last line.
std::string job_properties_text(const std::string& file_name);

// What the selection-properties text is made of: a walk over the visible selected layers.
struct SELECTION_SUMMARY {
  uint32_t pads = 0, traces = 0, arcs = 0, polygons = 0, paths = 0;
  int32_t nx = 0, ny = 0;
  int32_t step_x = 0, step_y = 0;
  int32_t block_id = -2;  // -2 before the first bucket, 0 outside blocks, the id, -1 mixed
  std::string font = "?";
  double trace_length = 0;
  // The common layer (0 several), D code (-1 none or several), net number (-2 several) and the
  // single element's bucket and record.
  int32_t layer = -1;
  int32_t dcode = -2;
  int32_t net = -3;
  EL_BUCKET* single_bucket = nullptr;
  void* single_record = nullptr;
  uint8_t single_type = 7;
  bool partly_hidden = false;
  uint32_t elements = 0;  // a text counts once

  uint32_t count() const { return pads + traces + arcs + polygons + paths; }
};

SELECTION_SUMMARY summarise_selection();
// The whole "Selection Properties" text.
std::string selection_properties_text(const SELECTION_SUMMARY& summary);
