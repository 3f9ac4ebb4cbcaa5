#pragma once
// Contour intake of one board layer: the caller's per-layer contour numbers become run-wide net
// numbers (plane nets below 200), the layer's contour tree is built, and every drill hole learns
// the net it meets there.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "geometry/point.h"

struct pkPOLY;
struct PAD_REC;
struct BOARD_NODE;

// Every flash of the drill layers whose D code is copper-bearing, in record order.
void walk_drill_holes(const std::function<void(PAD_REC& hole)>& visit);

// A plated slot of a drill layer: a slot (trace or arc) of a plated or via NC tool, or a routing path
// of such a tool. Its plating joins the copper it meets on every board layer, at its ends and along
// it; the probes are its vertices and the middles of its straight edges.
struct DRILL_SLOT {
  int32_t* net = nullptr;  // the element's net word
  std::vector<lPOINT> probes;
};
// Every plated slot of the drill layers, in record order.
void walk_drill_slots(const std::function<void(DRILL_SLOT& slot)>& visit);

// The checks of the drill layers and the empty drill-hole index.
void prepare_drill_data();

// Takes the contours of board layer number board_layer; throws NET_EXCEPTION on failure.
void take_layer_contours(int board_layer, pkPOLY* contours, int count);

// Moves small and thin plane contours out of the plane range, one new number each.
struct RENUMBER_NON_PLANE_NETS {
  double minimum_area = 0;
  std::unordered_map<int32_t, int32_t> mapping;  // old number -> new; absent: unchanged

  explicit RENUMBER_NON_PLANE_NETS(int32_t min_plane_size);
  // The tree routine: one contour.
  void operator()(struct KRX_POLYGON& entry);
  int32_t mapped(int32_t number) const;
};
void move_small_plane_contours();
