#pragma once
// Walks over board layers and the reset of net results, for the analyses that work board layer by
// board layer. The desktop program's document has a walk of its own with the same visiting rule;
// this one lives in the model so that headless analyses need no document.

namespace board_layers {

// Visits the board-layer numbers (1..255) of the visible layers that hold elements and that the
// filter accepts, ascending, with current_board_layer set to the number; the callback reads it. The
// number visited, or -1 when the callback returned false. current_board_layer is restored.
using BOARD_LAYER_FILTER = bool (*)(int layer);
using BOARD_LAYER_CALLBACK = bool (*)(void* argument);
int for_each_board_layer(BOARD_LAYER_CALLBACK callback, void* argument, BOARD_LAYER_FILTER filter);

// Forgets what the last netlist work left behind in the job: the net-name dictionary back to its
// reserved names.
void clear_net_data();

}  // namespace board_layers
