#pragma once
// Combine By Board Number: among the visible layers, every group of layers that carry one board layer
// number is merged into its lowest-numbered layer, each merged layer's levels drawn above the
// target's. One undo step; the emptied layers keep their names and setup.

// The number of layers combined (targets included), 0 when none could be, -1 when a polarity
// mismatch stopped the command (groups merged before it stay merged).
int combine_by_board_number();
