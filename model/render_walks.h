#pragma once
// The walks of the renderer: one polarity level bucket by bucket with a routine chosen per bucket,
// clipped to the visible world rectangle, and the box of what the view shows of the job.

#include <cstdint>

#include "geometry/point.h"
#include "model/walks.h"

// Walks the buckets of a level in list order. Group buckets are entered; a step-and-repeat block is
// skipped when blocks_as_boxes, else each copy whose box meets the visible rectangle is walked with
// repeat_offset set to it. For every other bucket whose box (grown by its aperture) meets the visible
// rectangle, the bucket's aperture becomes the current one, chooser(type) is asked once and the
// routine it returns is called for each record loaded into the current element handle. Buckets and
// copies off the visible rectangle cost nothing more than their box test. False when a routine or a
// nested walk failed.
bool walk_sublayer(SUBLAYER* sublayer, ELEMENT_CHOOSER chooser, const lRECT& visible, bool blocks_as_boxes);

// The union of the boxes (aperture sizes included, visible buckets only) of the dark levels of the
// visible, non-scratch layers 1..255 in the shown ones of the unselected and selected databases; the
// empty box when there is nothing.
void visible_paint_extents(lRECT& out);
