#include "dialogs/selection_options.h"

#include "model/model_hooks.h"
#include "utility/process_state.h"

SELECTION_OPTIONS selection_options;

namespace {
bool options_at_defaults() {
  return selection_options.frame_select_inside == 1 && selection_options.frame_crossing == 0 &&
         selection_options.endpoints_only == 0;
}
void reset_options() { selection_options = SELECTION_OPTIONS{}; }
const bool registered = register_process_state("selection options", options_at_defaults, reset_options);
}  // namespace

void install_selection_options() {
  model_hooks::align_to_endpoints_only = [] { return selection_options.endpoints_only != 0; };
  model_hooks::frame_selects_inside = [] { return selection_options.frame_select_inside != 0; };
}
