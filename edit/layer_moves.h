#pragma once
// Moving a whole layer to another layer number: its polarity levels in both element tables and its
// attributes and per-layer counters. Used by layer compaction, separation and combination.

// All levels of the source go to the destination in the unselected and the selected table, keeping
// their ordinals (a level of an ordinal the destination already has is merged into it); then the
// attributes follow. Nothing happens when the two are the same layer.
void move_layer_contents(int destination, int source);
// The destination takes the source's attributes; the source's element counters are added to the
// destination's and cleared, and the source's attributes are reset.
void move_layer_attributes(int destination, int source);
