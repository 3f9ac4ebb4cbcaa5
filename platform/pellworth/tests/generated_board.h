#pragma once
// A generated 6-layer board for the whole-board runs of the analyses and the design-rules check (its
// test and its benchmark): top and bottom copper (CPU, CPL) and two inner signal layers of
// traces with a pad at each end in rows, a poured area over part of the rows on each signal layer,
// two plane layers (a pour with round clearances at half of the vias, the other vias' copper joined
// to it), a drill layer of plated vias and 43-mil non-plated holes in plane clearances, and a
// rectangular board outline. Every tenth row lies closer to the row below than the 5-mil rule.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/polygon_group.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"

namespace generated_board {

constexpr int32_t MIL = 1000;
constexpr int COPPER[6] = {1, 2, 3, 4, 5, 6};
constexpr int SIGNAL[4] = {1, 2, 5, 6};
constexpr int PLANES[2] = {3, 4};
constexpr int DRILL = 7, OUTLINE = 8;
constexpr int32_t ROW_PITCH = 40 * MIL, COLUMN_PITCH = 150 * MIL;

struct SIZE {
  int32_t columns = 0, rows = 0;
  int32_t width() const { return columns * COLUMN_PITCH + 200 * MIL; }
  int32_t height() const { return rows * ROW_PITCH + 200 * MIL; }
};

// Rows and columns for about `traces` traces per signal layer, the board about square.
inline SIZE size_for(int64_t traces) {
  SIZE s;
  s.columns = std::max<int32_t>(2, int32_t(std::lround(std::sqrt(double(traces) * ROW_PITCH / COLUMN_PITCH))));
  s.rows = std::max<int32_t>(2, int32_t((traces + s.columns - 1) / s.columns));
  return s;
}

inline uint32_t round_dcode(int32_t dcode, int32_t size) {
  set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
  return dcode_index(dcode);
}

inline uint32_t tool_dcode(int32_t dcode, int tool, uint32_t type, int32_t size) {
  nc_tool_table.size[tool] = uint32_t(size);
  nc_tool_table.type[tool] = type;
  APERTURE_SHAPE shape(SHAPE_NC_TOOL, size);
  shape.second_size = tool;
  set_dcode_shape(dcode, shape);
  return dcode_index(dcode);
}

inline void set_layer(int layer, uint8_t type, uint8_t board) {
  layer_attrs[layer].cfg = {uint8_t(LAYER_VISIBLE | LAYER_MARKED), board, type};
}

inline void add_box_polygon(int layer, lPOLYGROUP* group) {
  find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
}

// Builds the board into the emptied job; returns its size.
inline SIZE build(int64_t traces_per_layer) {
  clear_database(true, false);
  const SIZE s = size_for(traces_per_layer);
  set_layer(1, 5, 1);
  set_layer(2, 0, 2);
  set_layer(3, 13, 3);
  set_layer(4, 23, 4);
  set_layer(5, 0, 5);
  set_layer(6, 6, 6);
  set_layer(DRILL, 2, 0);
  set_layer(OUTLINE, 34, 0);
  const uint32_t trace = round_dcode(10, 8 * MIL), pad = round_dcode(11, 24 * MIL);
  const uint32_t via = tool_dcode(20, 1, TOOL_PLATED, 12 * MIL);
  const uint32_t npth = tool_dcode(21, 2, TOOL_NON_PLATED, 43 * MIL);
  const uint32_t edge = round_dcode(12, 10 * MIL);
  const int32_t w = s.width(), h = s.height();

  // Signal layers: a trace of 90 mil between two pads in each cell; the inner layers' traces slant.
  for (int layer : SIGNAL) {
    const bool inner = layer == 2 || layer == 5;
    for (int32_t row = 0; row < s.rows; ++row) {
      const int32_t y = 100 * MIL + row * ROW_PITCH - (row % 10 == 9 ? 13 * MIL : 0);
      for (int32_t column = 0; column < s.columns; ++column) {
        const int32_t x = 100 * MIL + column * COLUMN_PITCH;
        const int32_t rise = inner ? 10 * MIL : 0;
        find_or_create_bucket({0, layer, 1}, EL_TRACE, trace);
        add_trace_record(x, y, x + 90 * MIL, y + rise);
        find_or_create_bucket({0, layer, 1}, EL_PAD, pad);
        add_pad_record(x, y);
        add_pad_record(x + 90 * MIL, y + rise);
      }
    }
    // A poured area over the lower left rows, another beside the board's right edge.
    add_box_polygon(layer, make_polygroup(make_poly({{50 * MIL, 50 * MIL},
                                                     {w / 3, 50 * MIL},
                                                     {w / 3, 50 * MIL + 3 * ROW_PITCH},
                                                     {50 * MIL, 50 * MIL + 3 * ROW_PITCH}})));
    add_box_polygon(layer, make_polygroup(make_poly({{w - 80 * MIL, 100 * MIL},
                                                     {w - 40 * MIL, 100 * MIL},
                                                     {w - 40 * MIL, h - 100 * MIL},
                                                     {w - 80 * MIL, h - 100 * MIL}})));
  }

  // Vias at the left pad of every fourth cell: plated holes; the planes are cleared at every other
  // one. A 43-mil non-plated hole sits in a larger clearance beside every eighth row.
  auto* plane3 = new lPOLYGROUP(lPOLY(lRECT{20 * MIL, 20 * MIL, w - 20 * MIL, h - 20 * MIL}));
  auto* plane4 = new lPOLYGROUP(*plane3);
  int32_t via_count = 0;
  for (int32_t row = 0; row < s.rows; ++row) {
    const int32_t y = 100 * MIL + row * ROW_PITCH - (row % 10 == 9 ? 13 * MIL : 0);
    for (int32_t column = row % 4; column < s.columns; column += 4) {
      const int32_t x = 100 * MIL + column * COLUMN_PITCH;
      find_or_create_bucket({0, DRILL, 1}, EL_PAD, via);
      add_pad_record(x, y);
      if (via_count++ % 2 == 0) {
        plane3->add_copy(lPOLY(x, y, 30 * MIL));
        plane4->add_copy(lPOLY(x, y, 30 * MIL));
      }
    }
    if (row % 8 == 4) {
      const int32_t x = 100 * MIL + (s.columns - 1) * COLUMN_PITCH + 120 * MIL, yy = y + ROW_PITCH / 2;
      find_or_create_bucket({0, DRILL, 1}, EL_PAD, npth);
      add_pad_record(x, yy);
      plane3->add_copy(lPOLY(x, yy, 60 * MIL));
      plane4->add_copy(lPOLY(x, yy, 60 * MIL));
    }
  }
  add_box_polygon(3, plane3);
  add_box_polygon(4, plane4);

  // The board outline, 10 mil outside the planes.
  find_or_create_bucket({0, OUTLINE, 1}, EL_TRACE, edge);
  add_trace_record(10 * MIL, 10 * MIL, w - 10 * MIL, 10 * MIL);
  add_trace_record(w - 10 * MIL, 10 * MIL, w - 10 * MIL, h - 10 * MIL);
  add_trace_record(w - 10 * MIL, h - 10 * MIL, 10 * MIL, h - 10 * MIL);
  add_trace_record(10 * MIL, h - 10 * MIL, 10 * MIL, 10 * MIL);
  update_highest_layers(0x3);
  return s;
}

}  // namespace generated_board
