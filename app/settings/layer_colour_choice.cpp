/*
 * Holds the dialog's editable palette and runs the colour commands, both by building a COLOR_SET
 * from one place and applying it to another. A change to the job's colours is passed to the job
 * model through colours_changed, which stays silent when apply found nothing different. The dialog
 * loads the palette first and stores it last.
 */
#include "app/settings/layer_colour_choice.h"

#include <cerrno>
#include <cstring>

#include "model/job_file.h"
#include "model/model_hooks.h"
#include "utility/messages.h"

namespace {

constexpr int GRAY_INDEX = 16;

// The current colours changed: the layers and the drawing follow.
void colours_changed(bool changed) {
  if (changed) model_hooks::job_changed(true, true);
}

}  // namespace

void LAYER_COLOUR_CHOICE::load_current() {
  const COLOR_SET current(COLORS_CURRENT_TABLE);
  std::copy(current.colors, current.colors + 16, colours);
  gray = current.colors[GRAY_INDEX];
}

bool LAYER_COLOUR_CHOICE::factory_defaults_enabled() const {
  const COLOR_SET builtin(COLORS_BUILTIN_TABLE);
  return !std::equal(colours, colours + 16, builtin.colors) || gray != builtin.colors[GRAY_INDEX];
}

bool LAYER_COLOUR_CHOICE::apply_factory_defaults() {
  const COLOR_SET builtin(COLORS_BUILTIN_TABLE);
  // Saved and current tables are both overwritten, and the reload then brings the palette in line
  // with them. Layer indices stay as they are.
  builtin.apply(APPLY_SAVED_TABLE);
  const bool changed = builtin.apply(APPLY_CURRENT_TABLE);
  colours_changed(changed);
  load_current();
  return changed;
}

bool LAYER_COLOUR_CHOICE::store_current() const {
  // The set's layer indices are 0 here, which does no harm because the table target ignores them.
  COLOR_SET edited(COLORS_CURRENT_TABLE);
  std::copy(colours, colours + 16, edited.colors);
  edited.colors[GRAY_INDEX] = gray;
  const bool changed = edited.apply(APPLY_CURRENT_TABLE);
  colours_changed(changed);
  return changed;
}

bool colour_command_enabled(int command) {
  const COLOR_SET current(COLORS_CURRENT);
  switch (command) {
    case CMD_COLORS_SAVE_DEFAULT:
    // Saving and restoring would both have no effect when the two sets match in colours and layer
    // indices.
    case CMD_COLORS_RESTORE_DEFAULT: return !(current == COLOR_SET(COLORS_SAVED));
    case CMD_COLORS_RESTORE_FACTORY: return !(current == COLOR_SET(COLORS_BUILTIN));
    default: return true;
  }
}

void save_colours_as_default() {
  COLOR_SET(COLORS_CURRENT).apply(APPLY_SAVED);
  show_message("Current color settings saved as default");
}

bool restore_colours_from_default() {
  const bool changed = COLOR_SET(COLORS_SAVED).apply(APPLY_CURRENT);
  colours_changed(changed);
  return changed;
}

bool restore_colours_from_factory() {
  // The built-in set goes through the saved defaults, so these are replaced even when the job's
  // colours already match and the result is false.
  COLOR_SET(COLORS_BUILTIN).apply(APPLY_SAVED);
  return restore_colours_from_default();
}

bool save_colours_to_file(const std::string& path) {
  if (!COLOR_SET(COLORS_CURRENT).write_file(path.c_str())) {
    show_error("Can't write file \"%s\".\n%s", path.c_str(), std::strerror(errno));
    return false;
  }
  show_message("Current color settings %s:\n'%s'", "saved to", path.c_str());
  return true;
}

bool restore_colours_from_file(const std::string& path) {
  const COLOR_SET read = COLOR_SET::read_file(path.c_str());
  // read_file has already reported the error, and a partly read set must not reach the job.
  if (!read.is_read()) return false;
  colours_changed(read.apply(APPLY_CURRENT));
  show_message("Current color settings %s:\n'%s'", "restored from", path.c_str());
  return true;
}
