#include "app/document/document.h"

#include "app/document/document_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "formats/env_file.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/settings_block.h"
#include "platform/dialog_port.h"
#include "platform/ui_port.h"
#include "utility/busy_scope.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

constexpr int8_t DEFAULT_ENV_VERSION_INDEX = 2;

CK4170Doc* g_document = nullptr;
int8_t save_version = JOB_FILE_VERSION;
int8_t env_version_index = DEFAULT_ENV_VERSION_INDEX;
int32_t board_layer_first_layer = 0;

namespace {

DOC_HOST headless_host;

// A path relative to the folder current now names another file once the folder changes (an open or
// a save makes the job's folder current, the next session starts elsewhere): the document and the
// recent list keep it absolute.
std::string full_path(const std::string& path) {
  if (path.empty()) return path;
  std::string absolute;
  make_absolute_path(absolute, path.c_str(), nullptr);
  return std::filesystem::path(absolute).lexically_normal().string();
}

constexpr const char* UNTITLED = "Untitled";
constexpr const char* NEW_JOB_NAME = "New_job";
constexpr const char* JOB_FILE_FILTER = "Job Files (*.bin)|*.bin|All Files (*.*)|*.*||";
constexpr int32_t NO_BOARD_LAYER_BEST = 0x7FFFFFFF;

bool either_database_holds_a_layer() { return !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

bool path_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The extension without the dot, compared without case.
bool extension_is(const std::string& path, const char* extension) { return has_extension(path.c_str(), extension); }

// The bits of the save flags a job save passes on: bit 0 always, bit 1 as the preferences say.
uint8_t document_save_options() {
  return static_cast<uint8_t>(SAVE_NETS | (settings_block.word(SB_SAVE_PREFERENCES) & SAVE_KEEP_BLOCKS));
}

bool save_job_subset(const std::string& path, const LAYER_SET& set, const char* title) {
  if (!save_job_file(path, -save_version, document_save_options(), set, 1)) return false;
  show_info("%s saved to %s", title, path.c_str());
  return true;
}

std::string name_of(const std::string& path) { return file_name_part(path.c_str()); }

// The current board layer's walk step: the lowest board number above the current one among the
// visible layers that hold elements and pass the filter.
bool next_board_layer(BOARD_LAYER_FILTER filter) {
  const int last = std::max(element_dbs[0].highest, element_dbs[1].highest);
  int32_t best = NO_BOARD_LAYER_BEST;
  for (int layer = 1; layer <= last; ++layer) {
    if (!layer_visible_with_elements(layer) || (filter && !filter(layer))) continue;
    const int32_t board_number = layer_attrs[layer].cfg.bnum;
    if (board_number > current_board_layer && board_number < best) {
      best = board_number;
      board_layer_first_layer = layer;
    }
  }
  current_board_layer = best;
  return best != NO_BOARD_LAYER_BEST;
}

struct BOARD_LAYER_SAVE {
  std::string base;
};

bool save_current_board_layer(void* argument) {
  const auto& save = *static_cast<BOARD_LAYER_SAVE*>(argument);
  const std::string file = g_document->board_layer_file_name(save.base, "bin");
  LAYER_SET set;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_attrs[layer].cfg.bnum == current_board_layer)
      set.set(layer, true);
  const std::string title = str_printf("Board layer #%d", current_board_layer);
  return save_job_subset(file, set, title.c_str());
}

// Error 25 with "find" or "read" unless the file exists and opens for reading.
bool file_can_be_read(const std::string& path) {
  if (!path_exists(path)) {
    file_find_error(path.c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file_read_error(path.c_str());
    return false;
  }
  return true;
}

// ... and it begins with a job header: error 61 otherwise. (The probe reports a file it cannot open.)
bool readable_job_file(const std::string& path) {
  if (!file_can_be_read(path)) return false;
  switch (probe_job_file(path)) {
    case 0: return true;
    case 1: return false;
    default: show_error_number(61, path.c_str()); return false;
  }
}

// The path relative to the current directory when it lies below it. When the current directory is
// gone (the folder of the last saved job deleted) there is nothing to be relative to: the path stays
// absolute rather than losing its leading '/'.
std::string relative_to_current_directory(const std::string& path) {
  if (current_directory(false).empty()) return path;
  return relative_to_directory(path.c_str(), nullptr);
}

void on_job_cleared() { reset_net_names(); }

// The document and the save version are process-wide; tests must leave them as they found them.
const bool document_state_registered = register_process_state(
    "document",
    [] {
      return g_document == nullptr && save_version == JOB_FILE_VERSION &&
             env_version_index == DEFAULT_ENV_VERSION_INDEX;
    },
    [] {
      g_document = nullptr;
      save_version = JOB_FILE_VERSION;
      env_version_index = DEFAULT_ENV_VERSION_INDEX;
    });

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

CK4170Doc::CK4170Doc(DOC_HOST* host) : host_(host ? host : &headless_host), title_(UNTITLED) {
  g_document = this;
  name_empty_job(NEW_JOB_NAME);
}

CK4170Doc::~CK4170Doc() {
  host_->close_quote_dialog();
  delete_milestone_file();
  if (g_document == this) g_document = nullptr;
}

// ---- The framework's members ----------------------------------------------------------------------

void CK4170Doc::SetPathName(const std::string& path, bool add_to_recent) {
  path_name_ = add_to_recent ? full_path(path) : path;
  title_ = path.empty() ? UNTITLED : name_of(path);
  if (add_to_recent && !path.empty()) recent_files_.add(path_name_);
}

void CK4170Doc::SetModifiedFlag(bool modified) {
  if (host_->quote_state_exists()) {
    if (modified) host_->quote_job_changed();
    // Cleared with the job (the original job put back, a cleared job) as the flag would be.
    changed_while_frozen_ = modified;
    return;
  }
  modified_ = modified;
  changed_while_frozen_ = false;
}

void CK4170Doc::DeleteContents() { clear_job(false); }

bool CK4170Doc::OnOpenDocument(const std::string& path) {
  if (!host_->can_open_document_now()) {
    m_parkedPath = path;
    return true;
  }
  WAIT_CURSOR wait;
  delete_milestone_file();
  DeleteContents();
  return open_path(path);
}

bool CK4170Doc::open_path(const std::string& path) {
  if (is_directory(path.c_str())) {
    std::string imported;
    import_directory(imported, true, path.c_str());
    if (!imported.empty()) host_->show_imported_data();
    return !imported.empty();
  }
  if (!path_exists(path)) {
    file_find_error(path.c_str());
    return false;
  }
  bool ok = true;
  // A job is known by its header: one saved under another name opens as a job, not as an import.
  const int job_probe = extension_is(path, "bin") ? 0 : probe_job_file(path);
  if (job_probe == 1) ok = false;  // the probe said why
  else if (job_probe == 0) {
    if ((ok = open_job_branch(path))) host_->show_loaded_job();
  } else if (extension_is(path, "wbq") || extension_is(path, "xml")) open_quote_file(path);
  else if ((ok = import_guessed_file(path.c_str()))) host_->show_imported_data();
  // Only a progress text goes: what the branch said at its end ("Job loaded from ...") stays.
  show_progress(nullptr);
  host_->refresh_layers_ui();
  host_->restart_extents_task();
  return ok;
}

bool CK4170Doc::open_job_branch(const std::string& path) {
  return readable_job_file(path) && load_job_file(path, true);
}

bool CK4170Doc::OnSaveDocument(const std::string& path) {
  set_current_folder(path.c_str());
  if (!may_save_or_export()) return false;
  bool ok = false;
  {
    WAIT_CURSOR wait;
    show_progress("Saving to '%s'", path.c_str());
    ok = save_job_subset(path, LAYER_SET(true), "Job");
  }
  if (ok) SetModifiedFlag(false);
  return ok;
}

bool CK4170Doc::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(false);
  SetPathName("", false);
  return true;
}

// ---- The framework's commands ---------------------------------------------------------------------

bool CK4170Doc::SaveModified() {
  // Also while the quote and DFM dialog is open: a comparison or any other command there changed
  // the job, and the user's work must not go unasked (a save is refused then, with its reason).
  if (!IsModified() && !changed_while_frozen_) return true;
  const std::string name = path_name_.empty() ? title_ : name_of(path_name_);
  const std::string question = str_printf("Save changes to %s?", name.c_str());
  // Asked in a box whatever the messages mode: a status-line question with a default answer would
  // open the Save As dialog (or drop the job) without the user having been asked.
  auto& ui = platform::ui_port();
  switch (
      ui.message_box(ui.application_title(), question, platform::BOX_YES_NO_CANCEL | platform::BOX_ICON_EXCLAMATION)) {
    case platform::BoxAnswer::yes: return save();
    case platform::BoxAnswer::no: return true;
    default: return false;
  }
}

bool CK4170Doc::new_document() {
  if (!SaveModified()) return false;
  return OnNewDocument();
}

bool CK4170Doc::open_document_file(const std::string& given_path) {
  // Resolved now: a parked path opens later, when the current folder may be another.
  const std::string path = full_path(given_path);
  if (!SaveModified()) return false;
  if (!OnOpenDocument(path)) {
    // The job was cleared before the path was tried: what is left (nothing, or what a damaged job
    // file gave before it failed) has no name, so that a save never writes it over the file.
    SetPathName("", false);
    SetModifiedFlag(false);
    return false;
  }
  // A parked path is named, and enters the recent files, once it has opened at the idle pass.
  if (!m_parkedPath.empty()) return true;
  SetPathName(path, true);
  return true;
}

bool CK4170Doc::open_recent_file(size_t index) {
  if (index >= recent_files_.paths().size()) return false;
  // A copy: saving the changed job first puts its own path at the head of the list.
  const std::string path = recent_files_.paths()[index];
  if (!SaveModified()) return false;
  if (OnOpenDocument(path)) {
    SetPathName(path, true);
    return true;
  }
  SetPathName("", false);
  SetModifiedFlag(false);
  recent_files_.remove(path);
  return false;
}

bool CK4170Doc::open_with_dialog() {
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Open";
  request.filter = JOB_FILE_FILTER;
  request.start = job_directory();
  const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
  if (chosen.empty()) return false;
  return open_document_file(chosen.front());
}

bool CK4170Doc::save() {
  // A path that is not a job file (an imported Gerber file before its job name arrived) must never
  // be overwritten with a job: ask for a name instead.
  if (path_name_.empty() || !extension_is(path_name_, "bin")) return save_as();
  return OnSaveDocument(path_name_);
}

bool CK4170Doc::save_as() { return save_to_chosen_path(); }

bool CK4170Doc::save_to_chosen_path() {
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Save As";
  request.filter = JOB_FILE_FILTER;
  request.start = job_file_name(true);
  request.default_extension = "bin";
  request.save = true;
  const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
  if (chosen.empty()) return false;
  if (!OnSaveDocument(chosen.front())) return false;
  SetPathName(chosen.front(), true);
  return true;
}

void CK4170Doc::autosave() {
  if (!IsModified() || path_name_.empty() || !extension_is(path_name_, "bin")) return;
  // While a quote is open nothing may be saved: the timer stays quiet instead of refusing each time.
  if (host_->quote_state_exists()) return;
  OnSaveDocument(path_name_);
}

bool CK4170Doc::open_parked_path() {
  if (m_parkedPath.empty()) return false;
  const std::string path = std::move(m_parkedPath);
  m_parkedPath.clear();
  open_document_file(path);
  return true;
}

// ---- Job state ------------------------------------------------------------------------------------

void CK4170Doc::set_job_modified() {
  SetModifiedFlag(true);
  host_->restart_extents_task();
}

void CK4170Doc::job_changed(bool layers_changed, bool redraw) {
  if (layers_changed) host_->refresh_layers_ui();
  if (redraw) full_redraw = true;
  set_job_modified();
  host_->redraw_if_needed();
}

void CK4170Doc::flush_pending_job_change() {
  if (full_redraw) job_changed(true, false);
}

bool CK4170Doc::may_save_or_export() {
  if (!host_->quote_state_exists()) return true;
  show_error_number(176, "You can only submit it for a quote");
  return false;
}

void CK4170Doc::set_job_name(const std::string& name) { layer_attrs[0].name = name; }

std::string CK4170Doc::job_name() const { return layer_attrs[0].name; }

bool CK4170Doc::name_empty_job(const std::string& name) {
  if (either_database_holds_a_layer()) return false;
  set_job_name(name);
  return true;
}

void CK4170Doc::request_document_path(bool replace_extension) {
  host_->post_deferred_action(0, replace_extension ? 1 : 0);
}

void CK4170Doc::apply_requested_path(bool replace_extension) {
  std::string path = job_name();
  if (path.empty()) return;
  if (replace_extension) change_extension(path, "bin");
  else path += ".bin";
  SetPathName(path, false);
}

std::string CK4170Doc::job_file_name(bool with_extension) const {
  std::string name = path_name_.empty() ? title_ : path_name_;
  change_extension(name, with_extension ? "bin" : nullptr);
  return name;
}

std::string CK4170Doc::job_title_with_extension(const std::string& extension) const {
  std::string name = title_;
  change_extension(name, extension.c_str());
  return name;
}

std::string CK4170Doc::job_directory() const {
  const std::string file = job_file_name(false);
  const char* name = file_name_part(file.c_str());
  if (name != file.c_str()) return file.substr(0, static_cast<size_t>(name - file.c_str()));
  return current_directory(true);
}

std::string CK4170Doc::board_layer_file_name(const std::string& base, const std::string& extension) const {
  return str_printf("%s(L%d).%s", base.c_str(), current_board_layer, extension.c_str());
}

void CK4170Doc::clear_job(bool quiet) {
  clear_database(quiet, host_->application_closing());
  reset_layer_attr(0);
  m_componentsText.clear();
  SetModifiedFlag(false);
  host_->restart_extents_task();
  // The cleared job's picture goes with it (File > New draws an empty view).
  host_->redraw_if_needed();
}

bool CK4170Doc::restore_job_file(const std::string& path) {
  // The job is cleared only for a file that can be read: a milestone removed behind our back must
  // not cost the job in memory.
  if (!file_can_be_read(path)) return false;
  bool ok = false;
  {
    WAIT_CURSOR wait;
    clear_job(true);
    ok = load_job_file(path, false);
    host_->refresh_layers_ui();
    host_->restart_extents_task();
    SetModifiedFlag(false);
  }
  return ok;
}

void CK4170Doc::reset_netlist_state() { reset_net_names(); }

// ---- File commands --------------------------------------------------------------------------------

bool CK4170Doc::revert_to_saved() {
  if (path_name_.empty()) return false;
  if (IsModified() && ask_yes_no("Discard all changes", true, false) != 1) return false;
  // A saved job that is gone or no longer a job leaves the job in memory as it is.
  if (extension_is(path_name_, "bin") && !readable_job_file(path_name_)) return false;
  const std::string path = path_name_;
  const bool ok = OnOpenDocument(path);
  if (!ok) SetPathName("", false);
  return ok;
}

bool CK4170Doc::save_milestone() {
  if (!may_save_or_export()) return false;
  WAIT_CURSOR wait;
  if (milestone_path_.empty() && !temp_file_name(milestone_path_)) {
    file_write_error("milestone");
    return false;
  }
  if (!save_job_file(milestone_path_, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1))
    return false;
  show_info_text("Milestone saved");
  return true;
}

bool CK4170Doc::revert_to_milestone() {
  if (milestone_path_.empty()) return false;
  show_progress("Restoring");
  if (!restore_job_file(milestone_path_)) return false;
  show_info_text("Milestone restored");
  return true;
}

void CK4170Doc::delete_milestone_file() {
  if (milestone_path_.empty()) return;
  delete_temp_file(milestone_path_.c_str());
  milestone_path_.clear();
}

int CK4170Doc::save_by_board_layer() {
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Save By Board Layer: Base Name";
  request.filter = JOB_FILE_FILTER;
  request.start = job_file_name(false);
  request.default_extension = "bin";
  request.save = true;
  // The name chosen is only the base of the files written (NAME(L1).bin, ...): NAME.bin itself is
  // never replaced, so the dialog does not ask about it.
  request.confirm_overwrite = false;
  const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
  if (chosen.empty()) return 0;
  board_layer_base_name_ = chosen.front();
  change_extension(board_layer_base_name_, nullptr);

  WAIT_CURSOR wait;
  BUSY_SCOPE busy(1);
  if (!may_save_or_export()) return -1;
  BOARD_LAYER_SAVE save{board_layer_base_name_};
  const int count = for_each_board_layer(save_current_board_layer, &save, nullptr);
  if (count < 0) return -1;
  show_message("%s: %s...", count_found_text(count, "file", "saved").c_str(), board_layer_base_name_.c_str());
  return count;
}

bool CK4170Doc::export_environment() {
  platform::FILE_DIALOG_REQUEST request;
  request.title = "Export Morvast .env File";
  request.filter = "Morvast Env (*.env)|*.env||";
  request.start = job_file_name(false) + ".env";
  request.default_extension = "env";
  request.save = true;
  request.accept_text = "&Export";
  request.options_button = "&Version";
  request.on_options = [] {
    platform::CHOICE_REQUEST choice;
    choice.title = "Env File Version";
    choice.items = {"2", "3", "4"};
    choice.preselected = std::clamp<int>(env_version_index, 0, 2);
    const int chosen = platform::dialog_port().choose_item(choice);
    if (chosen >= 0 && chosen <= 2) env_version_index = static_cast<int8_t>(chosen);
  };
  const std::vector<std::string> chosen = platform::dialog_port().choose_files(request);
  if (chosen.empty()) return false;
  const int version = std::clamp<int>(env_version_index, 0, 2) + 2;
  return save_environment_named(relative_to_current_directory(chosen.front()).c_str(), version);
}

void CK4170Doc::open_quote_file(const std::string& path) {
  m_quotePath = path;
  host_->post_frame_command(doc_cmd::QUOTE_FILE);
}

// ---- Free functions -------------------------------------------------------------------------------

void set_job_modified() {
  if (g_document) g_document->set_job_modified();
}

void job_data_changed() { set_job_modified(); }

void job_changed(bool layers_changed, bool redraw) {
  if (g_document) {
    g_document->job_changed(layers_changed, redraw);
    return;
  }
  if (redraw) full_redraw = true;
  model_hooks::redraw_if_needed();
}

bool may_save_or_export() { return !g_document || g_document->may_save_or_export(); }

void CK4170Doc::after_import(bool nets_seen) {
  host_->show_imported_data();
  job_changed(true, true);
  if (nets_seen) host_->refresh_net_list();
}

int for_each_board_layer(BOARD_LAYER_CALLBACK callback, void* argument, BOARD_LAYER_FILTER filter) {
  current_board_layer = 0;
  int count = 0;
  while (next_board_layer(filter)) {
    ++count;
    if (callback && !callback(argument)) return -1;
  }
  return count;
}

void install_document_hooks() {
  model_hooks::set_job_modified = [] { ::set_job_modified(); };
  model_hooks::job_changed = [](bool layers, bool redraw) { ::job_changed(layers, redraw); };
  import_shell_hooks::job_folder = [] { return g_document ? g_document->job_directory() : std::string(); };
  // Opening an environment makes its folder the current one, as opening a job does.
  import_shell_hooks::environment_opened = [](const char* path) { set_current_folder(path); };
  // The job as it was opened (or saved): its own extension, so that files naming it (the DRC errors
  // file's "Job:") name the file the user knows.
  import_shell_hooks::job_file_name = [] { return g_document ? g_document->GetPathName() : std::string(); };
  // A job without a path goes by its title, as the title bar names it.
  import_shell_hooks::job_title = [] {
    if (!g_document) return std::string();
    return g_document->GetPathName().empty() ? g_document->GetTitle() : g_document->job_file_name(true);
  };
  import_shell_hooks::set_job_name = [](const char* name) {
    if (g_document) g_document->set_job_name(name ? name : "");
  };
  import_shell_hooks::name_document_after_import = [] {
    if (g_document) g_document->request_document_path(true);
  };
  import_shell_hooks::name_document_after_folder = [](const char* path) {
    if (g_document) g_document->SetPathName(path ? path : "", false);
  };
  import_shell_hooks::refresh_after_import = [](bool nets_seen) {
    if (g_document) g_document->after_import(nets_seen);
    else ::job_changed(true, true);
  };
  import_shell_hooks::keep_components_text = [](const std::string& text) {
    if (g_document) g_document->m_componentsText = text;
  };
  static const bool registered = (register_clear_callback(on_job_cleared), true);
  (void)registered;
}
