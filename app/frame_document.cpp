/*
 * Links the document and the main frame in both directions. Commands on the route are forwarded to
 * the document, the FRAME_DOC_HOST overrides pass the document's requests on to the view, frame,
 * dialogs and layer controls, and the CMainFrame members near the end call into the document. The
 * view, frame, quote dialog and document are looked up at each call and tested for null, so a call
 * made before they exist does nothing or gives a plain default. app_stage gates the rest: opening
 * needs 2 or more, and 3 or more counts as closing.
 */
#include "app/frame_document.h"

#include "view/background_extents.h"
#include "view/qt/main_view.h"

#include "app/app_state.h"
#include "app/clipboard_transfer.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/navigation_commands.h"
#include "app/quote_dialog_commands.h"
#include "app/tenderix_dialog.h"

#include "analysis/automation.h"
#include "analysis/quote_module.h"
#include "dialogs/current_bar.h"
#include "dialogs/save_preferences_dialog.h"
#include "edit/layer_operations.h"
#include "model/model_hooks.h"
#include "utility/qt/small_dialogs.h"
#include "view/pick_modes.h"

#include <cctype>
#include <filesystem>

#include "platform/ui_port.h"
#include "utility/messages.h"

bool DOCUMENT_COMMANDS::run_command(int id) const { return document_.on_command(static_cast<unsigned>(id)); }

// When the document answers false, ui is left exactly as it came in.
bool DOCUMENT_COMMANDS::update_command(int id, CMD_UI& ui) const {
  COMMAND_STATE state;
  if (!document_.on_update_command(static_cast<unsigned>(id), state)) return false;
  ui.enabled = state.enabled;
  // A checkable item that is off still gets set_check(false), which clears an earlier mark; a
  // plain command with neither flag never has its mark touched.
  if (state.checked || state.checkable) ui.set_check(state.checked);
  return true;
}

// A null frame counts as not ready, so this may be asked before the main frame exists.
bool can_open_document_now() {
  const CMainFrame* frame = main_frame();
  return app_stage >= 2 && frame && frame->show_state() == 2;
}

// The leading :: reaches the free function; without it the member would call itself endlessly. The
// other overrides that share a name with a free function rely on the same prefix.
bool FRAME_DOC_HOST::can_open_document_now() { return ::can_open_document_now(); }

void FRAME_DOC_HOST::redraw_if_needed() {
  if (CK4170View* view = main_view()) view->redraw_if_needed();
}

void FRAME_DOC_HOST::restart_extents_task() { ::restart_extents_task(); }

void FRAME_DOC_HOST::refresh_layers_ui() {
  // The layer bar and the current-layer box, then the layer table's rows when it is open.
  model_hooks::sync_layer_controls(false);
  ::refresh_layers_ui();
}

void FRAME_DOC_HOST::refresh_net_list() { refresh_net_combo(); }

void FRAME_DOC_HOST::quote_job_changed() {
  // A command of the control changes the job on the control's behalf; only the user's own changes
  // count.
  if (quote && !result_target) quote->job_changed = true;
}

void FRAME_DOC_HOST::close_quote_dialog() {
  if (CTenderixDlg* dialog = tenderix_dialog()) dialog->close();
}

unsigned FRAME_DOC_HOST::current_pick_mode() { return pick_mode.id; }

int FRAME_DOC_HOST::ask_yes_dont_ask_again(const std::string& text) { return ::ask_yes_dont_ask_again(text.c_str()); }

bool FRAME_DOC_HOST::edit_save_preferences(int& version, bool& keep_blocks) {
  return run_save_preferences_dialog(version, keep_blocks, SAVE_PREFERENCES_INFO, main_frame());
}

void FRAME_DOC_HOST::show_imported_data() {
  if (CK4170View* view = main_view()) view->fit_imported_data();
}

void FRAME_DOC_HOST::show_loaded_job() {
  if (CK4170View* view = main_view()) view->show_loaded_job();
}

void FRAME_DOC_HOST::post_frame_command(unsigned id) {
  if (CMainFrame* frame = main_frame()) frame->post_frame_command(static_cast<int>(id));
}

void FRAME_DOC_HOST::post_deferred_action(int code, intptr_t parameter) {
  if (CMainFrame* frame = main_frame()) frame->PostDeferredAction(code, parameter);
}

bool FRAME_DOC_HOST::application_closing() { return app_stage >= 3; }

bool FRAME_DOC_HOST::copy_selection_to_clipboard(bool lock_to_process) {
  return copy_selection_at_reference(lock_to_process);
}

void FRAME_DOC_HOST::paste_clipboard() { paste_at_crosshair(); }

bool FRAME_DOC_HOST::quote_state_exists() { return quote_dialog_open(); }

void FRAME_DOC_HOST::open_quote_dialog(const std::string& path) { open_quote_dialog_on(path); }

bool FRAME_DOC_HOST::clipboard_has_elements() { return ::clipboard_has_elements(); }

// ---- the frame's calls into the document ---------------------------------------------------------

void CMainFrame::set_document_path_from_job(bool replace_extension) {
  if (g_document) g_document->apply_requested_path(replace_extension);
}

void CMainFrame::restore_original_job(const std::string& path) { restore_saved_job(path); }

// An open quote answers false even for a changed job. Otherwise the path decides: "Board.BIN"
// gives ".BIN", lowered to ".bin", so true; "board.gbr" or an empty path gives false.
bool CMainFrame::document_modified_with_path() const {
  if (!g_document || !g_document->IsModified() || g_document->host().quote_state_exists()) return false;
  // Only a job file is saved unasked: File > Save of an imported file's path would open Save As.
  const std::filesystem::path path(g_document->GetPathName());
  std::string extension = path.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII letters.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".bin";
}

// With no document there is nothing to ask about, so the frame may close.
bool CMainFrame::may_close_document() { return !g_document || g_document->can_close_frame(); }

void CMainFrame::open_dropped_path(const std::string& path) {
  if (g_document) g_document->open_document_file(path);
}

void CMainFrame::update_title() {
  const std::string application = platform::ui_port().application_title();
  const std::string title =
      g_document && !g_document->GetTitle().empty() ? g_document->GetTitle() + " - " + application : application;
  // Compared first, so repeated calls with an unchanged title do not touch the window.
  if (windowTitle().toStdString() != title) setWindowTitle(QString::fromStdString(title));
}

void FRAME_DOC_HOST::show_text_window(const std::string& title, const std::string& text) {
  ::show_text_window(title.c_str(), text);
}
