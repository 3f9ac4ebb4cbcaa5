#include "app/document/document.h"

CK4170Doc* g_document = nullptr;
int8_t save_version = 12;
int32_t board_layer_first_layer = 0;

namespace {
DOC_HOST headless_host;
}

CK4170Doc::CK4170Doc(DOC_HOST* host) : host_(host ? host : &headless_host) { g_document = this; }
CK4170Doc::~CK4170Doc() {
  if (g_document == this) g_document = nullptr;
}
void CK4170Doc::SetPathName(const std::string& path, bool) { path_name_ = path; }
void CK4170Doc::SetModifiedFlag(bool modified) { modified_ = modified; }
void CK4170Doc::DeleteContents() {}
bool CK4170Doc::OnOpenDocument(const std::string&) { return false; }
bool CK4170Doc::OnSaveDocument(const std::string&) { return false; }
bool CK4170Doc::OnNewDocument() { return true; }
bool CK4170Doc::SaveModified() { return true; }
bool CK4170Doc::new_document() { return true; }
bool CK4170Doc::open_document_file(const std::string&) { return false; }
bool CK4170Doc::open_with_dialog() { return false; }
bool CK4170Doc::save() { return false; }
bool CK4170Doc::save_as() { return false; }
void CK4170Doc::autosave() {}
bool CK4170Doc::open_parked_path() { return false; }
void CK4170Doc::set_job_modified() {}
void CK4170Doc::job_changed(bool, bool) {}
void CK4170Doc::flush_pending_job_change() {}
bool CK4170Doc::may_save_or_export() { return true; }
void CK4170Doc::set_job_name(const std::string&) {}
std::string CK4170Doc::job_name() const { return {}; }
bool CK4170Doc::name_empty_job(const std::string&) { return false; }
void CK4170Doc::request_document_path(bool) {}
void CK4170Doc::apply_requested_path(bool) {}
std::string CK4170Doc::job_file_name(bool) const { return {}; }
std::string CK4170Doc::job_title_with_extension(const std::string&) const { return {}; }
std::string CK4170Doc::job_directory() const { return {}; }
std::string CK4170Doc::board_layer_file_name(const std::string&, const std::string&) const { return {}; }
void CK4170Doc::clear_job(bool) {}
bool CK4170Doc::restore_job_file(const std::string&) { return false; }
void CK4170Doc::reset_netlist_state() {}
bool CK4170Doc::revert_to_saved() { return false; }
bool CK4170Doc::save_milestone() { return false; }
bool CK4170Doc::revert_to_milestone() { return false; }
void CK4170Doc::delete_milestone_file() {}
int CK4170Doc::save_by_board_layer() { return 0; }
void CK4170Doc::open_quote_file(const std::string&) {}
bool CK4170Doc::on_command(unsigned) { return false; }
bool CK4170Doc::on_update_command(unsigned, COMMAND_STATE&) const { return false; }
int CK4170Doc::delete_selection() { return 0; }
std::string CK4170Doc::job_properties_text() const { return {}; }
std::string CK4170Doc::selection_properties_text() const { return {}; }
void CK4170Doc::show_job_properties() const {}
void CK4170Doc::show_selection_properties() const {}
bool CK4170Doc::open_path(const std::string&) { return false; }
bool CK4170Doc::open_job_branch(const std::string&) { return false; }
bool CK4170Doc::save_to_chosen_path() { return false; }

void set_job_modified() {}
void job_data_changed() {}
void job_changed(bool, bool) {}
bool may_save_or_export() { return true; }
int for_each_board_layer(BOARD_LAYER_CALLBACK, void*, BOARD_LAYER_FILTER) { return 0; }
void install_document_hooks() {}
