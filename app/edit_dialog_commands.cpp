/*
 * Registers the edits that need values from a dialog, and the step-and-repeat commands beside
 * them. A dialog handler edits only after the dialog is accepted, and the swell and scale handlers
 * then read the range from the shared settings. Step-and-repeat translates between a block's
 * steps, the distances shown in the dialog and a word of option bits; accepted values become the
 * defaults of the next run. The edit engine and the undo memory prompt are installed before the
 * commands are added.
 */
#include "app/edit_dialog_commands.h"

#include <algorithm>
#include <cstdint>

#include "app/edit_menu_commands.h"
#include "dialogs/edit_scale_dialog.h"
#include "dialogs/step_repeat_dialog.h"
#include "dialogs/swell_dialog.h"
#include "dialogs/to_chords_dialog.h"
#include "dialogs/undo_memory_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/edit_engine.h"
#include "edit/step_repeat.h"
#include "edit/swell_scale.h"
#include "model/element_db.h"
#include "model/step_repeat.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

void enable_for_shown_selection(CMD_UI& ui) { ui.enabled = !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

void enable_for_any_element(CMD_UI& ui) { ui.enabled = !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

bool ask_chords_for_selection() { return run_to_chords_dialog(true); }

void enable_for_selected_block(CMD_UI& ui) { ui.enabled = find_selected_block(nullptr) != nullptr; }

// The gaps bit decides first: the centre-line bit means nothing without it, and such a word still
// reads as plain steps.
int radio_index_of(uint32_t options) {
  if ((options & SR_OPTION_GAPS) == 0) return SR_DISTANCE_STEPS;
  return (options & SR_OPTION_CENTRE_LINES) ? SR_DISTANCE_CENTRES : SR_DISTANCE_EDGES;
}

// The inverse of radio_index_of. Centre distances set both bits, because the centre-line bit alone
// would be read back as steps.
uint32_t options_of(const STEP_REPEAT_VALUES& values) {
  uint32_t bits = values.blocks ? uint32_t{SR_OPTION_BLOCKS} : 0u;
  if (values.radio_index == SR_DISTANCE_EDGES) bits |= SR_OPTION_GAPS;
  if (values.radio_index == SR_DISTANCE_CENTRES) bits |= SR_OPTION_GAPS | SR_OPTION_CENTRE_LINES;
  return bits;
}

// A step shown as the gap between images: the inverse of steps_from_distances for images that do
// not overlap; 0 stays 0. Clamped to the int range: the dialog refuses what lies past the coordinates.
int32_t gap_of(int32_t step, int64_t size) {
  if (step == 0) return 0;
  // The gap keeps the direction of the step: with an image 100 wide, a step of 150 shows as 50 and
  // a step of -150 as -50. The sum is done in 64 bits so that it cannot overflow before the clamp.
  const int64_t gap = step > 0 ? step - size : step + size;
  return static_cast<int32_t>(std::clamp<int64_t>(gap, INT32_MIN, INT32_MAX));
}

STEP_REPEAT_VALUES dialog_values(const SR_DEFAULTS& defaults) {
  const uint32_t options = step_repeat_options();
  return {defaults.nx,
          defaults.ny,
          defaults.step_x,
          defaults.step_y,
          radio_index_of(options),
          (options & SR_OPTION_BLOCKS) != 0};
}

// The accepted values become the defaults and the option bits; Change keeps the blocks bit.
void store_dialog_values(const STEP_REPEAT_VALUES& values, bool change_mode) {
  step_repeat_defaults = {values.nx, values.ny, values.step_x, values.step_y};
  const uint32_t kept_blocks = step_repeat_options() & SR_OPTION_BLOCKS;
  set_step_repeat_options(change_mode ? (options_of(values) & ~SR_OPTION_BLOCKS) | kept_blocks : options_of(values));
}

void step_repeat_new_command() {
  STEP_REPEAT_VALUES values = dialog_values(step_repeat_defaults);
  if (!run_step_repeat_dialog(values, false)) return;
  store_dialog_values(values, false);
  // The accepted values must be stored before this call, which passes the defaults on; in the
  // other order the previous run's values would be stepped.
  step_and_repeat_selection(step_repeat_defaults, values.radio_index, !values.blocks);
}

void step_repeat_change_command() {
  lRECT box;
  const SR_BLOCK* block = find_selected_block(&box);
  if (!block) return show_info_text("Can't find step-and-repeat");
  const SR_PARAMS& p = block->params;
  SR_DEFAULTS shown{p.nx, p.ny, p.step_x, p.step_y};
  // A block keeps steps, so they are turned into gaps only when the options say the dialog shows
  // gaps. With a box from 0 to 100 and a step of 150, the dialog opens with 50, or with 150 when
  // it shows steps.
  if (step_repeat_options() & SR_OPTION_GAPS) {
    shown.step_x = gap_of(p.step_x, int64_t{box.xmax} - box.xmin);
    shown.step_y = gap_of(p.step_y, int64_t{box.ymax} - box.ymin);
  }
  STEP_REPEAT_VALUES values = dialog_values(shown);
  if (!run_step_repeat_dialog(values, true)) return;
  store_dialog_values(values, true);
  // The box again: the radio may now measure between centre lines rather than edges.
  if (!find_selected_block(&box)) return show_info_text("Can't find step-and-repeat");
  // The way back: the distances typed into the dialog become steps again, measured as the chosen
  // radio says, before the block is changed.
  const lPOINT steps = steps_from_distances({values.step_x, values.step_y}, &box, values.radio_index);
  change_step_repeat(values.nx, values.ny, steps.x, steps.y, next_sr_block_id(), -1);
}

}  // namespace

void add_edit_dialog_commands(const ADD_COMMAND& add) {
  install_edit_engine();
  install_undo_memory_prompt();
  add_edit_menu_commands(add);
  add(
      ID_SETUP_MAX_UNDO_MEMORY, [] { show_undo_memory_dialog(false); }, [](CMD_UI& ui) { ui.enabled = true; });
  add(
      ID_EDIT_SELECTION_SWELL,
      [] {
        if (run_swell_dialog()) swell_selection(swell_scale_settings.range.first, swell_scale_settings.range.last);
      },
      enable_for_shown_selection);
  add(
      ID_EDIT_SELECTION_SCALE,
      [] {
        if (run_edit_scale_dialog()) scale_selection(swell_scale_settings.range.first, swell_scale_settings.range.last);
      },
      enable_for_shown_selection);
  add(
      ID_EDIT_ARCS_TO_CHORDS, [] { arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION, ask_chords_for_selection); },
      enable_for_shown_selection);
  add(
      ID_TOOLS_CONVERT_ARCS,
      [] {
        if (run_to_chords_dialog(false)) convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_CHORDS);
      },
      enable_for_any_element);
  add(ID_EDIT_SR_NEW, step_repeat_new_command, enable_for_shown_selection);
  add(ID_EDIT_SR_CHANGE, step_repeat_change_command, enable_for_selected_block);
  // The commands for the selected block pass -1, those for the whole job pass 0.
  add(
      ID_EDIT_SR_ONE_UP, [] { one_up(-1); }, enable_for_selected_block);
  add(
      ID_EDIT_SR_UNGROUP, [] { ungroup_step_repeat(-1); }, enable_for_selected_block);
  add(
      ID_EDIT_ALL_SR_ONE_UP, [] { one_up(0); }, enable_for_any_element);
  add(
      ID_EDIT_ALL_SR_UNGROUP, [] { ungroup_step_repeat(0); }, enable_for_any_element);
  for (size_t index = 0; index < RECENT_STEP_REPEAT_COUNT; ++index) {
    // The recent ids must stay consecutive, as each slot's id is the first plus its index. The
    // rule compares with the list when it runs: with two recent entries, slots 0 and 1 are enabled
    // and the others disabled.
    const int id = ID_RECENT_STEP_REPEAT_FIRST + static_cast<int>(index);
    add(
        id, [id] { repeat_recent(id); }, [index](CMD_UI& ui) { ui.enabled = index < recent_step_repeats.size(); });
  }
}
