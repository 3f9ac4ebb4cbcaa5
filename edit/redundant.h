#pragma once
// Redundant elements: an element whose whole outline lies inside the outlines of other elements of
// the same layer and polarity level adds nothing to the image. They are found layer by layer and made
// the selection; nothing is deleted here.

#include <vector>

#include "model/element_db.h"

class LAYER_SET;

// The option of the covered-element test.
constexpr int REDUNDANT_COVERED = 0x20;

namespace redundant_hooks {
// The zero-width covering pass of a polarity level, filled by the analyses: the level's elements it
// finds covered. Until they install it, it reports nothing.
extern void (*zero_width_covered)(SUBLAYER* level, std::vector<DBP>& out);
void reset();
}  // namespace redundant_hooks

// The number of redundant elements now selected (all others unselected), or -1 after an error or a
// cancel (then nothing is selected and no element is lost).
int remove_redundant_elements(int options, const LAYER_SET& layers, bool show);
