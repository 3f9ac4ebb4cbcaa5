#pragma once
// How much one file may ask a reader to make of it by its own repeats, the same for every reader:
// counted before anything is made, so that a few bytes cannot ask for hours and gigabytes, and set
// where the work allowed still ends in seconds.

#include <cstdint>

// The copies of one step-and-repeat: a Gerber SR command, the grid of a DPF block, an ODB++
// step-repeat (NX times NY).
constexpr int64_t MAX_REPEAT_COPIES = 1000000;
// Blocks inside blocks, steps inside steps.
constexpr int MAX_REPEAT_NESTING = 16;
// The lines that DPF blocks off a grid may make of one file, every level multiplied: the conversion
// writes out each copy. As many as one outline build of a layer takes in; at a million copies the
// work already takes seconds.
constexpr int64_t MAX_COPIED_ELEMENTS = 1000000;
// The elements (and, where a reader reads lines again for its repeats, the lines) that the
// repeats, patterns and fills of one drill, rout or plot file or bitmap may make, and that the
// step-repeats of one ODB++ job may copy over all its layers: a real board's panel of a few up must
// still come in whole, a panel of panels never.
constexpr int64_t MAX_READER_EXPANSION = 5000000;
// Job files keep the blocks that readers made while a DPF block could still hold 2^20 copies.
constexpr int64_t MAX_STORED_REPEAT_COPIES = 1 << 20;
