// The document's command handlers and their update rules.
#include <algorithm>
#include <iterator>

#include "app/document/document.h"
#include "app/document/document_commands.h"
#include "app/document/job_statistics.h"
#include "formats/job_report.h"
#include "formats/report_file.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "platform/dialog_port.h"
#include "utility/busy_scope.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"

namespace {

// The two confirmation bits belong to the SB_CONFIRMATIONS word and the two others to
// SB_PREFERENCES. The helpers take any offset with any bit, so each caller must pair them
// correctly.
constexpr int32_t CONFIRM_DELETE_BIT = 0x01;
constexpr int32_t CONFIRM_DRAG_BIT = 0x02;
constexpr int32_t DISCARD_PATH_BIT = 0x08;
constexpr int32_t CURRENT_DIR_BIT = 0x20;

// Commands the document shows greyed when the route reaches it: the view's selection commands and
// pick modes (the view's own handlers come first while a view is open), and the few commands that
// are still to be wired (the aperture import).
constexpr unsigned GREYED_COMMANDS[] = {
    // Layer and selection moves, layer ranges, information and tools of this menu.
    33540, 33307,
    // Pick modes of the selection edits.
    32831, 32862, 32863, 32892, 32893, 33308, 33485,
    // Aperture import.
    32773};

// The pick modes that carry a check mark while they are the view's mode.
constexpr unsigned CHECKED_PICK_MODES[] = {32831, 32862, 32863, 32892, 32893, 33308, 33485};

// Linear search over a half-open range: last points one past the final id, as std::end gives it.
bool contains(const unsigned* first, const unsigned* last, unsigned id) { return std::find(first, last, id) != last; }

// Looks at both databases whether shown or not, so a job whose elements are all selected still
// counts as holding data.
bool either_database_holds_a_layer() { return !element_dbs[0].is_empty() || !element_dbs[1].is_empty(); }

// An update rule only: the selection must hold something and also be shown. delete_selection makes
// its own test for an empty selection.
bool selection_commands_apply() { return !element_dbs[1].is_empty() && element_dbs[1].is_shown(); }

bool settings_bit(uint16_t offset, int32_t bit) { return (settings_block.word(offset) & bit) != 0; }

// XOR flips the one bit and leaves its neighbours alone: with bit 0x02, a word of 0x03 becomes
// 0x01 and the next call brings back 0x03.
void toggle_settings_bit(uint16_t offset, int32_t bit) { settings_block.word(offset) ^= bit; }

}  // namespace

const char* const SAVE_PREFERENCES_INFO =
    "As new elements and features have been added to the CAM software\nthe format of the jobfiles has been "
    "changed. Newer version jobfiles\ncannot be opened in older version software. One can choose to save\nan "
    "older version jobfile, but that may mean that some features cannot\nbe saved and will be lost. The user "
    "will be prompted when this happens.\n\nJob file version and new features introduced in that version:\n "
    "2\tOldest supported\n 3\tNet information\n 4\tStep and repeat blocks\n 5\tPolygons\n 6\tNumber of "
    "layers increased to 255\n 7\tNew types of custom apertures\n 8\tText blocks, Custom Properties\n "
    "9\tRouting paths\n10\tPaint and scratch in same layer\n11\tNew layer types: PTH, NTH, BLI, BUR, Rxx, "
    "PLA, SCG\n12\tNew tool type: ROUT\nNOTE: Highest version supported by TARNEX photoplotters is 6.";

// The result 1 is Yes with the box bit clear, so a headless delete goes ahead without switching
// off the confirmation setting.
int DOC_HOST::ask_yes_dont_ask_again(const std::string& text) {
  show_info_text(text.c_str());
  return 1;
}

int CK4170Doc::generate_reports() { return report_generate_command(); }

// The callback counts into a local variable by reference, so it must not be kept or called after
// browse_report_file has returned. A file that fails to open is not counted.
int CK4170Doc::view_reports() {
  int opened = 0;
  browse_report_file(
      [&opened](const std::string& path) {
        if (shell_open_by_class("TXTFILE", path.c_str(), nullptr)) ++opened;
      },
      true);
  return opened;
}

// The dialog works on local copies, so Cancel leaves both the save version and the flag word as
// they were.
bool CK4170Doc::edit_save_preferences() {
  int version = save_version;
  bool keep_blocks = (settings_block.word(SB_SAVE_PREFERENCES) & SAVE_KEEP_BLOCKS) != 0;
  if (!host_->edit_save_preferences(version, keep_blocks)) return false;
  // The dialog lists 2 to 12; anything else is not a version this program writes.
  save_version = static_cast<int8_t>(std::clamp(version, 2, JOB_FILE_VERSION));
  // A reference, so the assignment below writes into the settings block itself; only the
  // keep-blocks bit changes and the other flags of the word survive.
  int32_t& flags = settings_block.word(SB_SAVE_PREFERENCES);
  flags = keep_blocks ? (flags | SAVE_KEEP_BLOCKS) : (flags & ~int32_t{SAVE_KEEP_BLOCKS});
  return true;
}

int CK4170Doc::delete_selection() {
  ELEMENT_DB& selected = element_dbs[1];
  if (selected.is_empty()) return 0;
  // The same bit is flipped by the CONFIRM_DELETE command, which is how the question comes back
  // after "Don't ask again".
  if (settings_bit(SB_CONFIRMATIONS, CONFIRM_DELETE_BIT)) {
    const int answer =
        host_->ask_yes_dont_ask_again("Selected elements in visible layers will be deleted.\nAre you sure?");
    // Handled before the Yes bit, so the box counts with either answer: 3 turns the question off
    // and deletes, 2 turns it off and still returns -1.
    if (answer & 2) settings_block.word(SB_CONFIRMATIONS) &= ~CONFIRM_DELETE_BIT;
    if (!(answer & 1)) {
      show_info_text("Aborted");
      return -1;
    }
  }
  // Created only after the question has been answered, so the wait cursor and the busy state do
  // not cover the dialog.
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(1);
  // Must be paired with the undo_group(false) below. There is no return between the two; a new
  // early exit here would have to close the group first.
  undo_group(true);
  show_progress("Deleting");
  const uint32_t count = delete_selected_on_visible_layers();
  // The handle could still refer to an element that has just been deleted, so it is dropped before
  // anything else uses it.
  secondary_el_handle.reset();
  show_count_status(static_cast<int>(count), nullptr, "deleted");
  // The count can be 0 although the selection is not empty, when its elements all lie on hidden
  // layers; the job is then not marked as changed.
  if (count != 0) job_changed(true, true);
  undo_group(false);
  return static_cast<int>(count);
}

// The :: is needed: inside the class the plain name finds this member, which takes no argument,
// and the call would not compile.
std::string CK4170Doc::job_properties_text() const { return ::job_properties_text(job_file_name(true)); }

std::string CK4170Doc::selection_properties_text() const { return ::selection_properties_text(summarise_selection()); }

void CK4170Doc::show_job_properties() const {
  std::string text;
  {
    // The inner block ends the wait cursor before the message box opens and waits for the user.
    WAIT_CURSOR wait;
    text = job_properties_text();
  }
  // The text goes through "%s" because a job name may contain a percent sign, which would
  // otherwise be read as a format directive.
  message_box_f("Job properties", "%s", text.c_str());
}

void CK4170Doc::show_selection_properties() const {
  std::string text;
  {
    BUSY_SCOPE busy(1);
    text = selection_properties_text();
  }
  message_box_f("Selection Properties", "%s", text.c_str());
}

// The result says whether the id belongs to the document, not whether the command succeeded: a
// cancelled save also returns true. The enabled state from on_update_command is not consulted
// here.
bool CK4170Doc::on_command(unsigned id) {
  using namespace doc_cmd;
  if (id >= FILE_MRU_FIRST && id <= FILE_MRU_LAST) {
    const size_t index = id - FILE_MRU_FIRST;
    // With three recent files, offsets 0 to 2 open one; offset 3 does nothing but is still claimed
    // as the document's.
    if (index < recent_files_.paths().size()) open_recent_file(index);
    return true;
  }
  switch (id) {
    case FILE_NEW: new_document(); return true;
    case FILE_OPEN: open_with_dialog(); return true;
    case FILE_SAVE: save(); return true;
    case FILE_SAVE_AS: save_as(); return true;
    case REVERT_TO_SAVED: revert_to_saved(); return true;
    case SAVE_MILESTONE: save_milestone(); return true;
    case REVERT_TO_MILESTONE: revert_to_milestone(); return true;
    case SAVE_BY_BOARD_LAYER: save_by_board_layer(); return true;
    case QUOTE_DFM: host_->open_quote_dialog(""); return true;
    case QUOTE_FILE:
      // The wait comes before the job is touched. The name must be set before the path request,
      // because the deferred action derives the path from the job name. m_quotePath must be filled
      // before this command runs.
      host_->wait_for_render_end();
      set_job_name(m_quotePath);
      request_document_path(true);
      host_->open_quote_dialog(m_quotePath);
      return true;
    case DELETE_SELECTION: delete_selection(); return true;
    // While the quote and DFM state exists, the copy is locked so that only this process can paste
    // it.
    case EDIT_COPY: host_->copy_selection_to_clipboard(host_->quote_state_exists()); return true;
    case EDIT_CUT:
      // A copy that did not reach the clipboard must not cost the user the selection.
      if (host_->copy_selection_to_clipboard(host_->quote_state_exists())) delete_selection();
      return true;
    case EDIT_PASTE: host_->paste_clipboard(); return true;
    case CONFIRM_DELETE: toggle_settings_bit(SB_CONFIRMATIONS, CONFIRM_DELETE_BIT); return true;
    case CONFIRM_DRAG_LAYERS: toggle_settings_bit(SB_CONFIRMATIONS, CONFIRM_DRAG_BIT); return true;
    case DISCARD_PATH_IN_NAMES: toggle_settings_bit(SB_PREFERENCES, DISCARD_PATH_BIT); return true;
    case CURRENT_DIR_ON_IMPORT: toggle_settings_bit(SB_PREFERENCES, CURRENT_DIR_BIT); return true;
    case JOB_PROPERTIES: show_job_properties(); return true;
    case SELECTION_PROPERTIES: show_selection_properties(); return true;
    case COMPONENTS_TEXT: host_->show_text_window("Components", m_componentsText); return true;
    case SAVE_PREFERENCES: edit_save_preferences(); return true;
    case REPORT_GENERATE: generate_reports(); return true;
    case REPORT_VIEW: view_reports(); return true;
    case EXPORT_ENV: export_environment(); return true;
    default: break;
  }
  // A greyed command is still the document's: nothing runs.
  return contains(std::begin(GREYED_COMMANDS), std::end(GREYED_COMMANDS), id);
}

// The state is reset first, so nothing is left over from an item queried earlier; cases that
// return at once rely on its default, enabled and unchecked.
bool CK4170Doc::on_update_command(unsigned id, COMMAND_STATE& state) const {
  using namespace doc_cmd;
  state = COMMAND_STATE{};
  if (id >= FILE_MRU_FIRST && id <= FILE_MRU_LAST) {
    // The subtraction is unsigned but cannot wrap, since the range test above guarantees id is at
    // least FILE_MRU_FIRST.
    state.enabled = id - FILE_MRU_FIRST < recent_files_.paths().size();
    return true;
  }
  switch (id) {
    case FILE_NEW:
    case FILE_OPEN:
    case FILE_SAVE:
    case FILE_SAVE_AS:
    case SAVE_MILESTONE:
    case SAVE_PREFERENCES:
    case REPORT_GENERATE:
    case REPORT_VIEW:
    case EXPORT_ENV:
    case JOB_PROPERTIES: return true;
    case QUOTE_DFM:
    case QUOTE_FILE: return true;
    case REVERT_TO_SAVED: state.enabled = !path_name_.empty(); return true;
    case REVERT_TO_MILESTONE: state.enabled = !milestone_path_.empty(); return true;
    case SAVE_BY_BOARD_LAYER: state.enabled = either_database_holds_a_layer(); return true;
    case DELETE_SELECTION:
    case EDIT_COPY:
    case EDIT_CUT:
    case SELECTION_PROPERTIES: state.enabled = selection_commands_apply(); return true;
    case EDIT_PASTE: state.enabled = host_->clipboard_has_elements(); return true;
    // set_check also marks the row as a switch, so its box is shown even while the bit is off.
    case CONFIRM_DELETE: state.set_check(settings_bit(SB_CONFIRMATIONS, CONFIRM_DELETE_BIT)); return true;
    case CONFIRM_DRAG_LAYERS: state.set_check(settings_bit(SB_CONFIRMATIONS, CONFIRM_DRAG_BIT)); return true;
    case DISCARD_PATH_IN_NAMES: state.set_check(settings_bit(SB_PREFERENCES, DISCARD_PATH_BIT)); return true;
    case CURRENT_DIR_ON_IMPORT: state.set_check(settings_bit(SB_PREFERENCES, CURRENT_DIR_BIT)); return true;
    case COMPONENTS_TEXT: state.enabled = !m_componentsText.empty(); return true;
    default: break;
  }
  if (!contains(std::begin(GREYED_COMMANDS), std::end(GREYED_COMMANDS), id)) return false;
  state.enabled = false;
  // Reached only by ids in GREYED_COMMANDS, so a pick mode must stand in both tables to get its
  // mark. checked is set directly rather than through set_check, which leaves checkable false: an
  // inactive mode shows no empty box.
  if (contains(std::begin(CHECKED_PICK_MODES), std::end(CHECKED_PICK_MODES), id))
    state.checked = host_->current_pick_mode() == id;
  return true;
}
