#pragma once
// Where new elements go and what the frame makes: the insertion polarity, Clockwise Arc Mode, the
// frame-sized contour, pad and polygon, and the correction method for self-intersecting polygons.

#include <cstdint>

#include "app/edit_dialog_commands.h"
#include "geometry/point.h"
#include "model/el_handle.h"

// Non-zero: new elements are inserted as scratch (clear).
extern uint8_t insert_scratch;

void add_insert_commands(const ADD_COMMAND& add);

void set_insert_scratch(bool scratch);
void insert_frame_contour();
void insert_frame_pad();
void insert_frame_polygon();
// A pad of a rectangle aperture the size of the rectangle at its middle, the aperture found or made
// from the hint D code; false (the handle left empty, the D-code routine's error shown) when no
// aperture can be had.
bool frame_pad_handle(EL_HANDLE& handle, const lRECT& rect, int32_t hint_dcode);
