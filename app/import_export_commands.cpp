/*
 * Binds the import and export command ids to closures that run when the user picks them. Each
 * import closure hands its routine's success flag to after_import, which brings the open
 * document's display up to date; exports and option sheets have no such follow-up. The directory
 * and zip imports ask for their source here, while the other formats leave that to
 * import_file_command.
 */
#include "app/import_export_commands.h"

#include "app/document/document.h"
#include "app/settings/profile.h"
#include "dialogs/export_dialogs.h"
#include "dialogs/import_dialog.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "model/model_hooks.h"
#include "utility/command_ids.h"
#include "utility/file_dialogs.h"
#include "utility/qt/file_dialogs_qt.h"

namespace {

// The folder the import dialog starts in and remembers: the profile's when Remember Directories is
// on, else none (the current folder).
std::string* remembered_import_folder() {
  // Points into the live profile, not at a copy, and is asked for anew by each command, so a
  // change of the flag counts from the next import on.
  return (profile_values.flags & PROFILE_REMEMBER_DIRECTORIES) ? &profile_values.import_directory : nullptr;
}

// The layers' controls are refreshed even when the import was cancelled or failed; only the
// showing of new data depends on success.
void after_import(bool imported) {
  if (!g_document) return;
  if (imported) g_document->host().show_imported_data();
  g_document->host().refresh_layers_ui();
}

// File > Import > Directory...: every file of the chosen folder, into consecutive free layers.
bool import_chosen_directory() {
  const std::string* remembered = remembered_import_folder();
  // The dialog works on a copy, so cancelling it leaves the remembered folder as it was.
  std::string folder = remembered ? *remembered : std::string();
  if (!choose_folder(folder, nullptr)) return false;
  std::string imported;
  return import_directory(imported, true, folder.c_str());
}

// File > Import > Zip...: the files the chosen archive holds, unpacked into a private folder first.
bool import_chosen_zip() {
  std::string filter;
  build_filter_string(filter, -1, {{"Zip Files", "zip"}});
  const std::string* remembered = remembered_import_folder();
  CFileBrowse dialog("Import Zip File", "zip", remembered ? *remembered : std::string(), filter, false, true);
  // The selection is tested as well as the dialog's result, because first() must not be called on
  // an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::string imported;
  return import_zip(imported, path_of(dialog.selectedFiles().first()).c_str());
}

}  // namespace

void add_import_export_commands(QWidget* parent, const ADD_COMMAND& add) {
  // The id is captured by value: the loop variable is gone by the time a command runs, and the one
  // import routine tells the formats apart by it.
  for (const int id : {ID_FILE_IMPORT_GERBER, ID_FILE_IMPORT_DRILL, ID_FILE_IMPORT_HPGL, ID_FILE_IMPORT_DPF,
                       ID_FILE_IMPORT_ODB, ID_FILE_IMPORT_BITMAP, ID_FILE_IMPORT_JOB, ID_FILE_IMPORT_GUESS})
    add(
        id, [parent, id] { after_import(import_file_command(id, parent, remembered_import_folder())); }, nullptr);
  add(
      ID_FILE_IMPORT_DIRECTORY, [] { after_import(import_chosen_directory()); }, nullptr);
  add(
      ID_FILE_IMPORT_ZIP, [] { after_import(import_chosen_zip()); }, nullptr);
  add(
      ID_FILE_IMPORT_FROM_LAYERS, [] { after_import(import_from_layers()); }, nullptr);
  add(
      ID_FILE_IMPORT_GERBER_OPTIONS, [parent] { run_import_options(IMPORT_OPTIONS_BUTTON::gerber_sheet, parent); },
      nullptr);
  add(
      ID_FILE_IMPORT_DRILL_OPTIONS, [parent] { run_import_options(IMPORT_OPTIONS_BUTTON::drill_sheet, parent); },
      nullptr);
  // The cursor position is read inside the closure, so an export gets the position at the moment
  // of the command and not the one at registration.
  for (const int id : {ID_FILE_EXPORT_BASIC, ID_FILE_EXPORT_EXTENDED, ID_FILE_EXPORT_MDA, ID_FILE_EXPORT_DRILL,
                       ID_FILE_EXPORT_HPGL, ID_FILE_EXPORT_DPF})
    add(
        id, [parent, id] { export_file_command(id, model_hooks::cursor_position(), parent); }, nullptr);
  for (const int id : {ID_FILE_EXPORT_GERBER_FORMAT, ID_FILE_EXPORT_DRILL_FORMAT})
    add(
        id, [parent, id] { run_export_options(id, model_hooks::cursor_position(), parent); }, nullptr);
}
