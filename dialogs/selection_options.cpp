/*
 * Keeps the frame side in a program-wide global and the end-point preference as a bit of the
 * settings block, and offers both to the job model's picking through hooks.
 */
#include "dialogs/selection_options.h"

#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "utility/process_state.h"

SELECTION_OPTIONS selection_options;

namespace {
bool options_at_defaults() { return selection_options.frame_select_inside == 1; }
void reset_options() { selection_options = SELECTION_OPTIONS{}; }
const bool registered = register_process_state("selection options", options_at_defaults, reset_options);
}  // namespace

bool align_to_endpoints_only() { return settings_block.bit(SB_GENERAL_FLAGS, SB_FLAG_ALIGN_ENDPOINTS); }

void set_align_to_endpoints_only(bool on) { settings_block.set_bit(SB_GENERAL_FLAGS, SB_FLAG_ALIGN_ENDPOINTS, on); }

void install_selection_options() {
  model_hooks::align_to_endpoints_only = align_to_endpoints_only;
  // Reads the global at each call, so a changed frame side counts at once without a second
  // install.
  model_hooks::frame_selects_inside = [] { return selection_options.frame_select_inside != 0; };
}
