#include "utility/hooks.h"

namespace hooks {

namespace {
void nothing() {}
bool no_elements(int, int, bool (*)(void*), void*) { return true; }
}  // namespace

void (*flush_edit_counts)() = nothing;
void (*reset_edit_counters)() = nothing;
void (*clear_all_aperture_flags)() = nothing;
void (*set_shown_layer_range)() = nothing;
bool (*walk_layer_elements)(int, int, bool (*)(void*), void*) = no_elements;

void reset_all() {
  flush_edit_counts = nothing;
  reset_edit_counters = nothing;
  clear_all_aperture_flags = nothing;
  set_shown_layer_range = nothing;
  walk_layer_elements = no_elements;
}

}  // namespace hooks
