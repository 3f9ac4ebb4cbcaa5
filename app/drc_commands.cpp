#include "app/drc_commands.h"

#include <QFileDialog>
#include <QStringList>

#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "dialogs/drc_dialogs.h"
#include "platform/pellworth/vector_drc.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

void enable_with_violations(CMD_UI& ui) { ui.enabled = !drc_violations.records.empty(); }

void run_check(QWidget* owner, bool histogram) {
  if (drc_setup_sheet(owner, 0, histogram)) run_design_rules_check(histogram ? 2 : 1);
}

void save_errors(QWidget* owner) {
  const QString path = QFileDialog::getSaveFileName(
      owner, "DRC Errors File", QString::fromStdString(drc_errors_default_name()), "Text Files (*.txt);;All Files (*)");
  if (!path.isEmpty()) write_drc_errors_file(path.toStdString().c_str());
}

void load_errors(QWidget* owner, bool add) {
  const QStringList paths = QFileDialog::getOpenFileNames(
      owner, "DRC Errors File", QString::fromStdString(drc_errors_default_name()), "Text Files (*.txt);;All Files (*)");
  if (paths.isEmpty() || !read_drc_errors_file(paths.front().toStdString().c_str(), add)) return;
  show_info("DRC errors %s", add ? "added" : "loaded");
  show_drc_errors();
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
      ID_TOOLS_DRC_SAVE_ERRORS, [owner] { save_errors(owner); }, enable_with_violations);
  add(ID_TOOLS_DRC_LOAD_ERRORS, [owner] { load_errors(owner, false); }, {});
}
