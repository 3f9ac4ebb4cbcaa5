#pragma once
// The custom aperture dialog's two element operations: a custom shape built from the elements inside
// the job frame (taken relative to the crosshair), and a custom shape's primitives inserted as
// elements of a layer at the crosshair.

#include "model/aperture_shapes.h"

// Builds the shape from the drawn outlines and the elements inside the frame of the current layer
// (with the filter's all-layers switch, of every visible layer holding elements): dark levels
// paint, clear levels scratch. autocenter first moves the crosshair to the centre of those layers'
// data. False, with the shape unchanged, on error 82 (an element drawn with the aperture being
// built), 50 (an element whose aperture is undefined) or 21 (nothing inside the frame).
bool build_custom_from_elements(APERTURE_SHAPE& shape, bool autocenter);

// Inserts the custom shape's primitives at the crosshair into new levels above the layer's own, as
// one undo step; the layer becomes the current one and is shown. Reports the elements and the new
// D codes made; returns the count of elements.
int make_primitives_in_layer(const APERTURE_SHAPE& shape, int layer);
