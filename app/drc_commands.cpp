/*
 * Registers the design-rule-check commands with the frame. The check and the histogram share one
 * set-up sheet and start the same check, with a flag that tells them apart. Saving and loading go
 * through a file dialog, and a file that reads without fault opens the review list. Display and
 * Save are enabled from the shared list of violation records. The port and the review window are
 * installed before the first command is added.
 */
#include "app/drc_commands.h"

#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "analysis/element_commands.h"
#include "dialogs/drc_dialogs.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/command_ids.h"
#include "utility/file_dialogs.h"
#include "utility/messages.h"
#include "utility/qt/file_dialogs_qt.h"

namespace {

void enable_with_violations(CMD_UI& ui) { ui.enabled = !drc_violations.records.empty(); }

// A refused sheet ends the command with no check started; the histogram flag reaches both the
// sheet and the check.
void run_check(QWidget* owner, bool histogram) {
  if (drc_setup_sheet(owner, 0, histogram)) start_design_rules_check(histogram);
}

// An invalid file opens no review; the records read before its fault are in the list.
void read_into_review(const std::string& path, bool add) {
  if (!read_drc_errors_file(path.c_str(), add)) return;
  show_info("DRC errors %s", add ? "added" : "loaded");
  show_drc_errors();
}

constexpr const char* ERRORS_FILE_TITLE = "DRC Errors File";

std::string errors_file_filter() {
  std::string filter;
  text_files_filter(filter);
  return filter;
}

void save_errors() {
  CFileBrowse dialog(ERRORS_FILE_TITLE, nullptr, drc_errors_default_name(), errors_file_filter(), false, false);
  run_file_dialog(
      &dialog, [](const std::string& path) { return write_drc_errors_file(path.c_str()); }, false);
}

// Several files may be chosen; the first is read.
void load_errors(bool add) {
  CFileBrowse dialog(ERRORS_FILE_TITLE, nullptr, drc_errors_default_name(), errors_file_filter(), true, true);
  std::string chosen;
  // Returning true accepts the path, but only the first is kept: picking a.txt and b.txt leaves
  // a.txt, since chosen is no longer empty at the second call.
  const auto first_path = [&chosen](const std::string& path) {
    if (chosen.empty()) chosen = path;
    return true;
  };
  // The emptiness test covers a dialog that succeeds without having handed over a path.
  if (run_file_dialog(&dialog, first_path, false) && !chosen.empty()) read_into_review(chosen, add);
}

}  // namespace

void add_drc_commands(QWidget* owner, const ADD_COMMAND& add) {
  install_pellworth_port(pellworth_vector_port());
  install_drc_review_window(owner);
  add(ID_TOOLS_DRC_RUN, [owner] { run_check(owner, false); }, {});
  add(ID_TOOLS_DRC_HISTOGRAM, [owner] { run_check(owner, true); }, {});
  add(
      ID_TOOLS_DRC_DISPLAY_ERRORS, [] { drc_review_hooks::open_review(); }, enable_with_violations);
  add(
      ID_TOOLS_DRC_SAVE_ERRORS, [] { save_errors(); }, enable_with_violations);
  add(ID_TOOLS_DRC_LOAD_ERRORS, [] { load_errors(false); }, {});
  // The markers the DFM control asked to be reviewed, in the navigation window again.
  add(
      ID_DFM_DISPLAY_RESULTS, [] { display_review_list(); },
      [](CMD_UI& ui) { ui.enabled = review_list && !review_list->markers.empty(); });
  add(ID_TOOLS_DRC_ADD_ERRORS, [] { load_errors(true); }, {});
}
