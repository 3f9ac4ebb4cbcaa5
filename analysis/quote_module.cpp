/*
 * Runs one hosted control session from start to close and puts the user's job back afterwards.
 * Starting makes a dialog through the hooks, creates the session and initialises the control once
 * the main window is up. The control then raises an event per command line; the session interprets
 * it and replies through DFMDone. Closing saves the placement, asks the control, ends the session
 * and leaves a deferred action that reloads the original job. The running session, its settings
 * snapshot and the snapshot awaiting the job are file-level state, so deferred callbacks look the
 * session up again instead of relying on a stored pointer.
 */
#include "analysis/quote_module.h"

#include <charconv>
#include <optional>
#include <utility>

#include "analysis/window_commands.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/units.h"
#include "platform/cancel_port.h"
#include "platform/settings_store.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/registry.h"

QUOTE_PLACEMENT quote_wp;

namespace quote_dialog_hooks {
// Null means that no window has installed the hook; each call below tests for null first and falls
// back to a default or does nothing.
QUOTE_DIALOG (*open_dialog)(const std::string& argument) = nullptr;
void (*focus_dialog)() = nullptr;
bool (*dialog_placement)(QUOTE_PLACEMENT& out) = nullptr;
void (*destroy_dialog)() = nullptr;
bool (*replace_job)(const std::string& path) = nullptr;
bool (*shutting_down)() = nullptr;
void reset() {
  open_dialog = nullptr;
  focus_dialog = nullptr;
  dialog_placement = nullptr;
  destroy_dialog = nullptr;
  replace_job = nullptr;
  shutting_down = nullptr;
}
}  // namespace quote_dialog_hooks

namespace {

std::unique_ptr<QUOTE_SESSION> running_session;
// The settings' lengths as the running session found them: a units switch of the session converts them
// with the job, and they come back with the original job. Kept from the close until that job is back.
std::optional<UNIT_SETTINGS_SNAPSHOT> session_settings, settings_to_restore;

// Must name the same hooks as reset(): one added there but not here would go unnoticed by the
// state check below.
bool hooks_are_default() {
  using namespace quote_dialog_hooks;
  return !open_dialog && !focus_dialog && !dialog_placement && !destroy_dialog && !replace_job && !shutting_down;
}

// The first callback tells whether everything here is as at program start, the second puts it back
// to that; a new file-level variable belongs in both.
const bool registered = register_process_state(
    "quote module",
    [] {
      return !running_session && !session_settings && !settings_to_restore && quote_wp == QUOTE_PLACEMENT() &&
             hooks_are_default();
    },
    [] {
      running_session.reset();
      session_settings.reset();
      settings_to_restore.reset();
      quote_wp = QUOTE_PLACEMENT();
      quote_dialog_hooks::reset();
    });

std::string placement_key() {
  return registry_key_path(REG_ROOT::CURRENT_USER,
                           (std::string(APP_REGISTRY_KEY) + "\\" + QUOTE_PLACEMENT_SECTION).c_str());
}

// Leaves the value as it was when the entry is absent, out of range for 32 bits or not a number to
// its last character: "120" is taken, "120x" is not because parsing stops before the end.
void load_placement_value(const char* name, int32_t& value) {
  const auto text = platform::settings_store().read_string(placement_key(), name);
  if (!text) return;
  int32_t read = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, read);
  if (ec == std::errc() && ptr == end) value = read;
}

bool load_job_in_place(const std::string& path) {
  clear_database(true, false);
  return load_job_file(path, false);
}

// The folder with its final separator, as relative paths are appended to it.
std::string standard_folder_name(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

}  // namespace

void persist_quote_placement(bool load) {
  struct FIELD {
    const char* name;
    // A reference into quote_wp, so that one table serves both loading and saving.
    int32_t& value;
  };
  const FIELD fields[] = {{"flags", quote_wp.flags},   {"showCmd", quote_wp.show_cmd}, {"x1", quote_wp.normal.left},
                          {"y1", quote_wp.normal.top}, {"x2", quote_wp.normal.right},  {"y2", quote_wp.normal.bottom}};
  if (load) {
    for (const FIELD& f : fields) load_placement_value(f.name, f.value);
    // A window saved partly off the left or top edge comes back at the edge: a left of -8 becomes
    // 0, while the right side keeps its own value.
    for (int32_t* c : {&quote_wp.normal.left, &quote_wp.normal.top, &quote_wp.normal.right, &quote_wp.normal.bottom})
      if (*c < 0) *c = 0;
    return;
  }
  // Without this a run that never set a placement would overwrite the stored one with zeros.
  if (quote_wp.show_cmd == 0) return;
  for (const FIELD& f : fields)
    platform::settings_store().write_string(placement_key(), f.name, std::to_string(f.value));
}

// ---- QUOTE_SESSION -------------------------------------------------------------------------------

QUOTE_SESSION::QUOTE_SESSION(platform::KESTABID& c, platform::WINDOW* window, std::string argument)
    : control(c), start_argument(std::move(argument)) {
  data.owner_window = window;
  data.temp_folder = standard_folder_name(control.TempDirectory());
  control.DoDFM_Event = [this](const std::string& rule) { DFM_event(rule); };
}

// The control belongs to the caller and may live on; its handler captures this session and must
// not be called once the session is gone.
QUOTE_SESSION::~QUOTE_SESSION() { control.DoDFM_Event = nullptr; }

void QUOTE_SESSION::post_initialize() {
  AUTOMATION_HOST& host = automation_host();
  if (host.main_window_ready()) {
    initialize_module();
    return;
  }
  host.call_later(INITIALIZE_RETRY_MS, [this] {
    // The session may have ended during the wait, so the pointer is compared with the running one
    // before it is used.
    if (quote_session() == this) post_initialize();
  });
}

void QUOTE_SESSION::initialize_module() { control.Initialize(start_argument); }

void QUOTE_SESSION::DFM_event(const std::string& rule) {
  DFM_RESPONSE r;
  r.command = rule;
  data.process_cmd(&r);
  // A command can run long enough for the session to end meanwhile; only the session still running
  // answers.
  if (quote_session() == this) signal_done(r);
  // A close that arrived during the command closes the dialog once the command has answered; a
  // cancel the command did not poll must not stop the next one.
  if (close_pending_ && !result_target) {
    close_pending_ = false;
    platform::cancel_port().escape_pressed();
    post_close();
  }
}

void QUOTE_SESSION::signal_done(const DFM_RESPONSE& r) {
  log_answer(r);
  control.DFMDone(status_text(r.status), r.command, r.result);
  // A negative status ends the dialog, but after the answer and by a deferred call, so the session
  // is not destroyed inside the control's own event.
  if (r.status < 0) post_close();
}

void QUOTE_SESSION::on_close() {
  if (result_target) {
    // Never throw out of a window's handler: the running command polls the cancel and ends with 7.
    close_pending_ = true;
    platform::cancel_port().request_cancel();
    return;
  }
  close_and_destroy();
}

// Finds the session when the call runs, so a request overtaken by the session's end does nothing.
void QUOTE_SESSION::post_close() {
  automation_host().call_later(0, [] {
    if (QUOTE_SESSION* s = quote_session()) s->on_close();
  });
}

// During shutdown the placement, the control's consent and the job's restoration are all skipped;
// only the session and the window go.
void QUOTE_SESSION::close_and_destroy() {
  if (!quote_dialog_hooks::shutting_down || !quote_dialog_hooks::shutting_down()) {
    if (quote_dialog_hooks::dialog_placement) quote_dialog_hooks::dialog_placement(quote_wp);
    const std::string original = control.OriginalCustomerBinFile();
    if (!control.Close()) return;  // the control refused: the dialog stays open
    // Copied because end_quote_session() clears session_settings, while the restore runs later.
    settings_to_restore = session_settings;
    restore_bin_message(original);
  }
  // Read before the session ends, since no member may be touched after that; the window goes last.
  void (*destroy)() = quote_dialog_hooks::destroy_dialog;
  end_quote_session();  // this session is gone from here on
  if (destroy) destroy();
}

// ---- Module functions ----------------------------------------------------------------------------

QUOTE_SESSION* quote_session() { return running_session.get(); }

QUOTE_SESSION& open_quote_session(platform::KESTABID& control, const std::string& argument, platform::WINDOW* window) {
  running_session = std::make_unique<QUOTE_SESSION>(control, window, argument);
  // Taken before the control is initialised, so no command has yet been able to switch the units.
  session_settings = unit_settings_snapshot();
  if (DFM_debug_flags) write_debug_log_header();
  // Follows the assignment of running_session, because the retry and the command answers both
  // compare against it.
  running_session->post_initialize();
  return *running_session;
}

bool start_quote_module(const char* argument) {
  const std::string text = argument ? argument : "";
  if (QUOTE_SESSION* s = quote_session()) {
    if (quote_dialog_hooks::focus_dialog) quote_dialog_hooks::focus_dialog();
    s->start_argument = text;
    if (!text.empty()) s->post_initialize();
    return true;
  }
  try {
    show_progress("Starting Zorvik DFM");
    const QUOTE_DIALOG dialog =
        quote_dialog_hooks::open_dialog ? quote_dialog_hooks::open_dialog(text) : QUOTE_DIALOG();
    // The empty text is not shown; the throw only leads to the common failure path below.
    if (!dialog.control) throw QTR_EXCEPTION("");
    open_quote_session(*dialog.control, text, dialog.window);
    return true;
  } catch (...) {
    // Initialisation can throw after the session was stored, so a half-started one is removed
    // here.
    end_quote_session();
    show_error("Could not start Zorvik DFM module!");
    return false;
  }
}

// Leaves settings_to_restore alone: the deferred restore still needs it after a normal close.
void end_quote_session() {
  running_session.reset();
  session_settings.reset();
}

bool save_quote_file(const char* path, std::string& text) {
  QUOTE_SESSION* s = quote_session();
  if (!s) return false;
  const std::string answer = s->control.SaveWBQFile(path ? path : "");
  if (answer == "OK") return true;
  // Tested anywhere in the answer and case-sensitively; text stays untouched here and for "OK",
  // whereas an answer such as "Saved with warnings" returns true and is copied to text.
  if (answer.find("Failed") != std::string::npos) return false;
  text = answer;
  return true;
}

void signal_click(const std::string& text) {
  if (QUOTE_SESSION* s = quote_session()) s->control.CursorPosition(text);
}

bool restore_saved_job(const std::string& path) {
  // Without the job the session's settings stay with the session's job.
  const std::optional<UNIT_SETTINGS_SNAPSHOT> settings = std::exchange(settings_to_restore, std::nullopt);
  if (path.empty()) return false;
  // Checked before the job goes: a missing or foreign file must not cost the user the job.
  if (probe_job_file(path) != 0) {
    show_message("The original job was not restored:\n'%s' is not a job file.", path.c_str());
    return false;
  }
  show_progress("Restoring");
  const bool loaded = quote_dialog_hooks::replace_job ? quote_dialog_hooks::replace_job(path) : load_job_in_place(path);
  if (!loaded) return false;
  if (settings) restore_unit_settings(*settings);
  show_info("Original job data restored");
  return true;
}

void restore_bin_message(const std::string& path) {
  // The path is captured by value, as the caller's string is gone when the action runs; while the
  // main window is not ready the action queues itself again.
  automation_host().call_later(0, [path] {
    if (!automation_host().main_window_ready()) {
      restore_bin_message(path);
      return;
    }
    restore_saved_job(path);
  });
}
