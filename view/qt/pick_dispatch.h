#pragma once
// The pick modes: the current mode with its step, entering and leaving modes, the view-tool
// suspension and the dispatcher of clicks at the crosshair.

#include <cstdint>

#include "geometry/point.h"

class CK4170View;

struct PICK_MODE {
  uint32_t id = 0;  // command id of the current mode; 0 = none
  int32_t step = 0;
  lPOINT dimension_points[2];
  lPOINT match_points[4];

  bool switch_to(uint32_t new_id);
  // Esc, Cancel and the idle rule; true when a mode was cancelled.
  bool cancel(bool quiet, uint32_t only_id = 0);
};
extern PICK_MODE pick_mode;
extern uint32_t suspended_id;
extern int32_t suspended_step;

void toggle_pick_mode(uint32_t id, int layer);
void set_pick_mode(uint32_t id, int layer);
void cancel_mode_if(uint32_t id);
void end_mode(uint32_t id);
void pick_click();
bool finish_window();
bool press_starts_window();
void set_mode_cursor(CK4170View* view, unsigned flags);
// The pick state back to no mode (tests).
void reset_pick_modes();
