/*
 * Gathers the distinct board numbers of the accepted layers into a bit set, then visits the set
 * bits in ascending order, so layers that share a number give one visit.
 */
#include "model/board_layer_walk.h"

#include <bitset>

#include "model/layers.h"
#include "model/nets.h"

namespace board_layers {

int for_each_board_layer(BOARD_LAYER_CALLBACK callback, void* argument, BOARD_LAYER_FILTER filter) {
  std::bitset<256> board_numbers;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_visible_with_elements(layer) && layer_attrs[layer].cfg.bnum != 0 && (!filter || filter(layer)))
      board_numbers.set(layer_attrs[layer].cfg.bnum);
  // The callback may throw (a cancel): the current board layer comes back on every path.
  struct RESTORE {
    int32_t saved = current_board_layer;
    ~RESTORE() { current_board_layer = saved; }
  } restore;
  int count = 0;
  for (int board = 1; board <= 255; ++board) {
    if (!board_numbers.test(static_cast<size_t>(board))) continue;
    current_board_layer = board;
    // Counted before the callback is tested, so a null callback turns the walk into a plain count.
    ++count;
    if (callback && !callback(argument)) return -1;
  }
  return count;
}

void clear_net_data() { reset_net_names(); }

}  // namespace board_layers
