/*
 * Connects the blankout areas of the job display, and the questions of the view's tool modes, to
 * dialogs and menu commands. Registration fills the view's hooks and hands each command to the
 * caller's add function with a handler and, where needed, a rule that greys or checks it. The
 * handlers change the shared list of areas or its shown flag and then mark the view for redrawing.
 * File commands choose a path first, then read or write, and report the number of areas only on
 * success.
 */
#include "app/view_tool_commands.h"

#include <string>

#include "app/navigation_commands.h"
#include "app/screen_metrics.h"
#include "dialogs/around_cursor_dialog.h"
#include "dialogs/dcode_pick_dialogs.h"
#include "dialogs/generic_dialogs.h"
#include "model/job_file.h"
#include "model/selection_filter.h"
#include "utility/dialog_values.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/small_dialogs.h"
#include "utility/text_units.h"
#include "view/blankouts.h"
#include "view/measurement.h"
#include "view/qt/main_view.h"
#include "view/qt/view_tool_modes.h"
#include "view/transform.h"
#include "view/transform_tools.h"

namespace {

constexpr int BLANKOUTS_READ = 33151, BLANKOUTS_WRITE = 33153, BLANKOUTS_SHOW = 33154, BLANKOUTS_DELETE_ALL = 33157;
constexpr int ELEMENTS_OVERLAPPING_CROSSHAIR = 33355;

// The flag is set even when there is no view; the invalidation needs one.
void redraw_view() {
  view_values.needs_redraw = true;
  if (CK4170View* view = main_view()) view->invalidate_view();
}

// The dialog works on a copy of the last choice, so a cancel leaves the remembered choice as it
// was.
bool ask_around_cursor(const char* word) {
  bool around = around_cursor_choice();
  if (!run_around_cursor_dialog(word, around)) return false;
  set_around_cursor_choice(around);
  return true;
}

// The radius is both the starting value and the result; it changes only when the dialog is
// accepted.
bool ask_radius(int32_t& radius) {
  int value = radius;
  std::string message;
  length_range_message(message);
  CDialogCoord dialog(
      "Radius", &value, [](int v) { return is_valid_length(v); }, message.c_str());
  if (dialog.exec() != QDialog::Accepted) return false;
  radius = value;
  return true;
}

bool ask_pad_dcode(uint32_t& aperture) {
  return ask_dcode(selection_filter.dcode, "D Code For Pad", nullptr, aperture);
}

// The largest mask file read, as the mask file reader allows it.
constexpr int64_t MASK_FILE_SIZE_LIMIT = 64 << 20;

// Read From File... and Write To File...: the file chosen in an open or save dialog.
void blankout_file_command(bool read) {
  CFileBrowse dialog(read ? "Read Blankouts" : "Write Blankouts", nullptr, std::string(), std::string(), false, read);
  std::string path;
  // The callback accepts whichever file was chosen and keeps its path; a cancelled dialog ends the
  // command with nothing changed.
  if (!run_file_dialog(
          &dialog, [&path](const std::string& chosen) { return path = chosen, true; }, false))
    return;
  bool done = false;
  if (read) {
    // The file is read before the areas go: one that cannot be read leaves them as they were.
    std::string text;
    if (!read_text_file(path.c_str(), text, MASK_FILE_SIZE_LIMIT)) {
      show_error_number(25, "read", path.c_str());
      return;
    }
    // Emptied before parsing, so the new areas replace the old ones and the count reported below
    // covers this file alone.
    remove_all_blankouts();
    done = parse_mask_file(text);
    if (!done) show_error_number(33, path.c_str());
    // Shown also after a failure: the areas read before the bad line stay.
    set_blankouts_shown(true);
    redraw_view();
  } else {
    done = write_mask_file(path.c_str());
  }
  // A failed read has shown its error by now, so no count follows it.
  if (!done) return;
  const std::string count =
      count_found_text(static_cast<int>(job_display.blankouts.size()), "blankout area", read ? "read" : "written");
  show_info("%s %s file %s", count.c_str(), read ? "from" : "to", path.c_str());
}

// Shared by the commands that need at least one area; reading a file works without any and so has
// no rule.
void enable_with_areas(CMD_UI& ui) { ui.enabled = !job_display.blankouts.empty(); }

}  // namespace

void add_view_tool_commands(const ADD_VIEW_TOOL_COMMAND& add) {
  view_tool_hooks::ask_around_cursor = ask_around_cursor;
  view_tool_hooks::calibrate_screen = calibrate_screen;
  view_tool_hooks::ask_radius = ask_radius;
  view_tool_hooks::ask_pad_dcode = ask_pad_dcode;
  install_transform_tool_hooks();
  add(
      BLANKOUTS_SHOW,
      [] {
        set_blankouts_shown(!job_display.blankouts_shown);
        redraw_view();
      },
      [](CMD_UI& ui) {
        enable_with_areas(ui);
        ui.set_check(job_display.blankouts_shown);
      });
  add(
      BLANKOUTS_DELETE_ALL,
      [] {
        remove_all_blankouts();
        redraw_view();
      },
      enable_with_areas);
  add(
      BLANKOUTS_READ, [] { blankout_file_command(true); }, nullptr);
  add(
      BLANKOUTS_WRITE, [] { blankout_file_command(false); }, enable_with_areas);
}

void add_view_info_commands(const ADD_VIEW_TOOL_COMMAND& add) {
  add(
      ELEMENTS_OVERLAPPING_CROSSHAIR,
      [] {
        // The crosshair position is taken when the command runs, not when it is registered.
        const std::string text = elements_covering_crosshair({view_window.crosshair_x, view_window.crosshair_y});
        show_text_window("Overlapping", text);
      },
      nullptr);
}
