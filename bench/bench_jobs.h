#pragma once
// A synthetic job for the benchmarks: pads and traces spread over eight layers and sixteen round
// apertures, scattered over a 10-inch square so buckets and boxes look like a real board's.

#include <cstdint>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"

// Clears the job and adds `elements` records, alternately pads and traces, to one element table
// (UNSELECTED_DATABASE or SELECTED_DATABASE).
inline void build_mixed_job(int64_t elements, int database) {
  clear_database(true, false);
  uint32_t apertures[16];
  for (int i = 0; i < 16; ++i) {
    set_dcode_shape(10 + i, APERTURE_SHAPE(SHAPE_ROUND, 1000 + 100 * i));
    apertures[i] = dcode_index(10 + i);
  }
  for (int64_t i = 0; i < elements; ++i) {
    const int layer = 1 + static_cast<int>(i % 8);
    const uint32_t ap = apertures[(i / 8) % 16];
    const int32_t x = static_cast<int32_t>((i * 7919) % 10000000), y = static_cast<int32_t>((i * 104729) % 10000000);
    if (i & 1) {
      find_or_create_bucket({database, layer, 1}, EL_TRACE, ap);
      add_trace_record(x, y, x + 5000, y + 1000);
    } else {
      find_or_create_bucket({database, layer, 1}, EL_PAD, ap);
      add_pad_record(x, y);
    }
  }
  current_element = {};
}
