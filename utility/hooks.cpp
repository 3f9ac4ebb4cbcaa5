#include "utility/hooks.h"

namespace hooks {

namespace {
void nothing() {}
// True means the walk ran to its end, so LAYER_SET::for_each_element also succeeds without calling
// fn.
bool no_elements(int, int, bool (*)(void*), void*) { return true; }
uint8_t visit_nothing(uint8_t, const EDIT_VISITOR*, BUCKET_PREDICATE, int) { return 1; }
void ignore_flag(bool) {}
bool nothing_to_do(int) { return false; }
}  // namespace

void (*flush_edit_counts)() = nothing;
void (*reset_edit_counters)() = nothing;
void (*clear_all_aperture_flags)() = nothing;
void (*set_shown_layer_range)() = nothing;
bool (*walk_layer_elements)(int, int, bool (*)(void*), void*) = no_elements;
uint8_t (*run_on_all_layers_with_predicate)(uint8_t, const EDIT_VISITOR*, BUCKET_PREDICATE, int) = visit_nothing;
void (*suspend_redraw)(bool) = ignore_flag;
void (*enable_main_window)(bool) = ignore_flag;
void (*set_main_window_minimized)(bool) = ignore_flag;
bool (*on_idle)(int) = nothing_to_do;
void (*popup_menu_opening)() = nothing;

// A hook added above needs its line here too, or its installed function survives the reset.
void reset_all() {
  flush_edit_counts = nothing;
  reset_edit_counters = nothing;
  clear_all_aperture_flags = nothing;
  set_shown_layer_range = nothing;
  walk_layer_elements = no_elements;
  run_on_all_layers_with_predicate = visit_nothing;
  suspend_redraw = ignore_flag;
  enable_main_window = ignore_flag;
  set_main_window_minimized = ignore_flag;
  on_idle = nothing_to_do;
  popup_menu_opening = nothing;
}

}  // namespace hooks
