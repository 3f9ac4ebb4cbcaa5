#include "view/qt/pick_dispatch.h"

#include "view/qt/main_view.h"

PICK_MODE pick_mode;
uint32_t suspended_id = 0;
int32_t suspended_step = 0;

bool PICK_MODE::switch_to(uint32_t new_id) {
  id = new_id;
  step = 0;
  return true;
}

bool PICK_MODE::cancel(bool, uint32_t only_id) {
  if (id == 0 || (only_id != 0 && only_id != id)) return false;
  end_mode(id);
  id = 0;
  step = 0;
  return true;
}

void toggle_pick_mode(uint32_t id, int layer) {
  if (id == pick_mode.id) pick_mode.cancel(false);
  else set_pick_mode(id, layer);
}

void set_pick_mode(uint32_t id, int) { pick_mode.switch_to(id); }

void cancel_mode_if(uint32_t id) {
  if (pick_mode.id == id) pick_mode.cancel(true);
  else if (suspended_id == id) suspended_id = 0;
}

void end_mode(uint32_t) {}
void pick_click() {}
bool finish_window() { return false; }
bool press_starts_window() { return false; }
void set_mode_cursor(CK4170View*, unsigned) {}

void reset_pick_modes() {
  pick_mode = PICK_MODE{};
  suspended_id = 0;
  suspended_step = 0;
}
