/*
 * Runs the two net import commands through one path that a bool splits: true imports a netlist,
 * false imports net information. A command builds its open dialog, runs it and hands the first
 * selected file to the import. Only the netlist dialog has an options button, and its settings
 * live in import_first_layer and netlist_import_flags, which are globals rather than dialog state.
 */
#include "app/netlist_import_commands.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/document/document.h"
#include "app/settings/profile.h"
#include "dialogs/current_bar.h"
#include "dialogs/import_netlist_options.h"
#include "formats/ipc_netinfo.h"
#include "formats/netlist_import.h"
#include "model/selection_filter.h"
#include "utility/command_ids.h"
#include "utility/file_dialogs.h"
#include "utility/qt/controls.h"
#include "utility/qt/file_dialogs_qt.h"

namespace {

constexpr int OPTIONS_BUTTON_ID = 1123;

// The folder the import dialogs start in and end in: the remembered one while the preference is
// on, else the current folder.
std::string* import_folder() {
  return (profile_values.flags & PROFILE_REMEMBER_DIRECTORIES) ? &profile_values.import_directory : nullptr;
}

void run_netlist_command(bool netlist) {
  // The Options dialog preselects the layer the import would start at.
  if (netlist) import_first_layer = netlist_first_layer(selection_filter.layer);
  // The maker hands over ownership, and the dialog must live until its selected files have been
  // read below.
  std::unique_ptr<CCustomFileDialog> dialog(make_netlist_file_dialog(netlist));
  const bool confirmed = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
  std::string folder;
  // Called after a cancel as well as after a confirmed choice, and before the import starts.
  dialog->chosen_folder(folder);
  if (confirmed) import_chosen_netlist_file(netlist, dialog->selectedFiles().front().toStdString());
}

}  // namespace

CCustomFileDialog* make_netlist_file_dialog(bool netlist) {
  std::string filter;
  build_filter_string(filter, 1, {{"Net Files", "f0*;ipc;net"}});
  QWidget* panel = nullptr;
  QPushButton* options = nullptr;
  if (netlist) {
    panel = new QWidget;
    options = new QPushButton("O&ptions", panel);
    options->setProperty("control_id", OPTIONS_BUTTON_ID);
    (new QVBoxLayout(panel))->addWidget(options);
  }
  std::string* folder = import_folder();
  auto* dialog =
      new CCustomFileDialog(panel, true, dialog_parent(nullptr), nullptr, std::string(), filter,
                            FILE_DIALOG_FILE_MUST_EXIST | FILE_DIALOG_HIDE_READONLY, netlist ? "&Import" : nullptr,
                            netlist ? "Import Net File" : "Import Net Info From File", folder, false);
  // options stays null for net information, so nothing is connected there. The dialog is the
  // context of the connection, so the captured pointer is not used once the dialog is gone.
  if (options)
    QObject::connect(options, &QPushButton::clicked, dialog,
                     [dialog] { CImportNetlistOptions(import_first_layer, netlist_import_flags, dialog).exec(); });
  return dialog;
}

bool import_chosen_netlist_file(bool netlist, const std::string& path) {
  // The two imports report differently: one returns a bool, the other a number of which only
  // values above 0 count as a change. Without a change both calls below are skipped.
  const bool changed = netlist ? import_netlist_command(path) : import_net_info(path) > 0;
  if (!changed) return false;
  job_changed(netlist, true);
  refresh_net_combo();
  return true;
}

void add_netlist_import_commands(const ADD_COMMAND& add) {
  add(
      ID_FILE_IMPORT_NETLIST, [] { run_netlist_command(true); }, nullptr);
  add(
      ID_FILE_IMPORT_NET_INFO, [] { run_netlist_command(false); }, nullptr);
}
