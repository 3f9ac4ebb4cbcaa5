#pragma once
// The crosshair moved to typed coordinates (cartesian or polar; absolute, from the relative origin
// or from the cursor), to the centre of the data, to the origin and round the job frame's corners;
// and the commands that set up the job frame.

#include <cstdint>

#include "app/edit_dialog_commands.h"
#include "geometry/point.h"
#include "utility/layer_set.h"

class QWidget;

// The method last chosen in Move Cursor To, by the display mode (0 absolute, 1 relative coordinates).
extern int32_t position_methods[2];
void reset_position_methods();

// While the Shave Pad tool is active, Move Cursor To asks for the shave width instead; installed
// with the commands (ask_typed_shave_width), null until then.
extern void (*ask_shave_width)();
void ask_typed_shave_width();
// Puts the shave line's far end at the width from its near point and the crosshair there; false
// (nothing moved) while the line has no length.
bool apply_shave_width(int32_t width);

void add_goto_commands(const ADD_COMMAND& add);

// One Move Cursor To command (33252 to 33255, 1278, 1279); false when cancelled.
bool move_cursor_to(int id, QWidget* parent);
void go_to_point(int32_t x, int32_t y);
// The middle of the visible elements of the layers that touch the frame (or lie inside it with the
// inside-selection flag); the frame's middle when there are none.
lPOINT data_centre(const LAYER_SET& set, bool skip_clear);
void go_to_data_centre(bool skip_clear);
void go_to_next_frame_corner();
// Orders the rectangle; equal x (or y) values take the current frame's width (or height).
void set_frame_from_fields(lRECT rect);
bool frame_around_data(int32_t margin_x, int32_t margin_y, bool with_aperture, bool positive_only);
void set_frame_drag_mode(int8_t mode);
