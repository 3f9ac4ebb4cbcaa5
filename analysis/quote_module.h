#pragma once
// The hosted quote and DFM dialog without its window: it starts the automation link, passes each
// command line of the control to the interpreter and answers it, reports view clicks, initialises the
// control once the main window is up, and closes in order: a close during a command cancels that
// command first, the control may refuse, and the job the control replaced comes back afterwards.
// The window (the desktop's console dialog, camtool's script runner) supplies the control.

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/automation.h"
#include "analysis/automation_host.h"
#include "platform/kestabid/kestabid.h"

// The dialog's placement as the profile keeps it ("Persistance\Tenderix"); show_cmd 0 means unset.
struct QUOTE_PLACEMENT {
  int32_t flags = 0;
  int32_t show_cmd = 0;
  SCREEN_RECT normal;
  bool operator==(const QUOTE_PLACEMENT&) const = default;
};
extern QUOTE_PLACEMENT quote_wp;
inline constexpr const char* QUOTE_PLACEMENT_SECTION = "Persistance\\Tenderix";
// Loads quote_wp from the profile, or saves it (nothing for a placement never set).
void persist_quote_placement(bool load);

// The retry of the control's initialisation while the main window is not up yet.
inline constexpr int INITIALIZE_RETRY_MS = 300;

class QUOTE_SESSION {
 public:
  // The window is the hosted dialog's, owner of the progress windows of its commands; null for a
  // control without one (camtool's script runner).
  QUOTE_SESSION(platform::KESTABID& control, platform::WINDOW* window, std::string start_argument);
  ~QUOTE_SESSION();
  QUOTE_SESSION(const QUOTE_SESSION&) = delete;
  QUOTE_SESSION& operator=(const QUOTE_SESSION&) = delete;

  // Initialises the control with the start argument once the main window is up, retrying every
  // INITIALIZE_RETRY_MS until then.
  void post_initialize();
  // The control's event: runs the line and answers it.
  void DFM_event(const std::string& rule);
  // The user closes the dialog. During a command only the cancel flag is set; the dialog closes
  // after the command has answered.
  void on_close();

  platform::KESTABID& control;
  std::string start_argument;
  QUOTE_DATA data;

 private:
  void initialize_module();
  void signal_done(const DFM_RESPONSE& r);
  void close_and_destroy();
  void post_close();

  bool close_pending_ = false;
};

// The running session, null while the dialog is closed.
QUOTE_SESSION* quote_session();

// The hosted dialog as the session knows it: the control and the dialog's own window.
struct QUOTE_DIALOG {
  platform::KESTABID* control = nullptr;
  platform::WINDOW* window = nullptr;
};

// Upward calls into the window that hosts the control.
namespace quote_dialog_hooks {
// Creates the dialog with its control; no control when that failed.
extern QUOTE_DIALOG (*open_dialog)(const std::string& argument);
// Brings the open dialog forward.
extern void (*focus_dialog)();
// The dialog's current placement, taken when it closes.
extern bool (*dialog_placement)(QUOTE_PLACEMENT& out);
// Destroys the dialog's window after the session ended.
extern void (*destroy_dialog)();
// Puts the job file in place of the current job. By default the job is emptied and the file loaded; the
// window restores it through its document (layer lists refreshed, the job not marked changed).
extern bool (*replace_job)(const std::string& path);
// Whether the application is shutting down (the dialog then closes without asking the control).
extern bool (*shutting_down)();
void reset();
}  // namespace quote_dialog_hooks

// Starts the session on a control the caller made (the dialog's, or camtool's script runner); the
// control is initialised once the main window is up. window: the dialog's, or null.
QUOTE_SESSION& open_quote_session(platform::KESTABID& control, const std::string& argument,
                                  platform::WINDOW* window = nullptr);
// Opens the dialog, or brings it forward and (with a non-empty argument) initialises the control
// again. False, with "Could not start Zorvik DFM module!", when the dialog cannot be made.
bool start_quote_module(const char* argument);
// Ends the session without asking the control (the window was destroyed).
void end_quote_session();
// The control writes the quote file: false without a dialog or when its answer says "Failed"; any
// answer other than "OK" is passed on in text.
bool save_quote_file(const char* path, std::string& text);
// The cursor text goes to the control (a click while cursor reporting is on).
void signal_click(const std::string& text);
// Restores the job the control had replaced: only a job file replaces the job; anything else keeps
// it and warns. After a session that switched the unit system, the settings' lengths it converted
// come back as they were before the session. False when nothing was restored.
bool restore_saved_job(const std::string& path);
// Restores the job later, as the main window's deferred action, once the application is ready.
void restore_bin_message(const std::string& path);
