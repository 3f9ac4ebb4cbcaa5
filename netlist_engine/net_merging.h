#pragma once
// Joining the nets that drill holes and vias connect across the board layers, compacting the net
// numbers (plane nets from 1, the rest after them) and giving holes, vias and paste pads their nets.

#include <cstdint>
#include <vector>

constexpr int32_t FIRST_SIGNAL_NET = 200;

// The net tables of a run: map[i] is the net i was joined into, later its final number (0 when
// dropped); counts[i] the number of its elements, saturating at 2.
struct NET_TABLE {
  std::vector<int32_t>& map;
  std::vector<uint8_t>& counts;

  // While joining, map is a union-find forest whose roots are the smallest net of each set.
  int32_t survivor(int32_t net);
  // Joins the survivors in the list (ascending, distinct) into the smallest one.
  void join(const std::vector<int32_t>& survivors);
};

uint8_t saturated_count_sum(uint8_t a, uint8_t b);

struct COMPACTION_PLAN {
  bool plane_nets_from_1 = false;
  int32_t first_non_plane_net = 0;
  bool compact_non_plane = true;
};

struct COMPACTION_RESULT {
  int32_t last_plane_net = 0;
  int32_t first_after_plane_nets = FIRST_SIGNAL_NET;
  int32_t last_net = 0;
};

// Numbers the surviving nets with counts densely (plane nets from 1, the rest from the first
// number after them), drops the empty ones (0) and leaves every map entry final: one pass for the
// survivors and one remap pass for the joined nets.
COMPACTION_RESULT compact_nets(NET_TABLE table, const COMPACTION_PLAN& plan);

// The merging stage over the run: every drill hole and via joins the nets it meets, short circuits
// between planes are flagged and reported, the numbers are compacted, the plane-net file written
// and every element rewritten. Throws NET_EXCEPTION on failure.
void merge_board_nets();
// Every drill hole and via takes the net of the first board layer where it meets one.
void assign_hole_and_via_nets();
// With layers processed individually: the drill pads under each board layer's nets, counted.
void count_individual_layer_pads();
// Flag 0x02 off every element of every layer, once a walk's marks have served.
void clear_walk_marks();
// The net map (identity) and the two count arrays over every number given so far.
void allocate_net_tables();
// Element counts of every non-via conductive node (pass step 3).
void count_net_elements();
// Flag 0x20 on every visible element of a net with fewer than two elements.
void mark_unconnected_nets();
// Paste-layer flashes take the net of the outer board layer's contour under them.
void assign_paste_layer_nets();
