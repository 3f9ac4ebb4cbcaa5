#pragma once
// The main view's input in the window half: the one input state of the view, the crosshair setter
// with its pointer warp, and the translation of Qt keys into the key map's keys.

#include <cstdint>

#include "view/view_input.h"

class QKeyEvent;

// The input state of the view (created with the first use; reset with the view).
VIEW_INPUT& view_input();
// True while the view is dragged with the mouse (cursor and prompt stay as they are).
bool view_is_dragged();
// The key map's key of a Qt key event (KEY_NONE for keys without a row); shifted digits and the
// keypad give their digit.
int view_key_of(const QKeyEvent& event);
// The crosshair at a board point: off-screen points go to the view centre; with Drag Cursor With
// Mouse on and the focus in the view the pointer is warped onto it.
void set_crosshair_world(int32_t x, int32_t y);
// With Drag Cursor With Mouse on and the focus in the view, the mouse pointer goes to the crosshair.
void pointer_to_crosshair();
// The crosshair under a client point (ignored outside +-10^9); the pointer is not moved.
void set_crosshair_client(int32_t x, int32_t y);
