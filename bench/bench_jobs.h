#pragma once
// Synthetic jobs for the benchmarks: pads and traces spread over eight layers and sixteen round
// apertures, scattered over a 10-inch square so buckets and boxes look like a real board's; and a
// step-and-repeat block of a heavy macro.

#include <algorithm>
#include <cstdint>

#include "model/commit.h"
#include "model/custom_apertures.h"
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

// D10: a macro of 1000 circles 0.01 inch across, 40 to a row 0.025 inch apart, rows 0.04 inch
// apart; flashed once in a block of `copies` copies (columns of up to 40) 0.1 inch apart on layer 1.
inline void add_heavy_macro_block(int64_t copies) {
  PRIM_LIST_BUILDER macro("HEAVY", 2);
  for (int i = 0; i < 1000; ++i) {
    PRIMITIVE circle;
    circle.polarity = 1, circle.type = PRIM_CIRCLE, circle.width = 10000;
    circle.x1 = i % 40 * 25000, circle.y1 = i / 40 * 40000;
    macro.append(circle);
  }
  APERTURE_SHAPE shape;
  set_custom_from_builder(macro, shape);
  set_dcode_shape(10, shape);
  const int32_t columns = static_cast<int32_t>(std::min<int64_t>(copies, 40));
  insert_sr_stack.push({columns, static_cast<int32_t>(copies / columns), 100000, 100000, 0});
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, 0);
  insert_sr_stack.clear();
}
