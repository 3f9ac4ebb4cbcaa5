#pragma once
// Optimize: fewer polarity switches among the selected elements with the same image. A first pass
// sinks each element to the lowest level of its polarity that nothing of the other polarity in
// between touches; a second pass deletes clear elements that scratch nothing. Optimize cannot be
// undone: it clears the undo history.

#include <cstdint>

// Switches eliminated, or the number of elements moved or deleted when no switch went; 0 when the
// selection was already at its optimum; -1 when refused or failed.
int optimize_selection();
int optimize_selection_command();
// Optimize Selection has work: the selection's visible layers hold a polarity switch.
bool optimize_selection_enabled();
// Cells and index nodes Optimize has filed outlines in or looked through, since the program started.
uint64_t optimize_index_steps();
// Every element of the layer selected (the others not), optimized, then nothing selected.
int optimize_layer_command(int layer);
