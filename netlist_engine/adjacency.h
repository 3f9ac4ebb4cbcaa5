#pragma once
// Net adjacency: the pairs of different nets whose copper comes closer than the minimum net
// separation on a board layer, for the netlist writers; with shielding, which neighbour of a net
// is hidden behind a third contour, and the one adjacency reported per pair of nets.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct KRX_POLYGON;

struct ADJACENCY_ITEM {
  int32_t other_net = 0;
  uint32_t distance = 0;
  KRX_POLYGON* own = nullptr;
  KRX_POLYGON* other = nullptr;
  KRX_POLYGON* shield = nullptr;
  int layer_index = 0;  // position of the board layer among the non-via conductive layers
  bool shielded = false;
  bool reported = false;
};

struct ADJNETS {
  int32_t net = -1;
  std::vector<ADJACENCY_ITEM> items;
};

// (a, b) with a < b -> the smallest distance found.
using ADJACENT_PAIRS = std::map<std::pair<int32_t, int32_t>, uint32_t>;

// Finds the pairs closer than the separation (database units) and fills the per-net items.
ADJACENT_PAIRS find_adjacent_nets(int32_t separation);
// The pass (option bit 0x0008, combined layers): writes "__c_adj__" (units flag, then one line
// "a\tb\tdistance" per pair), then with bit 0x0080 or 0x0100 shields, and marks reported items.
void adjacency_pass();
// Of each net's items with the same neighbour, the unshielded nearest (of equals the later) is
// reported; none when all are shielded.
void choose_reported_items();
// The shielding step over the per-net items.
void shield_adjacencies(bool ignore_blobs);

// One line of the run's adjacency file "__c_adj__".
struct ADJACENT_PAIR_LINE {
  int32_t a = 0, b = 0;
  uint32_t distance = 0;
};
// The lines of the run's adjacency file up to the first that does not parse; false when the run
// has no such file.
bool read_adjacency_file(std::vector<ADJACENT_PAIR_LINE>& pairs);

// The items of the last pass, by net number (freed with the library).
std::vector<ADJNETS>& adjacency_nets();
void release_adjacency();
