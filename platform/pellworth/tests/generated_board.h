#pragma once
// A generated board for the whole-board runs of the analyses, the design-rules check and the
// netlist road (their tests and their benchmark): top and bottom copper (CPU, CPL) and inner signal
// layers of traces with a pad at each end in rows, a poured area over part of the rows on each
// signal layer, planes, a drill layer of plated vias and 43-mil non-plated holes in plane
// clearances, and a rectangular board outline. Every tenth row lies closer to the row below than the
// 5-mil rule.
// Six layers: two inner signal layers and two positive planes (a pour with round clearances at half
// of the vias, the other vias' copper joined to both planes).
// Ten layers: four inner signal layers and four planes of two nets, ground and power: a positive
// pair (round clearances; a via of the plane's net joined solid) and a negative pair (clearance
// flashes; a thermal flash at a via of the plane's net). A third of the vias are signal vias, cleared
// on every plane, the others are on ground or power. The generator keeps the nets it means, as a CAD
// tool does, and writes them as an IPC-356A netlist.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// The layers of a board.
struct STACKUP {
  std::vector<int> signal;  // top first; the inner ones' traces slant
  int positive_planes[2];   // ground, power
  int negative_planes[2];   // ground, power; 0 none
  int drill, outline;
};
inline const STACKUP SIX_LAYERS{{1, 2, 5, 6}, {3, 4}, {0, 0}, DRILL, OUTLINE};
inline const STACKUP TEN_LAYERS{{1, 2, 5, 6, 9, 10}, {3, 4}, {7, 8}, 11, 12};

// The nets the generator means: pieces of copper joined by vias, pours and planes, and the test
// points of the outer layers and the drill layer.
class NETS {
 public:
  int piece() {
    parent_.push_back(int(parent_.size()));
    return int(parent_.size()) - 1;
  }
  void join(int a, int b) { parent_[size_t(root(a))] = root(b); }
  // A surface pad (access "A01" top, "A10" the bottom of ten layers) or a hole ("A00"; hole as "D0120P", net -1 for
  // a non-plated hole), at a point in database units, size in database units.
  void test_point(int net, const char* code, const char* hole, const char* access, int32_t x, int32_t y, int32_t size) {
    points_.push_back({net, code, hole, access, x, y, size});
  }
  // IPC-356A, inch, positions and sizes in 0.0001 inch; nets named by their first test point, the
  // planes' nets GND and PWR.
  std::string ipc_356(int ground, int power) {
    std::map<int, std::string> names;
    if (ground >= 0) names[root(ground)] = "GND";
    if (power >= 0) names[root(power)] = "PWR";
    std::string text = "C  IPC-D-356A netlist of the generated board\nP  UNITS CUST 0\nP  DIM   N\n";
    int number = 0;
    for (const POINT& p : points_) {
      std::string name = "N/C";
      if (p.net >= 0) {
        auto [it, added] = names.try_emplace(root(p.net), "");
        if (added) it->second = "NET" + std::to_string(++number);
        name = it->second;
      }
      char line[96];
      std::snprintf(line, sizeof line, "%-3s%-14s   %-6s-%-4s %-6s%-3sX%+07dY%+07dX%04dY%04dR%03d\n", p.code,
                    name.c_str(), ("P" + std::to_string(pin_ / 1000)).c_str(), std::to_string(pin_ % 1000 + 1).c_str(),
                    p.hole, p.access.c_str(), p.x / 100, p.y / 100, p.size / 100, 0, 0);
      text += line;
      ++pin_;
    }
    return text + "999\n";
  }

 private:
  struct POINT {
    int net;
    const char *code, *hole;
    std::string access;
    int32_t x, y, size;
  };
  int root(int a) {
    while (parent_[size_t(a)] != a) a = parent_[size_t(a)] = parent_[size_t(parent_[size_t(a)])];
    return a;
  }
  std::vector<int> parent_;
  std::vector<POINT> points_;
  int pin_ = 0;
};

// Distance from a point to a box (0 inside).
inline double box_distance(double x, double y, const lRECT& b) {
  const double dx = std::max({double(b.xmin) - x, 0.0, x - double(b.xmax)});
  const double dy = std::max({double(b.ymin) - y, 0.0, y - double(b.ymax)});
  return std::hypot(dx, dy);
}

// Whether a trace of half width h from a to b, with round pads of radius r at its ends, meets a box.
inline bool cell_meets_box(lPOINT a, lPOINT b, double h, double r, const lRECT& box) {
  if (box_distance(a.x, a.y, box) <= r || box_distance(b.x, b.y, box) <= r) return true;
  // The centre line sampled finely: the traces are short and the boxes large.
  for (int i = 1; i < 64; ++i) {
    const double t = i / 64.0;
    if (box_distance(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), box) <= h) return true;
  }
  return false;
}

// Builds the board into the emptied job; returns its size. With nets, records the nets it means.
inline SIZE build(int64_t traces_per_layer, const STACKUP& layers = SIX_LAYERS, NETS* nets = nullptr,
                  int* ground = nullptr, int* power = nullptr) {
  clear_database(true, false);
  const SIZE s = size_for(traces_per_layer);
  const bool ten = layers.negative_planes[0] != 0;
  const int top = layers.signal.front(), bottom = layers.signal.back();
  char bottom_access[8];
  std::snprintf(bottom_access, sizeof bottom_access, "A%02d", bottom % 100);
  for (int layer : layers.signal) set_layer(layer, layer == top ? 5 : layer == bottom ? 6 : 0, uint8_t(layer));
  set_layer(layers.positive_planes[0], 13, uint8_t(layers.positive_planes[0]));
  set_layer(layers.positive_planes[1], 23, uint8_t(layers.positive_planes[1]));
  if (ten) {
    // A plane type names the plane's net: both ground planes are GD1, both power planes PW1.
    set_layer(layers.negative_planes[0], 13, uint8_t(layers.negative_planes[0]));
    set_layer(layers.negative_planes[1], 23, uint8_t(layers.negative_planes[1]));
    for (int layer : layers.negative_planes) layer_attrs[layer].cfg.state |= LAYER_NEGATIVE;
  }
  set_layer(layers.drill, 2, 0);
  set_layer(layers.outline, 34, 0);
  const uint32_t trace = round_dcode(10, 8 * MIL), pad = round_dcode(11, 24 * MIL);
  const uint32_t via = tool_dcode(20, 1, TOOL_PLATED, 12 * MIL);
  const uint32_t npth = tool_dcode(21, 2, TOOL_NON_PLATED, 43 * MIL);
  const uint32_t edge = round_dcode(12, 10 * MIL);
  // The flashes of the negative planes: clearances and a thermal of four spokes.
  uint32_t clearance = 0, wide_clearance = 0, thermal = 0;
  if (ten) {
    clearance = round_dcode(13, 60 * MIL);
    wide_clearance = round_dcode(14, 120 * MIL);
    APERTURE_SHAPE thermal_shape;
    set_thermal_aperture({50 * MIL, 30 * MIL, 10 * MIL, 45.0, 4}, thermal_shape);
    set_dcode_shape(15, thermal_shape);
    thermal = dcode_index(15);
  }
  const int32_t w = s.width(), h = s.height();
  auto row_y = [](int32_t row) { return 100 * MIL + row * ROW_PITCH - (row % 10 == 9 ? 13 * MIL : 0); };
  auto column_x = [](int32_t column) { return 100 * MIL + column * COLUMN_PITCH; };
  const int ground_net = nets ? nets->piece() : -1, power_net = nets ? nets->piece() : -1;
  if (ground) *ground = ground_net;
  if (power) *power = power_net;
  // piece[layer index][cell]: the cell's copper on that signal layer.
  std::vector<std::vector<int>> piece(layers.signal.size(), std::vector<int>(size_t(s.rows) * size_t(s.columns), -1));

  // Signal layers: a trace of 90 mil between two pads in each cell; the inner layers' traces slant.
  // A poured area over the lower left rows, another beside the board's right edge.
  const lRECT pours[2] = {{50 * MIL, 50 * MIL, w / 3, 50 * MIL + 3 * ROW_PITCH},
                          {w - 80 * MIL, 100 * MIL, w - 40 * MIL, h - 100 * MIL}};
  for (size_t li = 0; li < layers.signal.size(); ++li) {
    const int layer = layers.signal[li];
    const bool inner = layer != top && layer != bottom;
    int pour_piece[2] = {-1, -1};
    if (nets) pour_piece[0] = nets->piece(), pour_piece[1] = nets->piece();
    for (int32_t row = 0; row < s.rows; ++row) {
      const int32_t y = row_y(row);
      for (int32_t column = 0; column < s.columns; ++column) {
        const int32_t x = column_x(column);
        const int32_t rise = inner ? 10 * MIL : 0;
        find_or_create_bucket({0, layer, 1}, EL_TRACE, trace);
        add_trace_record(x, y, x + 90 * MIL, y + rise);
        find_or_create_bucket({0, layer, 1}, EL_PAD, pad);
        add_pad_record(x, y);
        add_pad_record(x + 90 * MIL, y + rise);
        if (!nets) continue;
        const int cell = nets->piece();
        piece[li][size_t(row) * size_t(s.columns) + size_t(column)] = cell;
        for (int k = 0; k < 2; ++k)
          if (cell_meets_box({x, y}, {x + 90 * MIL, y + rise}, 4 * MIL, 12 * MIL, pours[k]))
            nets->join(cell, pour_piece[k]);
        // The right pad is a test point on the outer layers; the left one unless a via is there.
        if (!inner) {
          // The access code is the board layer: A01 the top, the bottom's own number below.
          const char* access = layer == top ? "A01" : bottom_access;
          nets->test_point(cell, "327", "", access, x + 90 * MIL, y + rise, 24 * MIL);
          if (column % 4 != row % 4) nets->test_point(cell, "327", "", access, x, y, 24 * MIL);
        }
      }
    }
    for (const lRECT& p : pours)
      add_box_polygon(
          layer, make_polygroup(make_poly({{p.xmin, p.ymin}, {p.xmax, p.ymin}, {p.xmax, p.ymax}, {p.xmin, p.ymax}})));
  }

  // Vias at the left pad of every fourth cell: plated holes. Six layers: the planes are cleared at
  // every other one, the others are joined to both. Ten layers, in turn: a signal via (cleared on
  // every plane), a via joined to both ground planes, one joined to both power planes, a ground via
  // joined by the negative plane's thermal alone and a power via joined by the positive plane alone.
  // A 43-mil non-plated hole sits in a larger clearance beside every eighth row.
  struct VIA_KIND {
    bool positive[2], negative[2];  // joined to the ground and power planes of either kind
  };
  static constexpr VIA_KIND SIX_KINDS[2] = {{{false, false}, {false, false}}, {{true, true}, {false, false}}};
  static constexpr VIA_KIND TEN_KINDS[5] = {{{false, false}, {false, false}},
                                            {{true, false}, {true, false}},
                                            {{false, true}, {false, true}},
                                            {{false, false}, {true, false}},
                                            {{false, true}, {false, false}}};
  lPOLYGROUP* planes[2] = {new lPOLYGROUP(lPOLY(lRECT{20 * MIL, 20 * MIL, w - 20 * MIL, h - 20 * MIL})), nullptr};
  planes[1] = new lPOLYGROUP(*planes[0]);
  auto flash = [](int layer, uint32_t aperture, int32_t x, int32_t y) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, aperture);
    add_pad_record(x, y);
  };
  int32_t via_count = 0;
  for (int32_t row = 0; row < s.rows; ++row) {
    const int32_t y = row_y(row);
    for (int32_t column = row % 4; column < s.columns; column += 4) {
      const int32_t x = column_x(column);
      flash(layers.drill, via, x, y);
      const VIA_KIND& kind = ten ? TEN_KINDS[via_count % 5] : SIX_KINDS[via_count % 2];
      ++via_count;
      for (int p = 0; p < 2; ++p) {
        if (!kind.positive[p]) planes[p]->add_copy(lPOLY(x, y, 30 * MIL));
        if (ten) flash(layers.negative_planes[p], kind.negative[p] ? thermal : clearance, x, y);
      }
      if (!nets) continue;
      const int first = piece[0][size_t(row) * size_t(s.columns) + size_t(column)];
      for (size_t li = 1; li < layers.signal.size(); ++li)
        nets->join(piece[li][size_t(row) * size_t(s.columns) + size_t(column)], first);
      if (kind.positive[0] || kind.negative[0]) nets->join(first, ground_net);
      if (kind.positive[1] || kind.negative[1]) nets->join(first, power_net);
      nets->test_point(first, "317", "D0120P", "A00", x, y, 24 * MIL);
    }
    if (row % 8 == 4) {
      const int32_t x = column_x(s.columns - 1) + 120 * MIL, yy = y + ROW_PITCH / 2;
      flash(layers.drill, npth, x, yy);
      for (int p = 0; p < 2; ++p) {
        planes[p]->add_copy(lPOLY(x, yy, 60 * MIL));
        if (ten) flash(layers.negative_planes[p], wide_clearance, x, yy);
      }
      if (nets) nets->test_point(-1, "317", "D0430U", "A00", x, yy, 43 * MIL);
    }
  }
  add_box_polygon(layers.positive_planes[0], planes[0]);
  add_box_polygon(layers.positive_planes[1], planes[1]);

  // The board outline, 10 mil outside the planes.
  find_or_create_bucket({0, layers.outline, 1}, EL_TRACE, edge);
  add_trace_record(10 * MIL, 10 * MIL, w - 10 * MIL, 10 * MIL);
  add_trace_record(w - 10 * MIL, 10 * MIL, w - 10 * MIL, h - 10 * MIL);
  add_trace_record(w - 10 * MIL, h - 10 * MIL, 10 * MIL, h - 10 * MIL);
  add_trace_record(10 * MIL, h - 10 * MIL, 10 * MIL, 10 * MIL);
  update_highest_layers(0x3);
  return s;
}

}  // namespace generated_board
