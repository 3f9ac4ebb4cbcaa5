#pragma once
// Operations that rearrange polarity levels and layers without changing the image: compacting the
// layer numbering, separating a mixed-polarity layer into one layer per polarity run, combining a
// run of layers of one board layer back into one, raising the selection above the other levels;
// the queries behind them and the enable rules and menu texts of their commands.

#include <string>

#include "model/layers.h"
#include "utility/layer_set.h"

// The polarity switches between the levels of the layer (both element tables, by ordinal).
int count_polarity_switches(int layer);
// True when the lowest level of the layer (both tables) has an even ordinal; false for an empty layer.
bool lowest_level_is_even(int layer);
// The consecutive layers around the layer that hold elements and share its board number and negative
// attribute. With hidden non-null only visible layers count, and the first hidden layer met at the
// run's edge is reported through it (0 when none). A layer without elements gives {0x7FFFFFFF,
// INT32_MIN}.
LAYER_RANGE layer_run(int layer, int* hidden);
// Flips the level-parity bit of the layer and lowers every ordinal by one: each level keeps its
// polarity.
void toggle_level_parity(int layer);
// "3-5, 9-10": the ranges of the first and last layers of a pair of sets.
std::string layer_pair_text(const LAYER_SET& firsts, const LAYER_SET& lasts);

// The negative layers of the set holding elements become positive with the same image: every level
// moves up one (so each flips polarity) and a dark boundary goes under them (the job frame when the
// layer's data lie inside it, else their box grown by 1000). One undo step; false when no layer of
// the set was negative.
bool convert_negative_to_positive(const LAYER_SET& layers);
// The inverse for undo: the boundary level removed, the levels moved down, the layers negative again.
bool undo_convert_negative(const LAYER_SET& layers);

// Layers without elements below the highest used one are removed; the layers above move down.
// Returns the number removed.
int compact_layers(int from, int to);
int compact_command();

// Moves the levels of layer source into level 1 of layers t, t + 1, ... of the unselected staging
// table, one per polarity run, copying its attributes into table[t..] with the level-parity bit set
// so that each new layer keeps its run's polarity. Returns the number of extra layers made.
int split_layer(int t, int source, LAYER_ATTR* table);
// Separates the layers of the set; firsts / lasts get the first and last layer of every run that
// spans more than one layer. False on error (nothing changed).
bool separate_layers(const LAYER_SET& layers, LAYER_SET& firsts, LAYER_SET& lasts);
// The number of layers the layer became, or -1.
int separate_layer_command(int layer);
bool separate_all_command();

// Combines each range firsts[i]..lasts[i] into its first layer and closes the gaps; out gets the
// resulting layers. False on error.
bool combine_layers(const LAYER_SET& firsts, const LAYER_SET& lasts, LAYER_SET& out);
// The number of layers combined, or -1.
int combine_layer_command(int layer);
bool combine_all_command();

// When the layer's lowest level is clear, a dark rectangle 10000 units beyond that level's box goes
// under it, so the clear level shows as openings; the layer's selection is dropped first. True when
// the rectangle was added (one undo step).
bool expose_scratch_command(int layer);

// The selected levels of each layer are renumbered above its unselected ones; true when any changed.
bool raise_to_top_command();

// Enable rules and menu texts of the commands ("" when disabled).
bool compact_enabled();
bool expose_scratch_enabled(int layer);
std::string separate_menu_text(int layer);
bool separate_all_enabled();
std::string combine_menu_text(int layer);
bool combine_all_enabled();
bool raise_to_top_enabled();
