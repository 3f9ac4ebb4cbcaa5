#pragma once
// The window half of the view's measuring and transform modes and of the blankout modes: what entering
// each mode asks, and what its click does at the crosshair. The pick dispatcher's host calls these for
// the modes' ids; the dialogs of the frame are reached through the hooks below.

#include <cstdint>

#include "geometry/point.h"
#include "utility/layer_set.h"

namespace view_tool_hooks {
// Rotate / Mirror's "around" question (word "Rotate" or "Mirror"); false when cancelled.
extern bool (*ask_around_cursor)(const char* word);
// The screen calibration step (false: the first, true: the second); false when declined.
extern bool (*calibrate_screen)(bool finish);
// A click in the shared pick mode 33299 at the world point; false when its owner is not the caller
// (the design-check review then keeps it).
extern bool (*report_pick_click)(const lPOINT& world);
// The layer choice dialog with its title, preset with layers; false when cancelled.
extern bool (*choose_layers)(const char* title, LAYER_SET& layers);
// The "Radius" number dialog, preset with radius (database units, 1 .. 1,000,000,000); false when
// cancelled.
extern bool (*ask_radius)(int32_t& radius);
// Clip And Replace's "D Code For Pad" choice, preset with the current D code; aperture out. False
// when cancelled or the code cannot be made.
extern bool (*ask_pad_dcode)(uint32_t& aperture);
void reset();
}  // namespace view_tool_hooks

// The around-cursor choice of Rotate and Mirror (false: centre of the selected elements), a preference
// kept in the settings block (byte 418 bit 0).
bool around_cursor_choice();
void set_around_cursor_choice(bool on);
// The rotation angle, kept between uses.
extern double rotation_angle_degrees;

// True when id is one of these modes.
bool is_view_tool_mode(uint32_t id);
// Entering the mode: its question or first step. False leaves the mode.
bool enter_view_tool_mode(uint32_t id);
// Insert > Chamfer of Radius...: the radius the mode's clicks insert, offered from the settings
// and kept there; false when cancelled.
bool ask_chamfer_radius();
// Clip And Replace: the aperture of the replacing pads, asked when the mode starts; false when
// cancelled.
bool ask_replacing_pad_dcode();
extern uint32_t replacing_pad_aperture;
// A click of the mode at the crosshair; step as the dispatcher keeps it. False leaves the mode.
bool view_tool_mode_click(uint32_t id, int& step);
// The mode ends (after its frame drag): a calibration left before its finishing click gives the
// job its frame back.
void leave_view_tool_mode(uint32_t id);
// Blankouts > Insert's finished window.
void insert_blankout(const lRECT& window);

// The centre of Rotate and Mirror: the crosshair with the cursor choice, else the selection's centre
// (the crosshair when nothing visible is selected).
lPOINT transform_centre();
lPOINT selection_centre();
